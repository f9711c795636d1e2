#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/ArchiveScan.h"
#include "engine/scan/DirectoryScan.h"
#include "engine/scan/FolderPrefetch.h"
#include "engine/scan/MorFileFind.h"
#include "engine/scan/SubfolderRule.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "tests/support/scan_engine_helpers.h"
#include "tests/support/scan_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// Everything a search tells about one entry, as one comparable line. The access time of a folder or a
// link is left out: anyone listing the shared temporary folder, or following links, moves it.
std::string Describe(const FoundEntry& e) {
    const bool movesOnRead = (e.attributes & (kAttrDirectory | kAttrReparsePoint)) != 0;
    return EncodeFileName(e.name) + "|" + std::to_string(e.attributes) + "|" + std::to_string(e.size) + "|" +
           std::to_string(e.creationTime) + "|" + (movesOnRead ? "-" : std::to_string(e.lastAccessTime)) +
           "|" + std::to_string(e.lastWriteTime) + "|" + std::to_string(e.special) +
           std::to_string(e.danglingLink) + "|" + std::to_string(e.error) + "|" + std::to_string(e.device) +
           ":" + std::to_string(e.inode);
}

// A whole search: whether it started, errno when it did not, and every entry in order.
struct Search {
    bool started = false;
    int error = 0;
    std::vector<std::string> entries;
    bool operator==(const Search&) const = default;
};

void PrintTo(const Search& s, std::ostream* out) {
    *out << (s.started ? "started" : "failed, errno " + std::to_string(s.error));
    for (const std::string& e : s.entries)
        *out << "\n  " << e;
}

Search Drain(CMorFileFind& find, bool started) {
    Search s;
    s.started = started;
    s.error = started ? 0 : errno;
    for (bool more = started; more;) {
        more = find.FindNextFile();
        // ".." of the fixture is the shared temporary folder, which others change at any time.
        s.entries.push_back(find.GetFileName() == QLatin1String("..") ? ".." : Describe(find.Found()));
    }
    return s;
}

Search SearchFolder(const QString& folder) {
    CMorFileFind find;
    errno = 0;
    const bool started = find.FindFile(folder + QStringLiteral("/*.*"));
    return Drain(find, started);
}

Search SearchListing(FolderListing listing) {
    CMorFileFind find;
    errno = 0;
    const bool started = find.FindFile(std::move(listing));
    return Drain(find, started);
}

std::string Names(const Search& s) {
    std::string text;
    for (const std::string& e : s.entries)
        text += e.substr(0, e.find('|')) + " ";
    return text;
}

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The thread count once it has settled at count (a joined thread may linger briefly in /proc), or the
// last count seen after a few seconds.
int ThreadCountSettlingAt(int count) {
    int n = ThreadCount();
    for (int i = 0; i < 300 && n != count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = ThreadCount();
    }
    return n;
}

// Folders hinted without a position: nothing is known above them, so the thread reads each alone.
std::vector<CAmSubfolderRule::Subfolder> Unplaced(std::initializer_list<QString> folders) {
    std::vector<CAmSubfolderRule::Subfolder> hints;
    for (const QString& folder : folders)
        hints.push_back({folder, {}});
    return hints;
}

// Folders a..c with three files each, a with subfolders a1 and a2.
struct SmallTree {
    SmallTree() {
        for (const char* folder : {"a", "b", "c", "a/a1", "a/a2"}) {
            fx.Folder(folder);
            for (int i = 0; i < 3; ++i)
                fx.File(std::string(folder) + "/f" + std::to_string(i), static_cast<size_t>(i));
        }
    }
    QString Path(const char* rel) const { return fx.RootPath() + QLatin1Char('/') + QString::fromUtf8(rel); }
    ScanFixture fx;
};

} // namespace

