/*
 * Tests the enabled flag the extension keeps in a state file shared with other parts of the
 * program: its contents and mode, the folders it creates, the environment variables that choose
 * its place, and whether the provider shows a menu. The StateFile test checks the key=value format
 * directly: which lines are kept and which keys and values are refused.
 */
#include "tests/shellext/extension_fixture_helpers.h"

#include "shellext/state/ExtensionState.h"
#include "shellext/state/StateFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ExtensionStateTest = ExtensionFixture;

// Each state is applied twice to show that repeating it changes nothing, while the other key's
// line stays as it was.
TEST_F(ExtensionStateTest, EnablingAndDisablingTwiceLeaveTheExpectedFileAndMenu) {
    const std::string stateFile = m_userFolder + "/ambrelon.state";
    const struct {
        bool enable;
        const char* file;
    } steps[] = {
        {true, "LastUpdateCheck=1700000000\nFileManagerExtension=1\n"},
        {true, "LastUpdateCheck=1700000000\nFileManagerExtension=1\n"},
        {false, "LastUpdateCheck=1700000000\nFileManagerExtension=0\n"},
        {false, "LastUpdateCheck=1700000000\nFileManagerExtension=0\n"},
        {true, "LastUpdateCheck=1700000000\nFileManagerExtension=1\n"},
    };
    // Another part of the program keeps its own value in the same file; the extension starts disabled.
    WriteBytes(stateFile, "LastUpdateCheck=1700000000\n", 0600);
    // SetUp enabled the extension, but the file was just replaced without FileManagerExtension, so
    // the provider shows nothing.
    EXPECT_EQ(ProviderMenu(ThreeFolders()).Entries().size(), 0u);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.enable ? "enable" : "disable");
        std::string error;
        ASSERT_TRUE(ExtensionState::SetEnabled(step.enable, error)) << error;
        EXPECT_EQ(ReadBytes(stateFile), step.file);
        EXPECT_EQ(ExtensionState::IsEnabled(), step.enable);
        struct stat st {};
        ASSERT_EQ(stat(stateFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // No temporary file stays beside it.
        EXPECT_EQ(FolderEntries(m_userFolder), std::vector<std::string>{"ambrelon.state"});
        ProviderMenu menu(ThreeFolders());
        EXPECT_EQ(menu.Entries().size(), step.enable ? 1u : 0u);
    }
}

TEST_F(ExtensionStateTest, FolderRulesAndFailures) {
    std::string error;
    // Disabling what was never enabled succeeds and writes nothing, even where nothing can be written.
    setenv("XDG_CONFIG_HOME", (m_tmp / "fresh").c_str(), 1);
    // The fresh folder does not exist yet; disabling must not create it.
    EXPECT_TRUE(ExtensionState::SetEnabled(false, error)) << error;
    EXPECT_FALSE(g_file_test((m_tmp / "fresh").c_str(), G_FILE_TEST_EXISTS));
    // Enabling creates the folders, the user's alone.
    ASSERT_TRUE(ExtensionState::SetEnabled(true, error)) << error;
    struct stat st {};
    ASSERT_EQ(stat((m_tmp / "fresh/ambrelon").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadBytes(m_tmp / "fresh/ambrelon/ambrelon.state"), "FileManagerExtension=1\n");

    // A relative XDG_CONFIG_HOME is ignored for ~/.config.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // HOME comes from SetUp, and the folder ends with a slash.
    EXPECT_EQ(ExtensionState::UserDataFolder(), m_tmp / "home/.config/ambrelon/");
    ASSERT_TRUE(ExtensionState::SetEnabled(true, error)) << error;
    EXPECT_EQ(ReadBytes(m_tmp / "home/.config/ambrelon/ambrelon.state"), "FileManagerExtension=1\n");

    // A folder that cannot be made: the reason, and nothing changes.
    WriteBytes(m_tmp / "plain", "");
    setenv("XDG_CONFIG_HOME", (m_tmp / "plain").c_str(), 1);
    error.clear();
    // A plain file stands where a folder must be made, so creation fails and the message names
    // both the path and the system's reason.
    EXPECT_FALSE(ExtensionState::SetEnabled(true, error));
    EXPECT_NE(error.find(m_tmp / "plain"), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_FALSE(ExtensionState::IsEnabled());

    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    error.clear();
    // With neither variable set there is no folder at all, so enabling fails with a message.
    EXPECT_EQ(ExtensionState::UserDataFolder(), "");
    EXPECT_FALSE(ExtensionState::SetEnabled(true, error));
    EXPECT_FALSE(error.empty());
}

TEST(StateFile, KeepsOtherLinesAndRefusesEntriesThatWouldAddLines) {
    TempFolder tmp;
    const std::string path = tmp / "state";
    // Holds a CRLF line, a line without '=', a repeated key and an empty value; the expected text
    // shows CR dropped, the repeated key's lines collapsed into one at the first one's place, and
    // the others kept.
    WriteBytes(path, "A=1\r\nnot a pair\nKey=old\nKey=older\nB=\n", 0600);
    std::string error, value;
    ASSERT_TRUE(StateFile::WriteValue(path, "Key", "new=value", error)) << error;
    EXPECT_EQ(ReadBytes(path), "A=1\nnot a pair\nKey=new=value\nB=\n");
    ASSERT_TRUE(StateFile::ReadValue(path, "Key", value));
    // Only the first '=' splits the line, so the value keeps its own.
    EXPECT_EQ(value, "new=value");
    ASSERT_TRUE(StateFile::ReadValue(path, "B", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(StateFile::ReadValue(path, "Missing", value));
    EXPECT_FALSE(StateFile::ReadValue(tmp / "none", "Key", value));

    // A newline in a value, or an '=', CR or nothing as a key, would change how the file splits;
    // each is refused with a message and the file stays unchanged.
    for (const auto& [key, text] : {std::pair{"Key", "two\nlines"}, {"Ke=y", "x"}, {"", "x"}, {"K\r", "x"}}) {
        error.clear();
        EXPECT_FALSE(StateFile::WriteValue(path, key, text, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(ReadBytes(path), "A=1\nnot a pair\nKey=new=value\nB=\n");
}

} // namespace
