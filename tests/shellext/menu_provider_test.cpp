#include "tests/shellext/extension_fixture_helpers.h"
#include "tests/shellext/interposed_calls_helpers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kEnglishLabel = "Generate listing using";
const std::string kEnglishTip = "Generate listing using Ambrelon and selected configuration.";

std::vector<std::string> Labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> labels;
    for (const MenuEntry& entry : entries)
        labels.push_back(entry.label);
    return labels;
}

// UTF-16LE of an ASCII text.
std::string Utf16(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

using MenuProvider = ExtensionFixture;

TEST(ExtensionModule, OffersOneMenuProviderType) {
    const LoadedExtension& extension = Extension();
    ASSERT_NE(extension.module, nullptr);
    EXPECT_EQ(extension.typeCount, 1);
    EXPECT_TRUE(g_type_is_a(extension.providerType, NAUTILUS_TYPE_MENU_PROVIDER));
    GObject* provider = G_OBJECT(g_object_new(extension.providerType, nullptr));
    EXPECT_TRUE(NAUTILUS_IS_MENU_PROVIDER(provider));
    g_object_unref(provider);
}

TEST(ExtensionModule, ExportsOnlyTheEntryPointsAndLinksNoQt) {
    std::string symbols;
    ASSERT_TRUE(RunTool({"nm", "-D", "--defined-only", AM_EXT_MODULE}, symbols));
    std::vector<std::string> names;
    for (size_t start = 0, end; (end = symbols.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = symbols.substr(start, end - start);
        names.push_back(line.substr(line.rfind(' ') + 1));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"nautilus_module_initialize", "nautilus_module_list_types",
                                               "nautilus_module_shutdown"}))
        << symbols;

    std::string dynamic;
    ASSERT_TRUE(RunTool({"readelf", "-d", AM_EXT_MODULE}, dynamic));
    EXPECT_NE(dynamic.find("libnautilus-extension.so"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("Qt"), std::string::npos) << dynamic;
}

TEST_F(MenuProvider, OnlyASelectionOfLocalFoldersGetsTheMenu) {
    WriteBytes(m_programFolder + "/Default.amc", "");
    WriteBytes(m_tmp / "file.txt", "x");
    MakeFolder(m_tmp / "line\nfeed");
    MakeFolder(m_tmp / "carriage\rreturn");
    const struct {
        const char* what;
        std::function<std::vector<NautilusFileInfo*>()> items;
        bool menu;
    } cases[] = {
        {"three folders", [&] { return ThreeFolders(); }, true},
        {"one folder", [&] { return std::vector{LocalItem(m_folders[0], true)}; }, true},
        {"a file among folders",
         [&] {
             return std::vector{LocalItem(m_folders[0], true), LocalItem(m_tmp / "file.txt", false),
                                LocalItem(m_folders[1], true)};
         },
         false},
        {"an item without a local path",
         [&] {
             return std::vector{LocalItem(m_folders[0], true), RemoteItem("sftp://host/share/dir")};
         },
         false},
        {"a name with a line feed", [&] { return std::vector{LocalItem(m_tmp / "line\nfeed", true)}; },
         false},
        {"a name with a carriage return",
         [&] { return std::vector{LocalItem(m_tmp / "carriage\rreturn", true)}; }, false},
        {"nothing", [] { return std::vector<NautilusFileInfo*>{}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProviderMenu menu(c.items());
        if (!c.menu) {
            EXPECT_TRUE(menu.Entries().empty());
            continue;
        }
        ASSERT_EQ(menu.Entries().size(), 1u);
        const MenuEntry& top = menu.Entries()[0];
        EXPECT_EQ(top.label, kEnglishLabel);
        EXPECT_EQ(top.tip, kEnglishTip);
        EXPECT_EQ(top.icon, "ambrelon");
        EXPECT_EQ(Labels(top.submenu), std::vector<std::string>{"Default"});
    }
}

TEST_F(MenuProvider, SubmenuListsTheProgramFolderThenTheUserFolderEachByName) {
    for (const char* name : {"b.amc", "A.amc", "my.conf.amc", "Upper.AMC", "notes.txt", "amc"})
        WriteBytes(m_programFolder + "/" + name, "");
    MakeFolder(m_programFolder + "/folder.amc");
    MakeFolder(m_programFolder + "/sub");
    WriteBytes(m_programFolder + "/sub/deep.amc", "");
    symlink("b.amc", (m_programFolder + "/link.amc").c_str());
    symlink("sub", (m_programFolder + "/linked folder.amc").c_str());
    // Awkward names: menu labels are valid UTF-8 on one line; the paths stay whole.
    for (const char* name : {"zz.amc", "0.amc", "R&D 100%.amc", "line\nfeed.amc", "caf\xE9.amc"})
        WriteBytes(m_userFolder + "/" + name, "");

    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    EXPECT_EQ(Labels(menu.Entries()[0].submenu),
              (std::vector<std::string>{"A", "b", "link", "my.conf", "Upper", "0", "caf\xEF\xBF\xBD",
                                        "line\xEF\xBF\xBD"
                                        "feed",
                                        "R&D 100%", "zz"}));
    std::vector<std::string> names;
    for (const MenuEntry& entry : menu.Entries()[0].submenu) {
        EXPECT_EQ(entry.tip, kEnglishTip);
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "item names are unique";
}

TEST_F(MenuProvider, WithoutConfigurationsTheSubmenuIsEmpty) {
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    EXPECT_EQ(menu.Entries()[0].label, kEnglishLabel);
    EXPECT_TRUE(menu.Entries()[0].submenu.empty());
}

TEST_F(MenuProvider, ThousandsOfConfigurationsAreAllListed) {
    for (int i = 0; i < 3000; ++i)
        WriteBytes(m_userFolder + "/q" + std::to_string(10000 + i) + ".amc", "");
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    const std::vector<MenuEntry>& items = menu.Entries()[0].submenu;
    ASSERT_EQ(items.size(), 3000u);
    EXPECT_EQ(items.front().label, "q10000");
    EXPECT_EQ(items.back().label, "q12999");
}

// The language files the program ships are the ones the extension reads.
TEST_F(MenuProvider, ShippedGermanGivesTheMenuTexts) {
    std::ifstream shipped(AM_BIN_DIR "/German.lng", std::ios::binary);
    ASSERT_TRUE(shipped.good());
    const std::string german((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    WriteBytes(m_programFolder + "/German.lng", german);
    WriteBytes(m_userFolder + "/ambrelon.ini", "\xEF\xBB\xBF[Settings]\r\nLanguage=German\r\n");
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    EXPECT_EQ(menu.Entries()[0].label, "Liste erstellen mit");
    EXPECT_EQ(menu.Entries()[0].tip, "Liste mit Ambrelon und der gewählten Konfiguration erstellen.");
}

TEST_F(MenuProvider, MenuTextsComeFromTheUsersLanguage) {
    const std::string ini = "\xEF\xBB\xBF[Settings]\r\n1414=1\r\nLanguage=Deutsch\r\nVersion=2.32\r\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string label = "Generate listing using=Auflistung erstellen mit";
    const std::string tip =
        "Generate listing using %am and selected configuration.=Mit %am und %am auflisten";
    const std::string labelDe = "Auflistung erstellen mit";
    const std::string tipDe = "Mit Ambrelon und %am auflisten";
    const struct {
        const char* what;
        std::string ini, language, label, tip;
    } cases[] = {
        {"CR LF", ini, bom + "X=Y\r\n" + label + "\r\n" + tip + "\r\n", labelDe, tipDe},
        {"LF only", ini, bom + label + "\n" + tip + "\n", labelDe, tipDe},
        {"CR only", ini, bom + tip + "\r" + label + "\r", labelDe, tipDe},
        {"no byte-order mark", ini, label + "\r\n" + tip + "\r\n", labelDe, tipDe},
        {"the label's key missing", ini, bom + tip + "\r\n", kEnglishLabel, tipDe},
        {"a value without its line end", ini, bom + tip + "\r\n" + label, kEnglishLabel, tipDe},
        {"an empty value", ini, bom + "Generate listing using=\r\n", kEnglishLabel, kEnglishTip},
        {"a key inside another line", ini, bom + "Hint=" + label + "\r\n", kEnglishLabel, kEnglishTip},
        {"invalid UTF-8 in a value", ini, bom + "Generate listing using=Liste \xFF\r\n", "Liste \xEF\xBF\xBD",
         kEnglishTip},
        {"UTF-16", ini, "\xFF\xFE" + Utf16(label + "\r\n" + tip + "\r\n"), kEnglishLabel, kEnglishTip},
        {"no language file", "\xEF\xBB\xBF[Settings]\r\nLanguage=Missing\r\n", "", kEnglishLabel,
         kEnglishTip},
        {"an ini without [Settings]", "\xEF\xBB\xBFLanguage=Deutsch\r\n", bom + label + "\r\n", kEnglishLabel,
         kEnglishTip},
        {"the language in another section", "[Other]\r\nLanguage=Deutsch\r\n[Settings]\r\n1414=1\r\n",
         bom + label + "\r\n", kEnglishLabel, kEnglishTip},
        {"a language name that is a path", "[Settings]\r\nLanguage=../bin/Deutsch\r\n", bom + label + "\r\n",
         kEnglishLabel, kEnglishTip},
        {"no ini", "", bom + label + "\r\n", kEnglishLabel, kEnglishTip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& language = c.language;
        if (c.ini.empty())
            unlink((m_userFolder + "/ambrelon.ini").c_str());
        else
            WriteBytes(m_userFolder + "/ambrelon.ini", c.ini);
        unlink((m_programFolder + "/Deutsch.lng").c_str());
        if (!language.empty())
            WriteBytes(m_programFolder + "/Deutsch.lng", language);
        ProviderMenu menu(ThreeFolders());
        ASSERT_EQ(menu.Entries().size(), 1u);
        EXPECT_EQ(menu.Entries()[0].label, c.label);
        EXPECT_EQ(menu.Entries()[0].tip, c.tip);
    }
}

TEST_F(MenuProvider, ChoosingTheSecondConfigurationStartsTheProgramOnTheSelection) {
    WriteBytes(m_programFolder + "/a first.amc", "");
    WriteBytes(m_userFolder + "/second $(id) `x`.amc", "");
    WriteBytes(m_userFolder + "/third.amc", "");
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    const std::vector<MenuEntry>& items = menu.Entries()[0].submenu;
    ASSERT_EQ(Labels(items), (std::vector<std::string>{"a first", "second $(id) `x`", "third"}));

    nautilus_menu_item_activate(items[1].item);
    ASSERT_TRUE(WaitForFile(Recorded("done"), 20000));
    const std::vector<std::string> args = RecordedArguments();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], "-l");
    EXPECT_EQ(args[2], "-o");
    EXPECT_EQ(args[3], m_userFolder + "/second $(id) `x`.amc");
    EXPECT_EQ(args[4], "-r");
    // The selection file: new, in a folder of its own in the runtime folder, the user's alone, which the
    // program gets as its descriptor 3 and reads the file through.
    const std::string selection = args[1];
    EXPECT_EQ(selection.rfind("/proc/self/fd/3/ambrelon-", 0), 0u) << selection;
    EXPECT_EQ(selection.substr(selection.size() - 4), ".ams");
    const std::string folder = RecordedFolder();
    EXPECT_EQ(folder.rfind(m_runtime + "/ambrelon-selection-", 0), 0u) << folder;
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{selection.substr(selection.rfind('/') + 1)});
    EXPECT_EQ(ReadBytes(Recorded("mode")), "600\n");
    EXPECT_EQ(ReadBytes(Recorded("selection")), "\xEF\xBB\xBF"
                                                "3|" +
                                                    m_folders[0] + "\n3|" + m_folders[1] + "\n3|" +
                                                    m_folders[2] + "\n");

    // A second choice makes a second folder: nothing is replaced.
    unlink(Recorded("done").c_str());
    nautilus_menu_item_activate(items[2].item);
    ASSERT_TRUE(WaitForFile(Recorded("done"), 20000));
    EXPECT_NE(RecordedFolder(), folder);
}

// Waits until nobody holds the folder's lock (true at once where it is gone); false after 20 s.
bool WaitUntilUnlocked(const std::string& folder) {
    for (int waited = 0; waited < 2000; ++waited) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool free = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            close(fd);
        if (free)
            return true;
        usleep(10000);
    }
    return false;
}

// A launch's folder keeps its selection file while the program started on it runs (the program holds the
// folder's lock), and goes with the next launch once that program has ended, whatever became of the file
// (a run refused before its save leaves it): nothing piles up. A folder of the user's with a like name
// stays.
TEST_F(MenuProvider, ASelectionFolderGoesWithTheNextLaunchOnceItsProgramHasEnded) {
    WriteBytes(m_userFolder + "/only.amc", "");
    const std::string lookAlike = "ambrelon-selection-abcdef1234";
    MakeFolder(m_runtime + "/" + lookAlike, 0700);
    const std::string release = m_tmp / "release";
    struct Release {
        std::string path;
        ~Release() { WriteBytes(path, ""); } // no stand-in is left running
    } releaseAtEnd{release};
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    // The name of the folder a launch made; empty when its program did not run.
    const auto launch = [&](bool hold) {
        if (hold)
            setenv("AM_TEST_HOLD", release.c_str(), 1);
        else
            unsetenv("AM_TEST_HOLD");
        return LaunchFirst(menu);
    };
    const std::string running = launch(true);
    const std::string ended = launch(false);
    ASSERT_FALSE(running.empty());
    ASSERT_FALSE(ended.empty());
    ASSERT_TRUE(WaitUntilUnlocked(m_runtime + "/" + ended));
    EXPECT_EQ(FolderEntries(m_runtime + "/" + ended).size(), 1u) << "the stand-in leaves the file";
    const std::string third = launch(false);
    ASSERT_FALSE(third.empty());
    std::vector<std::string> expected = {lookAlike, running, third};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(m_runtime), expected);
    EXPECT_EQ(FolderEntries(m_runtime + "/" + running).size(), 1u);

    // Once that program has ended too, its folder goes as well.
    WriteBytes(release, "");
    ASSERT_TRUE(WaitUntilUnlocked(m_runtime + "/" + running));
    ASSERT_TRUE(WaitUntilUnlocked(m_runtime + "/" + third));
    const std::string fourth = launch(false);
    ASSERT_FALSE(fourth.empty());
    expected = {lookAlike, fourth};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(m_runtime), expected);
}

// Removes the folders in a folder with the files they hold.
void RemoveFolders(const std::string& parent) {
    for (const std::string& name : FolderEntries(parent)) {
        for (const std::string& file : FolderEntries(parent + "/" + name))
            unlink((parent + "/" + name + "/" + file).c_str());
        rmdir((parent + "/" + name).c_str());
    }
}

// The mode of a path (no link followed), with its type bits; 0 where it is not there.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Without a runtime folder the selection goes to the temporary folder, into a folder of mode 0700 whatever
// the temporary folder's own mode. A shared group folder (2775, or 3777 open to all) passes its
// set-group-id bit on to every folder made in it: the launch takes its folder with that bit and clears it,
// and the cleanup takes a folder that a launch left with it (an older build refused such a folder and left
// it there, empty), but no folder with a bit the temporary folder does not pass on.
TEST_F(MenuProvider, WithoutARuntimeFolderTheSelectionGoesToAPrivateTemporaryFolder) {
    WriteBytes(m_userFolder + "/only.amc", "");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string temporary = m_tmp / "tmp";
    const struct {
        const char* what;
        mode_t temporaryMode;
        mode_t leftMode; // of an empty folder an earlier launch left there, its program ended
        bool leftGoes;   // with the next launch
    } cases[] = {
        {"a private temporary folder", 0700, 0700, true},
        {"a shared group folder", 02775, 02700, true},
        {"a shared group folder open to all", 03777, 02700, true},
        {"a folder of mode 0700 in a shared group folder", 02775, 0700, true},
        {"a folder with the set-group-id bit in a temporary folder without it", 0700, 02700, false},
        {"a folder with a bit a shared group folder does not pass on", 02775, 02750, false},
    };
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(temporary.c_str(), 0700), 0);
        const std::string leftName = LaunchFirst(menu);
        ASSERT_FALSE(leftName.empty());
        const std::string left = temporary + "/" + leftName;
        ASSERT_TRUE(WaitUntilUnlocked(left));
        for (const std::string& file : FolderEntries(left))
            ASSERT_EQ(unlink((left + "/" + file).c_str()), 0);
        ASSERT_EQ(chmod(left.c_str(), c.leftMode), 0);
        ASSERT_EQ(chmod(temporary.c_str(), c.temporaryMode), 0);
        ASSERT_EQ(ModeOf(temporary), S_IFDIR | c.temporaryMode) << "the set-group-id bit cannot be set";

        WarningLog warnings;
        const std::string made = LaunchFirst(menu);
        EXPECT_FALSE(made.empty()) << (warnings.Messages().empty() ? "" : warnings.Messages()[0]);
        if (!made.empty()) {
            EXPECT_EQ(RecordedFolder(), temporary + "/" + made);
            EXPECT_EQ(ModeOf(temporary + "/" + made), S_IFDIR | 0700);
            EXPECT_EQ(ReadBytes(Recorded("mode")), "600\n");
            ASSERT_TRUE(WaitUntilUnlocked(temporary + "/" + made));
        }
        EXPECT_EQ(ModeOf(left) == 0, c.leftGoes) << std::oct << ModeOf(left);
        RemoveFolders(temporary);
    }
}