// A listing read ahead, whole or cut short anywhere, is searched exactly like the folder itself:
// same entries in the same order with the same metadata, dots, links, FIFO and over-long paths.
TEST(FolderListing, ReplaysLikeTheSearchItStandsFor) {
    ScanFixture fx;
    fx.BuildStandardTree(CurrentFileTime());
    fx.Folder("bulk");
    for (int i = 0; i < 700; ++i)
        fx.File("bulk/n" + std::to_string(i), static_cast<size_t>(i));
    // Names readable, entries not examinable (for a user other than root): listed with their errno.
    fx.Folder("names-only");
    fx.File("names-only/file", 3);
    fx.Folder("names-only/folder");
    fx.Mode("names-only", 0644);
    fx.Folder("over-long");
    const std::string deepest = fx.LongChain("over-long", 4200);
    fx.File(deepest + "/x", 5);
    const std::vector<std::string> folders = {"", "sub", "sub/deep", "bulk", "names-only", deepest};
    for (const std::string& rel : folders) {
        const QString folder = rel.empty() ? fx.RootPath() : fx.RootPath() + "/" + DecodeFileName(rel);
        const Search expected = SearchFolder(folder);
        ASSERT_TRUE(expected.started) << rel;
        for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{512}, SIZE_MAX}) {
            SCOPED_TRACE(rel.substr(0, 40) + " cut at " + std::to_string(cut));
            FolderListing listing = ReadFolderListing(folder + QStringLiteral("/*.*"), cut);
            EXPECT_EQ(listing.folder, folder);
            EXPECT_EQ(listing.entries.size(), std::min(cut, expected.entries.size()));
            EXPECT_EQ(listing.rest != nullptr, cut <= expected.entries.size()); // cut short: folder kept open
            EXPECT_EQ(SearchListing(std::move(listing)), expected);
        }
    }
}

// A folder that cannot be listed fails the replayed search with the errno of a search of it.
TEST(FolderListing, FailsLikeTheSearchItStandsFor) {
    ScanFixture fx;
    fx.File("plain", 3);
    fx.Folder("locked");
    fx.File("locked/inside", 1);
    fx.Mode("locked", 0);
    struct Case {
        const char* rel;
        int error; // 0: whatever the search says (access checks do not apply to root)
    } cases[] = {{"missing", ENOENT}, {"plain", ENOTDIR}, {"locked", geteuid() == 0 ? 0 : EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        const QString folder = fx.RootPath() + "/" + c.rel;
        const Search expected = SearchFolder(folder);
        if (c.error != 0) {
            EXPECT_FALSE(expected.started);
            EXPECT_EQ(expected.error, c.error);
        }
        FolderListing listing = ReadFolderListing(folder, SIZE_MAX);
        EXPECT_EQ(listing.opened, expected.started);
        EXPECT_EQ(SearchListing(std::move(listing)), expected);
    }
}

// Hints are read newest first, one listing at a time while a listing of more entries than the bound
// waits to be claimed; a claim frees room for the next.
TEST(FolderPrefetch, ReadsHintsInWalkOrderWithinItsBound) {
    SmallTree t;
    CAmFolderPrefetch prefetch(1, SIZE_MAX, {});
    prefetch.Hint(Unplaced({t.Path("a"), t.Path("b"), t.Path("c")}));
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 1u);
    // The walk enters a: a's subfolders go ahead of its siblings.
    prefetch.Hint(Unplaced({t.Path("a/a1"), t.Path("a/a2")}));
    const char* order[] = {"a", "a/a1", "a/a2", "b", "c"};
    uint64_t read = 1;
    for (const char* rel : order) {
        SCOPED_TRACE(rel);
        prefetch.WaitUntilIdle();
        ASSERT_EQ(prefetch.FoldersRead(), read);
        std::optional<FolderListing> listing = prefetch.Claim(t.Path(rel));
        ASSERT_TRUE(listing.has_value());
        EXPECT_EQ(listing->folder, t.Path(rel));
        EXPECT_EQ(SearchListing(std::move(*listing)), SearchFolder(t.Path(rel)));
        EXPECT_FALSE(prefetch.Claim(t.Path(rel)).has_value()) << "claimed twice";
        read = std::min<uint64_t>(read + 1, 5);
    }
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 5u);
}

