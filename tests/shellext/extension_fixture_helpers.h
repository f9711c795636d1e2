#pragma once

#include "tests/shellext/extension_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A program folder with a stand-in program, a per-user folder, a runtime folder and three folders to
// select, all in a temporary folder, and the environment pointing the extension at them. The extension
// starts enabled.
class ExtensionFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // The stand-in records its arguments (NUL-separated), the folder open as its descriptor 3, the
    // selection file's mode and bytes, then writes the "done" file; where AM_TEST_HOLD is set, it then runs
    // on until that file exists.
    std::string Recorded(const char* what) const { return m_record + "." + what; }
    std::vector<std::string> RecordedArguments() const;
    // The path of the folder the stand-in got as its descriptor 3.
    std::string RecordedFolder() const;
    // Chooses the menu's first configuration: the name of the folder that launch made; empty when its
    // program did not run.
    std::string LaunchFirst(const ProviderMenu& menu) const;
    void SetEnabled(bool enable);
    std::vector<NautilusFileInfo*> ThreeFolders() const;

    TempFolder m_tmp;
    std::string m_programFolder, m_program, m_configHome, m_userFolder, m_runtime, m_record;
    std::vector<std::string> m_folders;
};
