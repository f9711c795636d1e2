#include "tests/shellext/extension_fixture_helpers.h"

#include "shellext/state/ExtensionState.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// Each argument ends in a NUL so spaces and newlines survive, descriptor 3 is resolved through
// /proc, and the "done" file is written last, so its existence means every other record is
// complete.
const char* kStandIn = R"SH(#!/bin/sh
record="$AM_TEST_RECORD"
for arg in "$@"; do printf '%s\0' "$arg"; done > "$record.args"
readlink /proc/$$/fd/3 > "$record.folder"
stat -c %a "$2" > "$record.mode"
cat "$2" > "$record.selection"
: > "$record.done"
# Runs on until the file AM_TEST_HOLD names exists, where it is set.
while [ -n "$AM_TEST_HOLD" ] && [ ! -e "$AM_TEST_HOLD" ]; do sleep 0.05; done
)SH";

} // namespace

void ExtensionFixture::SetUp() {
    ASSERT_FALSE(m_tmp.Path().empty());
    ASSERT_NE(Extension().providerType, 0u);
    m_programFolder = m_tmp / "prog/bin";
    m_program = m_programFolder + "/ambrelon";
    WriteBytes(m_programFolder + "/ambrelon.marker", "");
    WriteBytes(m_program, kStandIn, 0755);
    m_configHome = m_tmp / "config";
    m_userFolder = m_configHome + "/ambrelon";
    MakeFolder(m_userFolder, 0700);
    m_runtime = m_tmp / "runtime";
    MakeFolder(m_runtime, 0700);
    MakeFolder(m_tmp / "tmp", 0700);
    MakeFolder(m_tmp / "home", 0700);
    m_record = m_tmp / "record";
    setenv("AMBRELON_EXT_PROGRAM", m_program.c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
    setenv("HOME", (m_tmp / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    setenv("TMPDIR", (m_tmp / "tmp").c_str(), 1);
    setenv("AM_TEST_RECORD", m_record.c_str(), 1);
    unsetenv("AM_TEST_HOLD");
    // Quotes, a dollar sign and backquotes are plain characters; a non-UTF-8 name keeps its bytes.
    m_folders = {m_tmp / "one \"q\" $HOME `id`", m_tmp / "\xE6\x97\xA5\xE6\x9C\xAC", m_tmp / "bad\xFFname"};
    for (const std::string& folder : m_folders)
        MakeFolder(folder);
    SetEnabled(true);
}

void ExtensionFixture::SetEnabled(bool enable) {
    std::string error;
    ASSERT_TRUE(ExtensionState::SetEnabled(enable, error)) << error;
}

std::vector<std::string> ExtensionFixture::RecordedArguments() const {
    std::vector<std::string> args;
    const std::string bytes = ReadBytes(Recorded("args"));
    size_t start = 0;
    // "a\0b\0" gives {"a", "b"}; bytes after the last NUL are dropped and an empty file gives no
    // arguments.
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(bytes.substr(start, end - start));
    return args;
}

std::string ExtensionFixture::RecordedFolder() const {
    std::string folder = ReadBytes(Recorded("folder"));
    if (!folder.empty() && folder.back() == '\n')
        folder.pop_back();
    return folder;
}

std::string ExtensionFixture::LaunchFirst(const ProviderMenu& menu) const {
    // The old marker goes first so the wait can only end on this launch's record, not an earlier
    // one.
    unlink(Recorded("done").c_str());
    nautilus_menu_item_activate(menu.Entries()[0].submenu[0].item);
    if (!WaitForFile(Recorded("done"), 20000))
        return std::string();
    const std::string folder = RecordedFolder();
    // "/r/abc" gives "abc"; with no '/' at all, npos plus one is 0 and the whole string is
    // returned.
    return folder.substr(folder.rfind('/') + 1);
}

std::vector<NautilusFileInfo*> ExtensionFixture::ThreeFolders() const {
    std::vector<NautilusFileInfo*> items;
    for (const std::string& folder : m_folders)
        items.push_back(LocalItem(folder, true));
    return items;
}