// What the extension opened after its mkdir must be the folder it made: the user's own, empty, of a mode
// that mkdir gives, made after the mkdir began (where the file system keeps times of making), which it then
// gives the mode 0700. Where it is not (another user put his folder, or one of the user's, at the name, as
// he can where he may rename entries of the temporary folder) or cannot be made so, nothing is started,
// and what stands at the name is left as it was: no mode changed, nothing written into it.
TEST_F(MenuProvider, OnlyTheFolderItsMkdirMadeIsTaken) {
    WriteBytes(m_userFolder + "/only.amc", "");
    const std::string moved = m_tmp / "moved";
    const std::string mine = m_tmp / "mine"; // a folder of the user's, put at the name
    std::string theirs;                      // the folder put at the name
    // Puts the folder at from at the name the extension made a folder at, that one moved away.
    const auto putAtTheName = [&](InterposedCalls& calls, const std::string& from) {
        calls.AfterMkdir([&, from](const std::string& path) {
            if (path.find("/ambrelon-selection-") == std::string::npos)
                return;
            ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
            ASSERT_EQ(rename(from.c_str(), path.c_str()), 0);
            theirs = path;
        });
    };
    // Puts a folder of the user's with a file in it, of the mode, at the name.
    const auto mineWithAFile = [&](mode_t mode) {
        return [&, mode](InterposedCalls& calls) {
            WriteBytes(mine + "/notes.txt", "mine", 0600);
            MakeFolder(mine, static_cast<int>(mode));
            putAtTheName(calls, mine);
        };
    };
    const struct {
        const char* what;
        bool needsRoot;          // to make a folder of another user
        bool needsTimesOfMaking; // of the file system
        std::function<void(InterposedCalls&)> arrange;
        std::string reason;               // a part of the warning
        std::vector<std::string> entries; // what the folder put at the name holds
        mode_t mode;                      // and its mode
    } cases[] = {
        {"another user's folder put at the name after the mkdir",
         true,
         false,
         [&](InterposedCalls& calls) {
             MakeFolder(mine, 0777);
             ASSERT_EQ(chown(mine.c_str(), 12345, 12345), 0);
             putAtTheName(calls, mine);
         },
         "is another user's (uid 12345)",
         {},
         0777},
        {"the user's own folder with a file, mode 0700",
         false,
         false,
         mineWithAFile(0700),
         "holds files",
         {"notes.txt"},
         0700},
        {"the user's own folder with a file, mode 0755",
         false,
         false,
         mineWithAFile(0755),
         "has the mode 0755",
         {"notes.txt"},
         0755},
        {"the user's own empty folder with the set-group-id bit, which the runtime folder does not pass on",
         false,
         false,
         [&](InterposedCalls& calls) {
             MakeFolder(mine, 02700);
             putAtTheName(calls, mine);
         },
         "has the mode 2700",
         {},
         02700},
        {"the user's own empty folder made before the launch",
         false,
         true,
         [&](InterposedCalls& calls) {
             MakeFolder(mine, 0700);
             // Past the time a file system's times of making may lag the clock.
             usleep(1200000);
             putAtTheName(calls, mine);
         },
         "was made before this launch",
         {},
         0700},
        {"a mode that cannot be set",
         false,
         false,
         [](InterposedCalls& calls) { calls.FailFchmod(EPERM); },
         std::strerror(EPERM),
         {},
         0},
    };
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        theirs.clear();
        if (c.needsRoot && geteuid() != 0) {
            std::printf("Skipped \"%s\": only root can make a folder of another user.\n", c.what);
            continue;
        }
        struct statx runtime {};
        if (c.needsTimesOfMaking && (statx(AT_FDCWD, m_runtime.c_str(), 0, STATX_BTIME, &runtime) != 0 ||
                                     (runtime.stx_mask & STATX_BTIME) == 0)) {
            std::printf("Skipped \"%s\": the file system keeps no times of making.\n", c.what);
            continue;
        }
        unlink(Recorded("done").c_str());
        WarningLog warnings;
        {
            InterposedCalls calls;
            c.arrange(calls);
            nautilus_menu_item_activate(menu.Entries()[0].submenu[0].item);
        }
        EXPECT_FALSE(WaitForFile(Recorded("done"), 500)) << "started on " << RecordedFolder();
        EXPECT_EQ(warnings.Messages().size(), 1u);
        const std::string message = warnings.Messages().empty() ? std::string() : warnings.Messages()[0];
        EXPECT_EQ(message.rfind("Error creating temp file.", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        if (theirs.empty()) {
            EXPECT_TRUE(FolderEntries(m_runtime).empty());
        } else {
            // The folder is left as it was put there, and holds nothing of the launch's.
            EXPECT_EQ(FolderEntries(m_runtime),
                      std::vector<std::string>{theirs.substr(theirs.rfind('/') + 1)});
            EXPECT_EQ(FolderEntries(theirs), c.entries);
            EXPECT_EQ(ModeOf(theirs), S_IFDIR | c.mode);
        }
        RemoveFolders(m_runtime);
        rmdir(moved.c_str());
    }
}

// The name check is public: another user who may rename entries of the temporary folder (0770, not sticky)
// renames a folder of the user's to a name a launch gives. The next launch's cleanup takes from it no more
// than a launch puts there (a selection file: a regular file of the user's with one link, named as a launch
// names it), and leaves the folder, since it is not empty then.
TEST_F(MenuProvider, TheCleanupTakesOnlyWhatALaunchLeaves) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    WriteBytes(m_userFolder + "/only.amc", "");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string temporary = m_tmp / "tmp";
    ASSERT_EQ(chown(temporary.c_str(), 0, 12345), 0);
    ASSERT_EQ(chmod(temporary.c_str(), 0770), 0);
    const int temporaryFd = open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(temporaryFd, 0);
    struct Closed {
        int fd;
        ~Closed() { close(fd); }
    } closed{temporaryFd};
    const std::string user = temporary + "/user";
    const struct {
        const char* what;
        std::function<void(const std::string&)> fill; // what the user's folder holds
    } cases[] = {
        {"a file of another name", [](const std::string& f) { WriteBytes(f + "/notes.txt", "mine", 0600); }},
        {"a file of a selection file's name with a second link",
         [](const std::string& f) {
             WriteBytes(f + "/ambrelon-ABCdef.ams", "mine", 0600);
             ASSERT_EQ(link((f + "/ambrelon-ABCdef.ams").c_str(), (f + "/kept.txt").c_str()), 0);
         }},
        {"a link of a selection file's name",
         [](const std::string& f) {
             ASSERT_EQ(symlink("notes.txt", (f + "/ambrelon-ABCdef.ams").c_str()), 0);
         }},
        {"a folder of a selection file's name",
         [](const std::string& f) { MakeFolder(f + "/ambrelon-ABCdef.ams/inner", 0700); }},
        {"a selection file of another user's",
         [](const std::string& f) {
             WriteBytes(f + "/ambrelon-ABCdef.ams", "his", 0600);
             ASSERT_EQ(lchown((f + "/ambrelon-ABCdef.ams").c_str(), 12345, 12345), 0);
         }},
    };
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A name a launch gave, its folder gone with its program.
        const std::string name = LaunchFirst(menu);
        ASSERT_FALSE(name.empty());
        ASSERT_TRUE(WaitUntilUnlocked(temporary + "/" + name));
        RemoveFolders(temporary);
        MakeFolder(user, 0700);
        c.fill(user);
        const std::vector<std::string> held = FolderEntries(user);
        // He renames it, as his own process.
        const pid_t pid = fork();
        if (pid == 0) {
            const bool renamed = setgroups(0, nullptr) == 0 && setgid(12345) == 0 && setuid(12345) == 0 &&
                                 renameat(temporaryFd, "user", temporaryFd, name.c_str()) == 0;
            _exit(renamed ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_EQ(status, 0) << "the other user's rename failed";

        const std::string next = LaunchFirst(menu);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(FolderEntries(temporary + "/" + name), held);
        EXPECT_EQ(ModeOf(temporary + "/" + name), S_IFDIR | 0700);
        ASSERT_TRUE(WaitUntilUnlocked(temporary + "/" + next));
        RemoveFolders(temporary);
        std::filesystem::remove_all(temporary + "/" + name);
    }
}

// Where the file system keeps no locks (flock fails, as on NFS), the folder goes on unlocked and the
// program is started. The next launch then removes a folder only once it is empty (its program has read
// and removed the selection), never one that still holds its file: nothing piles up, and nothing is taken
// from a program that has not read it yet.
TEST_F(MenuProvider, WithoutLocksAFolderGoesOnceItsSelectionIsRemoved) {
    WriteBytes(m_userFolder + "/only.amc", "");
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(error));
        WarningLog warnings;
        InterposedCalls calls;
        calls.FailFlock(error);
        const auto launch = [&] { return LaunchFirst(menu); };
        const auto sorted = [](std::vector<std::string> names) {
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::string first = launch();
        ASSERT_FALSE(first.empty()) << (warnings.Messages().empty() ? "" : warnings.Messages()[0]);
        EXPECT_EQ(FolderEntries(m_runtime), std::vector<std::string>{first});
        const std::string second = launch();
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(FolderEntries(m_runtime), sorted({first, second})) << "a folder with its file stays";
        // The first program removes its selection, as -r does.
        for (const std::string& file : FolderEntries(m_runtime + "/" + first))
            unlink((m_runtime + "/" + first + "/" + file).c_str());
        const std::string third = launch();
        ASSERT_FALSE(third.empty());
        EXPECT_EQ(FolderEntries(m_runtime), sorted({second, third}));
        EXPECT_TRUE(warnings.Messages().empty());
        RemoveFolders(m_runtime);
    }
}