// Hints the walk takes back, or claims before their reading starts, are never read; a folder
// never hinted is the walk's to read.
TEST(FolderPrefetch, DroppedHintsAreNeverRead) {
    SmallTree t;
    CAmFolderPrefetch prefetch(1, SIZE_MAX, {});
    prefetch.Hint(Unplaced({t.Path("a"), t.Path("b"), t.Path("c"), t.Path("a/a1")}));
    prefetch.WaitUntilIdle();
    ASSERT_EQ(prefetch.FoldersRead(), 1u);                    // a, then paused by the bound
    prefetch.Release(t.Path("b"));                            // not entered after all
    EXPECT_FALSE(prefetch.Claim(t.Path("c")).has_value());    // not started: the walk reads it
    EXPECT_FALSE(prefetch.Claim(t.Path("a/a2")).has_value()); // never hinted
    ASSERT_TRUE(prefetch.Claim(t.Path("a")).has_value());
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 2u); // a/a1 only
    EXPECT_TRUE(prefetch.Claim(t.Path("a/a1")).has_value());
    EXPECT_FALSE(prefetch.Claim(t.Path("b")).has_value());
    // A listing held and then released frees its room.
    prefetch.Hint(Unplaced({t.Path("b"), t.Path("c")}));
    prefetch.WaitUntilIdle();
    prefetch.Release(t.Path("b"));
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 4u);
    EXPECT_TRUE(prefetch.Claim(t.Path("c")).has_value());
}

// Given the walk's rule, the thread reads below a folder hinted with its position without waiting for
// the walk's hints: the whole tree is read from the first hints, each listing as the folder searches.
// A folder the walk drops takes what was read below it along; the others stay to be claimed.
TEST(FolderPrefetch, ReadsBelowPositionedHintsByTheRule) {
    SmallTree t;
    const QString root = t.fx.RootPath();
    CAmFolderPrefetch prefetch(SIZE_MAX, SIZE_MAX, {}, CAmSubfolderRule(false, false, 0));
    const WalkPosition position{0, root, std::make_shared<const FolderChain>(FolderChain{1, 1, nullptr, {}})};
    const FolderListing rootListing = ReadFolderListing(root, SIZE_MAX);
    prefetch.Hint(CAmSubfolderRule(false, false, 0).SubfoldersToEnter(rootListing, position));
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 5u); // a, a/a1, a/a2, b, c
    for (const char* rel : {"b", "a/a2"}) {
        SCOPED_TRACE(rel);
        std::optional<FolderListing> listing = prefetch.Claim(t.Path(rel));
        ASSERT_TRUE(listing.has_value());
        EXPECT_EQ(SearchListing(std::move(*listing)), SearchFolder(t.Path(rel)));
    }
    prefetch.Release(t.Path("a"));
    EXPECT_FALSE(prefetch.Claim(t.Path("a/a1")).has_value()) << "dropped with a";
    EXPECT_TRUE(prefetch.Claim(t.Path("c")).has_value());
    // Hinted without a position (nothing known above), a folder is read alone.
    prefetch.Hint(Unplaced({t.Path("a")}));
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 6u);
}

// Reading that paused at the bound goes on once the listings held are down to half of it, not at
// the first claim.
TEST(FolderPrefetch, PausedReadingResumesAtHalfTheBound) {
    SmallTree t; // a holds 7 entries with the dots, b and c 5 each
    CAmFolderPrefetch prefetch(12, SIZE_MAX, {});
    prefetch.Hint(Unplaced({t.Path("a"), t.Path("b"), t.Path("c")}));
    prefetch.WaitUntilIdle();
    ASSERT_EQ(prefetch.FoldersRead(), 2u); // a and b: 12 held
    ASSERT_TRUE(prefetch.Claim(t.Path("b")).has_value());
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 2u); // 7 held: still paused
    ASSERT_TRUE(prefetch.Claim(t.Path("a")).has_value());
    prefetch.WaitUntilIdle();
    EXPECT_EQ(prefetch.FoldersRead(), 3u);
    EXPECT_TRUE(prefetch.Claim(t.Path("c")).has_value());
}

