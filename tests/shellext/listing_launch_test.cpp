#include "tests/shellext/extension_fixture_helpers.h"

#include <unistd.h>

namespace {

// The listing's rows against what find says of the three folders: file names and sizes.
const char* kCompare = R"PY(
import csv, subprocess, sys
listing, folders = sys.argv[1], sys.argv[2:]
found = subprocess.run(['find'] + folders + ['-type', 'f', '-printf', '%f\t%s\n'], capture_output=True,
                       text=True, check=True).stdout.splitlines()
expected = sorted(tuple(line.split('\t')) for line in found)
text = open(listing, encoding='utf-8-sig', newline='').read()
rows = list(csv.reader(text.splitlines(), delimiter=';'))
assert rows[0] == ['Name', 'Size', 'Last write date', 'Attributes'], rows[0]
got = sorted((r[0], r[1]) for r in rows[1:] if r)
assert got == expected, (got, expected)
assert len(expected) == 6, expected
)PY";

using ListingLaunch = ExtensionFixture;

TEST_F(ListingLaunch, TheProgramListsExactlyTheChosenFolders) {
    // Three fixture folders (without the fixture's non-UTF-8 name: the listing is compared as text).
    const std::vector<std::string> folders = {m_tmp / "alpha", m_tmp / "be ta", m_tmp / "\xE6\x97\xA5"};
    WriteBytes(folders[0] + "/a.txt", "hello\n");
    WriteBytes(folders[0] + "/sub/deep.bin", std::string(1000, '\0'));
    WriteBytes(folders[1] + "/b c.csv", "x;y\n");
    WriteBytes(folders[1] + "/\xE8\xA1\xA8.txt", "abc");
    WriteBytes(folders[2] + "/quo\"te.txt", "q");
    WriteBytes(folders[2] + "/empty", "");
    MakeFolder(m_tmp / "gamma-not-chosen");
    WriteBytes(m_tmp / "gamma-not-chosen/other.txt", "not listed");
    WriteBytes(
        m_userFolder + "/csv.amc",
        "\xEF\xBB\xBF[Settings]\r\n1411=0\r\n1413=0\r\n1414=1\r\n1420=\r\n1519=0\r\n1514=0\r\n1402=0\r\n"
        "1252=0\r\n");

    std::vector<NautilusFileInfo*> items;
    for (const std::string& folder : folders)
        items.push_back(LocalItem(folder, true));
    ProviderMenu menu(items);
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    nautilus_menu_item_activate(menu.Entries()[0].submenu[0].item);
    ASSERT_TRUE(WaitForFile(Recorded("done"), 20000));
    std::vector<std::string> args = RecordedArguments();
    ASSERT_EQ(args.size(), 5u);
    const std::string selection = RecordedFolder() + args[1].substr(args[1].rfind('/'));
    ASSERT_TRUE(g_file_test(selection.c_str(), G_FILE_TEST_IS_REGULAR));

    // The built program, as started by the module (the selection's folder as its descriptor 3), with the
    // file its save dialog would have returned as the second value of -l (a value after -r would go to -o,
    // the switch before it).
    const std::string output = m_tmp / "listing.csv";
    args.insert(args.begin() + 2, output);
    args.insert(args.begin(), {"sh", "-c", "folder=$1; shift; exec \"$@\" 3<\"$folder\"", "sh",
                               RecordedFolder(), AM_BIN_DIR "/ambrelon"});
    char** env = g_get_environ();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env = g_environ_unsetenv(env, name);
    env = g_environ_setenv(env, "LC_ALL", "C.UTF-8", TRUE);
    std::string out;
    const bool ran = RunTool(args, out, env);
    g_strfreev(env);
    ASSERT_TRUE(ran);

    std::string compared;
    EXPECT_TRUE(RunTool({"python3", "-c", kCompare, output, folders[0], folders[1], folders[2]}, compared));
    EXPECT_FALSE(g_file_test(selection.c_str(), G_FILE_TEST_EXISTS)) << "the program removes the selection";
}

} // namespace
