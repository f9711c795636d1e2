#include "engine/scan/MorFileFind.h"
#include "platform/FileNameCodec.h"
#include "tests/support/scan_fixture_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Gathers every entry, including "." and "..", keyed by its encoded name so keys compare with
// RunFind's std::string names; started, when given, receives FindFile's result.
std::map<std::string, FoundEntry> ListFolder(const QString& folder, bool* started = nullptr) {
    std::map<std::string, FoundEntry> entries;
    CMorFileFind find;
    bool more = find.FindFile(folder + QStringLiteral("/*.*"));
    if (started)
        *started = more;
    while (more) {
        // The entry is read even when this returns false, because false marks the last entry
        // rather than a point past the end.
        more = find.FindNextFile();
        EXPECT_EQ(find.GetFilePath(), folder + QLatin1Char('/') + find.GetFileName());
        // emplace reports false for a key already present, so any name listed twice fails the
        // test.
        EXPECT_TRUE(entries.emplace(EncodeFileName(find.GetFileName()), find.Found()).second)
            << "reported twice: " << find.GetFileName().toStdString();
    }
    return entries;
}

} // namespace

// Every entry of a folder, with the size and modification time GNU find reports without -L: a link's
// own, whatever it leads to. A large folder is read in several windows of names.
TEST(MorFileFind, ListsAFolderLikeFind) {
    for (const int extraFiles : {0, 1500}) {
        SCOPED_TRACE(extraFiles);
        ScanFixture fx;
        fx.BuildStandardTree(CurrentFileTime());
        for (int i = 0; i < extraFiles; ++i) {
            const std::string name = "bulk" + std::to_string(i);
            // Sizes cycle through 0 to 96 bytes and each file gets its own time; every hundredth
            // file also gets a link, to that file when i is a multiple of 200 (link0 names bulk0)
            // and to an absent name otherwise (link100 names missing100).
            fx.File(name, static_cast<size_t>(i % 97));
            fx.Times(name, 1600000000 + i, i * 1000);
            if (i % 100 == 0)
                fx.Link("link" + std::to_string(i), i % 200 == 0 ? name : "missing" + std::to_string(i));
        }
        const auto own = RunFind(fx.Root(), false, {"-maxdepth", "1"});
        auto entries = ListFolder(fx.RootPath());
        // "." and ".." come from the search but not from RunFind's rows, so they are checked and
        // then removed before the counts are compared.
        ASSERT_TRUE(entries.count("."));
        ASSERT_TRUE(entries.count(".."));
        EXPECT_TRUE(entries["."].attributes & kAttrDirectory);
        entries.erase(".");
        entries.erase("..");
        ASSERT_EQ(entries.size(), own.size());
        for (const auto& [name, row] : own) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(entries.count(name));
            const FoundEntry& e = entries[name];
            EXPECT_EQ(e.lastWriteTime, row.lastWrite);
            // A link to a folder carries the directory bit as well as the reparse bit; any other
            // link has only the reparse bit.
            const bool directory = row.type == 'd' || (row.type == 'l' && row.targetType == 'd');
            EXPECT_EQ((e.attributes & kAttrDirectory) != 0, directory);
            EXPECT_EQ((e.attributes & kAttrReparsePoint) != 0, row.type == 'l');
            // Files and links report the size find gives them, a link its own; folders report 0.
            if (row.type != 'd')
                EXPECT_EQ(e.size, row.size);
            else
                EXPECT_EQ(e.size, 0u);
        }
    }
}