// A folder changed between hint and claim: read before the change, its listing is what was there
// (a read taken a little earlier); read after it, the claimed listing fails or ends like a search
// of the folder would then.
TEST(FolderPrefetch, FolderChangedBetweenHintAndClaim) {
    struct Case {
        const char* what;
        bool readFirst;
        size_t folderEntries;
        std::function<void(ScanFixture&)> change;
        int searchError; // of the claimed listing; -1: it lists what was there when read
    } cases[] = {
        {"removed after reading", true, SIZE_MAX,
         [](ScanFixture& fx) { std::filesystem::remove_all(fx.Root() + "/a"); }, -1},
        {"removed before reading", false, SIZE_MAX,
         [](ScanFixture& fx) { std::filesystem::remove_all(fx.Root() + "/a"); }, ENOENT},
        {"replaced by a file", false, SIZE_MAX,
         [](ScanFixture& fx) {
             std::filesystem::remove_all(fx.Root() + "/a");
             fx.File("a", 4);
         },
         ENOTDIR},
        {"removed while cut short", true, 2,
         [](ScanFixture& fx) { std::filesystem::remove_all(fx.Root() + "/a"); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallTree t;
        const Search before = SearchFolder(t.Path("a"));
        CAmFolderPrefetch prefetch(SIZE_MAX, c.folderEntries, {});
        if (!c.readFirst)
            c.change(t.fx);
        prefetch.Hint(Unplaced({t.Path("a")}));
        prefetch.WaitUntilIdle();
        ASSERT_EQ(prefetch.FoldersRead(), 1u);
        if (c.readFirst)
            c.change(t.fx);
        std::optional<FolderListing> listing = prefetch.Claim(t.Path("a"));
        ASSERT_TRUE(listing.has_value());
        const Search claimed = SearchListing(std::move(*listing));
        if (c.searchError >= 0) {
            EXPECT_FALSE(claimed.started);
            EXPECT_EQ(claimed.error, c.searchError);
            EXPECT_EQ(claimed, SearchFolder(t.Path("a")));
        } else if (c.folderEntries == SIZE_MAX) {
            EXPECT_EQ(claimed, before);
        } else {
            // The entries read before the removal; the rest of the removed folder is gone.
            ASSERT_TRUE(claimed.started);
            ASSERT_GE(before.entries.size(), c.folderEntries);
            EXPECT_EQ(std::vector<std::string>(claimed.entries.begin(),
                                               claimed.entries.begin() + static_cast<long>(c.folderEntries)),
                      std::vector<std::string>(before.entries.begin(),
                                               before.entries.begin() + static_cast<long>(c.folderEntries)))
                << Names(claimed);
        }
    }
}

// A stop ends the reading of a big folder at once; its listing, cut short, still searches in full;
// Stop joins the thread.
TEST(FolderPrefetch, StopEndsTheReadingAndTheThread) {
    ScanFixture fx;
    fx.Folder("big");
    for (int i = 0; i < 3000; ++i)
        fx.File("big/f" + std::to_string(i), 0);
    const QString big = fx.RootPath() + QStringLiteral("/big");
    const int threadsBefore = ThreadCount();
    std::atomic<bool> stop{true};
    {
        CAmFolderPrefetch prefetch(SIZE_MAX, SIZE_MAX, [&stop] { return stop.load(); });
        EXPECT_EQ(ThreadCount(), threadsBefore + 1);
        prefetch.Hint(Unplaced({big}));
        prefetch.WaitUntilIdle();
        std::optional<FolderListing> listing = prefetch.Claim(big);
        ASSERT_TRUE(listing.has_value());
        EXPECT_LT(listing->entries.size(), 3002u);
        EXPECT_NE(listing->rest, nullptr);
        EXPECT_EQ(SearchListing(std::move(*listing)), SearchFolder(big));
        prefetch.Hint(Unplaced({fx.RootPath()}));
        prefetch.Stop();
        EXPECT_EQ(ThreadCountSettlingAt(threadsBefore), threadsBefore);
        EXPECT_FALSE(prefetch.Claim(fx.RootPath()).has_value());
        prefetch.Hint(Unplaced({big}));
        EXPECT_FALSE(prefetch.Claim(big).has_value());
    }
    EXPECT_EQ(ThreadCountSettlingAt(threadsBefore), threadsBefore);
}

namespace {

// One walk of a selection into a database of its own, with or without folders read ahead.
struct Walk {
    explicit Walk(FileTime listingTime) { PrepareScanEngine(engine, stop, listingTime); }

    bool Run(bool prefetch, size_t heldEntries = 65536, size_t folderEntries = 16384, bool inStep = false) {
        engine.m_services.m_pDb->PrepareListingStatements();
        CAmDirectoryScan scan(engine.m_settings, engine.m_services, engine.m_counters);
        scan.m_prefetchFolders = prefetch;
        scan.m_prefetchHeldEntries = heldEntries;
        scan.m_prefetchFolderEntries = folderEntries;
        scan.m_prefetchInStep = inStep;
        scan.m_archiveScan = archiveScan;
        const bool complete = scan.ScanSelection();
        prefetched = scan.FoldersPrefetched();
        return complete;
    }

    // Every row of a table, every column but the access date, in insertion order. Access dates are left
    // out: anyone listing the shared temporary folder moves those of the fixture's folders.
    std::vector<std::string> Rows(const char* table) {
        std::vector<std::string> rows;
        StatementPtr s;
        engine.m_services.m_pDb->PrepareStatement(
            s, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s.get()); ++i) {
                if (QString::fromUtf8(sqlite3_column_name(s.get(), i)).contains(QLatin1String("Access")))
                    continue;
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(s.get(), i));
                row += (text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s.get(), i)))
                             : std::string("NULL")) +
                       "|";
            }
            rows.push_back(row);
        }
        return rows;
    }

    CAmEvent stop{true, false};
    CAmListingEngine engine;
    CAmDirectoryScan::ArchiveScan archiveScan;
    uint64_t prefetched = 0;
};