// An installed module starts the program named in the file the install writes beside it, whatever
// prefix the build was configured with.
TEST_F(MenuProvider, TheFileBesideTheModuleNamesTheProgramItStarts) {
    WriteBytes(m_userFolder + "/only.amc", "");
    const std::string module = AM_EXT_MODULE;
    const std::string folder = module.substr(0, module.rfind('/'));
    const std::string beside = folder + "/libambrelon-ext.program";
    // The build has one such file: one run of this test at a time writes it (the test below runs this one
    // again under strace, maybe while ctest runs it too), holding the module's folder locked.
    struct Held {
        int fd;
        ~Held() { close(fd); }
    } held{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(held.fd, 0) << folder;
    ASSERT_EQ(flock(held.fd, LOCK_EX), 0) << folder;
    ASSERT_FALSE(g_file_test(beside.c_str(), G_FILE_TEST_EXISTS)) << beside;
    struct Removed {
        std::string path;
        ~Removed() { unlink(path.c_str()); }
    } removed{beside};
    WriteBytes(beside, m_program + "\n");
    unsetenv("AMBRELON_EXT_PROGRAM");
    WarningLog warnings;
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    nautilus_menu_item_activate(menu.Entries()[0].submenu[0].item);
    ASSERT_TRUE(WaitForFile(Recorded("done"), 20000))
        << (warnings.Messages().empty() ? "" : warnings.Messages()[0]);
    EXPECT_EQ(RecordedArguments().at(3), m_userFolder + "/only.amc");
}

// The file beside the module is read closed on exec, as strace shows in a run of the test above: no program
// the file manager starts meanwhile gets a descriptor of it.
TEST(ExtensionModule, TheFileBesideTheModuleIsReadClosedOnExec) {
    gchar* strace = g_find_program_in_path("strace");
    if (!strace)
        GTEST_SKIP() << "strace is not installed";
    const std::string tracer = strace;
    g_free(strace);
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    const std::string program = self;
    g_free(self);
    TempFolder tmp;
    const std::string log = tmp / "trace.log";
    std::string out;
    ASSERT_TRUE(RunTool({tracer, "-f", "-qq", "-o", log, "-e", "trace=open,openat,openat2", program,
                         "--gtest_filter=MenuProvider.TheFileBesideTheModuleNamesTheProgramItStarts"},
                        out))
        << out;
    int reads = 0;
    const std::string trace = ReadBytes(log);
    for (size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = trace.substr(start, end - start);
        if (line.find("/libambrelon-ext.program\"") == std::string::npos ||
            line.find("O_RDONLY") == std::string::npos)
            continue;
        EXPECT_NE(line.find("O_CLOEXEC"), std::string::npos) << line;
        ++reads;
    }
    EXPECT_GT(reads, 0) << "the trace shows no read of the file";
}

TEST_F(MenuProvider, FailuresStartNothingAndLeaveNoFile) {
    WriteBytes(m_userFolder + "/only.amc", "");
    WriteBytes(m_tmp / "plain file", "");
    const struct {
        const char* what;
        const char* runtime; // relative to the temporary folder
        const char* program; // relative to the temporary folder; null for the stand-in
        bool topItem;
        const char* message; // the start of the warning; null for none
    } cases[] = {
        {"a runtime folder that cannot hold files", "plain file/sub", nullptr, false,
         "Error creating temp file."},
        {"a read-only runtime folder", "read-only", nullptr, false, "Error creating temp file."},
        {"a missing program", "runtime", "nowhere/bin/ambrelon", false, "Error finding ambrelon"},
        {"a program that is a folder", "runtime", "prog/bin", false, "Error finding ambrelon"},
        {"the top item", "runtime", nullptr, true, nullptr},
    };
    MakeFolder(m_tmp / "read-only", 0500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.runtime) == "read-only" && geteuid() == 0)
            continue; // the superuser writes into it all the same
        setenv("XDG_RUNTIME_DIR", (m_tmp / c.runtime).c_str(), 1);
        setenv("AMBRELON_EXT_PROGRAM", c.program ? (m_tmp / c.program).c_str() : m_program.c_str(), 1);
        WarningLog warnings;
        ProviderMenu menu(ThreeFolders());
        ASSERT_EQ(menu.Entries().size(), 1u);
        const MenuEntry& top = menu.Entries()[0];
        ASSERT_EQ(top.submenu.size(), 1u);
        nautilus_menu_item_activate(c.topItem ? top.item : top.submenu[0].item);
        EXPECT_FALSE(WaitForFile(Recorded("done"), 500));
        EXPECT_TRUE(FolderEntries(m_runtime).empty());
        EXPECT_TRUE(FolderEntries(m_tmp / "read-only").empty());
        EXPECT_TRUE(FolderEntries(m_tmp / "tmp").empty());
        if (c.message) {
            ASSERT_EQ(warnings.Messages().size(), 1u);
            EXPECT_EQ(warnings.Messages()[0].rfind(c.message, 0), 0u) << warnings.Messages()[0];
        } else {
            EXPECT_TRUE(warnings.Messages().empty());
        }
    }
}