TEST(MorFileFind, AttributeLettersAndKinds) {
    ScanFixture fx;
    fx.BuildStandardTree(CurrentFileTime());
    auto entries = ListFolder(fx.RootPath());
    // text is the expected AttributeText result: one position per letter of "rahsc", with '-'
    // where the bit is clear, so ".hidden" shows only h and the fifo only s.
    struct Case {
        const char* name;
        const char* text;
        bool directory;
        bool link;
        bool special;
    } cases[] = {
        {"a.txt", "-----", false, false, false},   {".hidden", "--h--", false, false, false},
        {"ro.txt", "r----", false, false, false},  {"fifo", "---s-", false, false, true},
        {"sub", "-----", true, false, false},      {"linkdir", "-----", true, true, false},
        {"linkfile", "-----", false, true, false}, {"dangling", "-----", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(entries.count(c.name));
        const FoundEntry& e = entries[c.name];
        EXPECT_EQ(AttributeText(e.attributes), QLatin1String(c.text));
        EXPECT_EQ((e.attributes & kAttrDirectory) != 0, c.directory);
        EXPECT_EQ((e.attributes & kAttrReparsePoint) != 0, c.link);
        EXPECT_EQ(e.special, c.special);
    }
    EXPECT_TRUE(entries["dangling"].danglingLink);
    EXPECT_EQ(AttributeText(0xFFFFFFFF), QLatin1String("rahsc"));
}

TEST(MorFileFind, LastEntryIsReportedByAFalseResult) {
    ScanFixture fx;
    fx.File("one", 1);
    fx.File("two", 2);
    CMorFileFind find;
    // A bare folder path, with no pattern, also starts a search.
    ASSERT_TRUE(find.FindFile(fx.RootPath()));
    std::set<QString> names;
    int calls = 0;
    bool more = true;
    while (more) {
        more = find.FindNextFile();
        ++calls;
        names.insert(find.GetFileName());
    }
    EXPECT_EQ(calls, 4); // ".", "..", "one", "two": the fourth call returns false
    EXPECT_EQ(names, (std::set<QString>{".", "..", "one", "two"}));
    // Once the search is over, further calls keep returning false.
    EXPECT_FALSE(find.FindNextFile());
}

TEST(MorFileFind, EntersDirectoriesByTheLinkOption) {
    ScanFixture fx;
    fx.BuildStandardTree(CurrentFileTime());
    CMorFileFind find;
    bool more = find.FindFile(fx.RootPath());
    std::map<QString, std::pair<bool, bool>> enter;
    while (more) {
        more = find.FindNextFile();
        // The flag passed is whether links are followed: a real folder is entered either way, a
        // link to a folder only when it is true, and a link to a file or a FIFO never.
        enter[find.GetFileName()] = {find.IsDirectoryToEnter(false), find.IsDirectoryToEnter(true)};
    }
    EXPECT_EQ(enter["sub"], std::make_pair(true, true));
    EXPECT_EQ(enter["linkdir"], std::make_pair(false, true));
    EXPECT_EQ(enter["linkfile"], std::make_pair(false, false));
    EXPECT_EQ(enter["fifo"], std::make_pair(false, false));
}

TEST(MorFileFind, SearchesAFolderBeyondPathMax) {
    ScanFixture fx;
    fx.Folder("long");
    // The chain of nested folders adds more than 4300 bytes, so the listed folder's path is longer
    // than 4096 bytes, the usual Linux PATH_MAX, as the next assertion confirms.
    const std::string deep = fx.LongChain("long", 4300);
    fx.File(deep + "/end.txt", 42);
    const QString folder = fx.RootPath() + QLatin1Char('/') + DecodeFileName(deep);
    ASSERT_GT(EncodeFileName(folder).size(), 4096u);
    const auto entries = ListFolder(folder);
    ASSERT_TRUE(entries.count("end.txt"));
    EXPECT_EQ(entries.at("end.txt").size, 42u);

    FoundEntry stat;
    ASSERT_TRUE(StatPath(folder + QStringLiteral("/end.txt"), stat));
    EXPECT_EQ(stat.size, 42u);
}

TEST(MorFileFind, FailsOnMissingAndUnreadableFolders) {
    ScanFixture fx;
    fx.Folder("locked");
    fx.File("locked/secret", 1);
    fx.Mode("locked", 0);
    CMorFileFind find;
    EXPECT_FALSE(find.FindFile(fx.RootPath() + QStringLiteral("/missing")));
    // A missing folder leaves errno set to ENOENT for the caller.
    EXPECT_EQ(errno, ENOENT);
    // This path names a file, not a folder, and it is checked outside the root guard, so it must
    // fail for every user.
    EXPECT_FALSE(find.FindFile(fx.RootPath() + QStringLiteral("/locked/secret")));
    if (geteuid() != 0) { // root reads every folder
        EXPECT_FALSE(find.FindFile(fx.RootPath() + QStringLiteral("/locked")));
    }
}

// The search reads a FIFO's metadata only: opening it would block the scan.
TEST(MorFileFind, NeverOpensAFifo) {
    ScanFixture fx;
    fx.Fifo("fifo");
    fx.File("plain", 1);
    // An IN_OPEN watch on the root records each open of an entry inside it; IN_NONBLOCK makes the
    // read below return at once when nothing happened, and then n is negative and the loop is
    // skipped.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, fx.Root().c_str(), IN_OPEN), 0);
    const auto entries = ListFolder(fx.RootPath());
    ASSERT_TRUE(entries.count("fifo"));
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t off = 0; off < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + off);
        // An event with no name concerns the watched folder itself, which the search opens to list
        // it, so only named events are checked.
        if (event->len) {
            EXPECT_STRNE(event->name, "fifo");
        }
        // Events vary in length: a fixed header followed by len bytes of name.
        off += sizeof(struct inotify_event) + event->len;
    }
    close(watch);
}

TEST(MorFileFind, StatPathOfSelectedFolders) {
    ScanFixture fx;
    fx.BuildStandardTree(CurrentFileTime());
    FoundEntry e;
    // StatPath follows links: linkdir comes back as a plain folder, without the reparse bit.
    ASSERT_TRUE(StatPath(fx.RootPath() + QStringLiteral("/linkdir"), e));
    EXPECT_EQ(e.attributes & (kAttrDirectory | kAttrReparsePoint), kAttrDirectory); // the folder it names
    // A selected link to a file (an archive, say) is the file it names too.
    const auto followed = RunFind(fx.Root(), true, {"-maxdepth", "1", "-name", "linkfile"});
    ASSERT_EQ(followed.count("linkfile"), 1u);
    ASSERT_TRUE(StatPath(fx.RootPath() + QStringLiteral("/linkfile"), e));
    EXPECT_EQ(e.size, followed.at("linkfile").size);
    EXPECT_EQ(e.lastWriteTime, followed.at("linkfile").lastWrite);
    ASSERT_TRUE(StatPath(QStringLiteral("/"), e));
    EXPECT_TRUE(e.attributes & kAttrDirectory);
    EXPECT_FALSE(StatPath(fx.RootPath() + QStringLiteral("/missing"), e));
    // A relative path is rejected even though it might exist below the working directory.
    EXPECT_FALSE(StatPath(QStringLiteral("relative"), e));
}