struct WalkCase {
    const char* what;
    std::function<void(ScanFixture&)> build;
    std::function<void(ListingOptions&)> options;
    bool folderOnly = false;
    size_t heldEntries = 65536;
    size_t folderEntries = 16384;
};

std::vector<WalkCase> WalkCases(FileTime now) {
    const auto standard = [now](ScanFixture& fx) { fx.BuildStandardTree(now); };
    const auto none = [](ListingOptions&) {};
    return {
        {"standard tree", standard, none},
        {"links as folders", standard, [](ListingOptions& o) { o.m_bDirLinksAsDirs = 1; }},
        {"awkward names", [](ScanFixture& fx) { MakeFixtureTree(fx.RootPath()); }, none},
        {"deep",
         [](ScanFixture& fx) {
             std::string path;
             for (int level = 0; level < 120; ++level) {
                 if (!path.empty())
                     path += '/';
                 path += "level";
                 path += std::to_string(level);
                 fx.Folder(path);
                 fx.File(path + "/file", static_cast<size_t>(level));
                 if (level % 10 == 0)
                     fx.Folder(path + "/side");
             }
         },
         none},
        {"wide, tight bounds",
         [](ScanFixture& fx) {
             for (int i = 0; i < 300; ++i) {
                 const std::string folder = 'w' + std::to_string(i);
                 fx.Folder(folder);
                 for (int j = 0; j < i % 7; ++j)
                     fx.File(folder + "/f" + std::to_string(j), static_cast<size_t>(j));
                 if (i % 50 == 0)
                     fx.Folder(folder + "/inner");
             }
         },
         none, false, 16, 5},
        {"recursion limit 1", standard,
         [](ListingOptions& o) {
             o.m_bLimitRecursion = 1;
             o.m_nRecursionLevel = 1;
         }},
        {"folder filter", standard,
         [](ListingOptions& o) { o.m_dirFilter.m_strInclude = QStringLiteral("s*"); }},
        {"selected folder only", standard, none, true},
    };
}

} // namespace