TEST_F(MenuProvider, LongPathsAndLargeSelectionsStayWhole) {
    // Forty folders of about 300 bytes each: far beyond any fixed buffer, every path whole.
    std::vector<std::string> folders;
    std::vector<NautilusFileInfo*> items;
    const std::string deep = m_tmp / (std::string(120, 'd') + "/" + std::string(120, 'e'));
    for (int i = 0; i < 40; ++i) {
        folders.push_back(deep + "/" + std::to_string(i) + std::string(60, 'f'));
        MakeFolder(folders.back());
        items.push_back(LocalItem(folders.back(), true));
    }
    const std::string configuration = m_userFolder + "/" + std::string(240, 'c') + ".amc";
    WriteBytes(configuration, "");
    ProviderMenu menu(items);
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    EXPECT_EQ(menu.Entries()[0].submenu[0].label, std::string(240, 'c'));
    nautilus_menu_item_activate(menu.Entries()[0].submenu[0].item);
    ASSERT_TRUE(WaitForFile(Recorded("done"), 20000));
    const std::vector<std::string> args = RecordedArguments();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[3], configuration);
    std::string expected = "\xEF\xBB\xBF";
    for (const std::string& folder : folders)
        expected += "3|" + folder + "\n";
    EXPECT_GT(expected.size(), 7800u);
    EXPECT_EQ(ReadBytes(Recorded("selection")), expected);
}

TEST_F(MenuProvider, AFailedWriteOfTheSelectionStartsNothing) {
    WriteBytes(m_userFolder + "/only.amc", "");
    ProviderMenu menu(ThreeFolders());
    ASSERT_EQ(menu.Entries().size(), 1u);
    ASSERT_EQ(menu.Entries()[0].submenu.size(), 1u);
    WarningLog warnings;
    // Files may not grow beyond the byte-order mark while the item is chosen.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 3;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    nautilus_menu_item_activate(menu.Entries()[0].submenu[0].item);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(WaitForFile(Recorded("done"), 500));
    EXPECT_TRUE(FolderEntries(m_runtime).empty());
    ASSERT_EQ(warnings.Messages().size(), 1u);
    EXPECT_EQ(warnings.Messages()[0].rfind("Error saving temp file.", 0), 0u) << warnings.Messages()[0];
    EXPECT_NE(warnings.Messages()[0].find("File too large"), std::string::npos) << warnings.Messages()[0];
}

} // namespace