// Reading folders ahead changes nothing the walk records: the same rows, in the same order, and the
// same problems, on trees deep and wide, with awkward names, links, loops, filters and limits.
TEST(FolderPrefetch, WalkRecordsTheSameWithAndWithoutReadingAhead) {
    const FileTime now = FileTimeFromUnixSeconds(FileTimeToUnixSeconds(CurrentFileTime()));
    for (const WalkCase& c : WalkCases(now)) {
        SCOPED_TRACE(c.what);
        ScanFixture fx;
        c.build(fx);
        const auto prepare = [&](Walk& w) {
            c.options(w.engine.m_settings.m_options);
            w.engine.m_settings.m_selection.insert(fx.RootPath(), c.folderOnly ? kSelectionFolderOnly
                                                                               : kSelectionWithSubfolders);
        };
        Walk plain(now);
        prepare(plain);
        ASSERT_TRUE(plain.Run(false));
        EXPECT_EQ(plain.prefetched, 0u);
        const std::vector<std::string> folders = plain.Rows("Folders");
        const std::vector<std::string> files = plain.Rows("Files");
        EXPECT_GT(files.size(), 0u);
        // In step, every folder the walk enters below the selected one comes from the thread, unless
        // the bound holds it back.
        const bool unbounded = c.heldEntries >= 65536;
        for (const bool inStep : {false, true}) {
            SCOPED_TRACE(inStep ? "in step" : "free running");
            Walk ahead(now);
            prepare(ahead);
            ASSERT_TRUE(ahead.Run(true, c.heldEntries, c.folderEntries, inStep));
            EXPECT_LE(ahead.prefetched, folders.size() - 1);
            if (inStep && unbounded) {
                EXPECT_EQ(ahead.prefetched, folders.size() - 1);
            }
            if (inStep && !c.folderOnly) {
                EXPECT_GT(ahead.prefetched, 0u);
            }
            EXPECT_EQ(ahead.Rows("Folders"), folders);
            EXPECT_EQ(ahead.Rows("Files"), files);
            EXPECT_EQ(ahead.engine.m_services.m_problems.FirstLines(1000),
                      plain.engine.m_services.m_problems.FirstLines(1000));
            EXPECT_EQ(ahead.engine.m_counters.m_nFilesTotal, plain.engine.m_counters.m_nFilesTotal);
            EXPECT_EQ(ahead.engine.m_counters.m_nFoldersTotal, plain.engine.m_counters.m_nFoldersTotal);
        }
    }
}

// No folder is opened beyond those the walk enters (recursion limit, a folder selected without its
// subfolders, folder filters): every folder of the tree is watched for opens.
TEST(FolderPrefetch, OpensNoFolderTheWalkDoesNotEnter) {
    const FileTime now = FileTimeFromUnixSeconds(FileTimeToUnixSeconds(CurrentFileTime()));
    for (const WalkCase& c : WalkCases(now)) {
        const std::string what = c.what;
        if (what != "recursion limit 1" && what != "folder filter" && what != "selected folder only")
            continue;
        SCOPED_TRACE(what);
        // Many folders beyond the limit, so that any read of them shows.
        ScanFixture fx;
        std::vector<std::string> folders = {"", "/d1", "/d1/d2", "/d1/d2/d3", "/s1", "/s1/s2"};
        for (int i = 0; i < 40; ++i) {
            folders.push_back("/s1/s2/x" + std::to_string(i));
            folders.push_back("/d1/y" + std::to_string(i));
        }
        for (const std::string& folder : folders) {
            if (!folder.empty())
                fx.Folder(folder.substr(1));
            fx.File(folder.substr(folder.empty() ? 0 : 1) + (folder.empty() ? "f" : "/f"), 1);
        }
        const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(notify, 0);
        std::map<int, std::string> watched;
        for (const std::string& rel : folders)
            watched[inotify_add_watch(notify, (fx.Root() + rel).c_str(), IN_OPEN | IN_ONLYDIR)] =
                fx.Root() + rel;
        Walk walk(now);
        c.options(walk.engine.m_settings.m_options);
        walk.engine.m_settings.m_selection.insert(fx.RootPath(), c.folderOnly ? kSelectionFolderOnly
                                                                              : kSelectionWithSubfolders);
        ASSERT_TRUE(walk.Run(true, 65536, 16384, true));
        std::set<std::string> opened;
        alignas(struct inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(notify, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(p);
                if ((event->mask & IN_OPEN) && event->len == 0)
                    opened.insert(watched[event->wd]);
                p += sizeof(struct inotify_event) + event->len;
            }
        }
        close(notify);
        const std::set<std::string> entered = StoredFolderPaths(*walk.engine.m_services.m_pDb);
        EXPECT_TRUE(opened.count(fx.Root()));
        for (const std::string& folder : opened)
            EXPECT_TRUE(entered.count(folder)) << "opened but not entered: " << folder;
        if (what == "recursion limit 1") {
            EXPECT_FALSE(entered.count(fx.Root() + "/d1/d2"));
            EXPECT_TRUE(entered.count(fx.Root() + "/d1"));
        }
    }
}

// A stop in the middle of the walk ends it with the read-ahead thread joined, and nothing hangs.
TEST(FolderPrefetch, StopInTheMiddleOfTheWalk) {
    ScanFixture fx;
    for (int i = 0; i < 200; ++i) {
        const std::string folder = 'f' + std::to_string(i);
        fx.Folder(folder);
        fx.Folder(folder + "/inner");
        for (int j = 0; j < 5; ++j)
            fx.File(folder + "/inner/x" + std::to_string(j), 1);
    }
    fx.File("f7/stop.zip", 10);
    const int threadsBefore = ThreadCount();
    Walk walk(CurrentFileTime());
    walk.engine.m_settings.m_options.m_bArchivesAsDirs = 1;
    walk.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    bool stopped = false;
    walk.archiveScan = [&](CAmDirectoryScan&, const QString& path, int32_t, int) {
        stopped = path.endsWith(QStringLiteral("/stop.zip"));
        walk.stop.Set();
    };
    auto done = std::async(std::launch::async, [&walk] { return walk.Run(true, 64, 16); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "walk hangs";
    EXPECT_FALSE(done.get());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ThreadCountSettlingAt(threadsBefore), threadsBefore);
}

// Overlapping selected paths: a folder met a second time is read again and recorded as without
// reading ahead, whatever the thread read for the first walk.
TEST(FolderPrefetch, OverlappingSelectionsRecordTheSame) {
    const FileTime now = FileTimeFromUnixSeconds(FileTimeToUnixSeconds(CurrentFileTime()));
    ScanFixture fx;
    fx.BuildStandardTree(now);
    const auto prepare = [&fx](Walk& w) {
        w.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
        w.engine.m_settings.m_selection.insert(fx.RootPath() + QStringLiteral("/sub"),
                                               kSelectionWithSubfolders);
        w.engine.m_settings.m_selection.insert(fx.RootPath() + QStringLiteral("/Sub"), kSelectionFolderOnly);
    };
    Walk plain(now);
    prepare(plain);
    ASSERT_TRUE(plain.Run(false));
    for (const bool inStep : {false, true}) {
        SCOPED_TRACE(inStep ? "in step" : "free running");
        Walk ahead(now);
        prepare(ahead);
        ASSERT_TRUE(ahead.Run(true, 65536, 16384, inStep));
        EXPECT_EQ(ahead.Rows("Folders"), plain.Rows("Folders"));
        EXPECT_EQ(ahead.Rows("Files"), plain.Rows("Files"));
        EXPECT_EQ(ahead.engine.m_services.m_problems.FirstLines(1000),
                  plain.engine.m_services.m_problems.FirstLines(1000));
    }
}
