/*
 * Tests the refresh of the listing database against fixture trees on disk, through the harness's
 * RunRefresh or by replaying its steps by hand. It compares the stored files and totals with the
 * files on disk. A second run after disk changes must keep the rows and properties of unchanged
 * files. Display-folder grouping, folder filters, level numbering, counts, and 64-bit length and
 * size totals are checked case by case. The hand-replayed runs show what each step leaves behind,
 * including which indexes exist. Most tests end with SQLite's integrity check.
 */
#include "tests/engine/db/listing_db_tree_helpers.h"
#include "tests/support/scan_fixture_helpers.h"

#include "engine/db/FileInfo.h"
#include "engine/db/RecordStorage.h"
#include "engine/db/SqlValues.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

// The tree mixes a case-only pair (a.txt and A.txt) and names a number-aware order would equate
// (file1 and file01, d2 and d10). It also holds an empty folder, a folder whose only content is a
// subfolder, names with non-UTF-8 bytes, and a chain four folders deep.
void BuildTree(ScanFixture& f) {
    for (const char* folder : {"music", "music/d2", "music/d10", "empty", "parent", "parent/sub", "bad\xFF",
                               "deep", "deep/l1", "deep/l1/l2", "deep/l1/l2/l3"})
        f.Folder(folder);
    const std::pair<const char*, size_t> files[] = {
        {"a.txt", 10},
        {"A.txt", 20},
        {"file1", 1},
        {"file01", 2},
        {"music/d2/x.mp3", 1000},
        {"music/d2/y.mp3", 3000},
        {"music/d10/z.mp3", 500},
        {"parent/sub/f", 7},
        {"bad\xFF/g\xFE", 3},
        {"deep/l1/l2/l3/h", 11},
        {"deep/l1/k", 4096},
    };
    for (const auto& [rel, size] : files)
        f.File(rel, size);
}

} // namespace

TEST(ListingDbRefresh, TotalsAndLevelsAgreeWithFindAndDu) {
    ScanFixture f;
    BuildTree(f);
    ListingDbHarness h;
    // The returned count is the number of levels: the root at 0 down to deep/l1/l2/l3 at 4.
    EXPECT_EQ(RunRefresh(h, f.Root()), 5u); // root, deep, l1, l2, l3
    EXPECT_EQ(StoredFiles(h.db, f.Root()), FilesOnDisk(f.Root()));
    ExpectTotalsMatchFind(h.db, f.Root());
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
}

TEST(ListingDbRefresh, ASecondRunKeepsExactlyWhatIsOnDisk) {
    ScanFixture f;
    BuildTree(f);
    // Names that only their bytes that are not UTF-8 tell apart (the last a real U+FFFD).
    const char* const alike[] = {"n\xFF", "n\xFE", "n\xEF\xBF\xBD"};
    for (const char* name : alike)
        f.File(name, 1);
    ListingDbHarness h;
    RunRefresh(h, f.Root());
    const QString root = f.RootPath();
    // WriteProperties stores the given number as the file's MulLength and returns the file's row
    // id. The id of a.txt is kept to show that the second run updates that row rather than
    // inserting a new one.
    const int64_t aTxt = WriteProperties(h.db, root, QStringLiteral("a.txt"), 111);
    WriteProperties(h.db, root, QStringLiteral("A.txt"), 222);
    WriteProperties(h.db, root + QStringLiteral("/music/d10"), QStringLiteral("z.mp3"), 333);
    WriteProperties(h.db, root, QStringLiteral("file1"), 444);
    // kept lists only the properties that must survive: a.txt and the three look-alike names.
    // A.txt will change size, z.mp3 and file1 will be deleted, and those four writes make the
    // count of seven asserted below.
    QStringList kept = {QStringLiteral("a.txt:111")};
    for (int i = 0; i < 3; ++i) {
        WriteProperties(h.db, root, DecodeFileName(alike[i]), 555 + i);
        kept << DecodeFileName(alike[i]) + u':' + QString::number(555 + i);
    }
    kept.sort();
    ASSERT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM FileProperties;")), 7);

    namespace fs = std::filesystem;
    // The disk changes cover a removed folder, a removed file, a resized file, a new file and a
    // new folder with a file.
    fs::remove_all(f.Root() + "/music/d10");
    fs::remove(f.Root() + "/file1");
    fs::resize_file(f.Root() + "/A.txt", 99);
    f.File("new.txt", 5);
    f.Folder("music/d3");
    f.File("music/d3/w.mp3", 64);

    RunRefresh(h, f.Root());
    EXPECT_EQ(StoredFiles(h.db, f.Root()), FilesOnDisk(f.Root()));
    ExpectTotalsMatchFind(h.db, f.Root());
    // Unchanged files keep their rows and stored properties (each of the look-alike names its own); a
    // changed file keeps its row but loses its stored properties (they are read again); removed ones lose
    // both.
    QStringList stored = h.Column(QStringLiteral(
        "SELECT Files.Name||':'||MulLength FROM FileProperties,Files WHERE Files.Id=FileProperties.Id;"));
    stored.sort();
    EXPECT_EQ(stored, kept);
    // An unchanged Id means the file's row was kept, not deleted and reinserted.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT Id FROM Files WHERE Name='a.txt';")), aTxt);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT Size FROM Files WHERE Name='A.txt';")), 99);
    // Property rows must not outlive their file rows.
    EXPECT_EQ(h.Scalar(QStringLiteral(
                  "SELECT count(*) FROM FileProperties WHERE Id NOT IN (SELECT Id FROM Files);")),
              0);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
}

TEST(ListingDbRefresh, StaleRowsAreNotListedUntilWrittenAgain) {
    ScanFixture f;
    BuildTree(f);
    ListingDbHarness h;
    RunRefresh(h, f.Root());
    const QString music = f.RootPath() + QStringLiteral("/music");
    EXPECT_TRUE(h.db.IsFolderListed(music));
    // After MarkAllStale, a folder row counts as unlisted until the scan writes it again, and an
    // unknown path is never listed.
    h.db.MarkAllStale();
    EXPECT_FALSE(h.db.IsFolderListed(music));
    EXPECT_FALSE(h.db.IsFolderListed(QStringLiteral("/no/such/folder")));
    WriteTreeRows(h, f.Root());
    EXPECT_TRUE(h.db.IsFolderListed(music));
}

// groupOn and group feed m_bGroupDirs and m_nGroupDirsLevel. In displayedUnder, "" is the root and
// the root itself maps to "-".
struct GroupCase {
    const char* name;
    int groupOn;
    int group;
    // Entry (relative path) -> relative path of the folder it is listed under ("-" for none).
    std::map<std::string, std::string> displayedUnder;
};

TEST(ListingDbRefresh, LevelsAndGroupingChooseTheDisplayFolder) {
    ScanFixture f;
    for (const char* folder : {"a", "a/b", "a/b/c"})
        f.Folder(folder);
    for (const char* file : {"f0", "a/f1", "a/b/f2", "a/b/c/f3"})
        f.File(file, 1);
    // Without grouping, each entry is displayed under its parent. Grouping at level 0 puts
    // everything under the root. Grouping at level 1 folds everything below a into a, so a/b/c/f3
    // is displayed under a.
    const GroupCase cases[] = {
        {"no grouping",
         0,
         0,
         {{"", "-"},
          {"a", ""},
          {"a/b", "a"},
          {"a/b/c", "a/b"},
          {"f0", ""},
          {"a/f1", "a"},
          {"a/b/f2", "a/b"},
          {"a/b/c/f3", "a/b/c"}}},
        {"group at 0",
         1,
         0,
         {{"", "-"},
          {"a", ""},
          {"a/b", ""},
          {"a/b/c", ""},
          {"f0", ""},
          {"a/f1", ""},
          {"a/b/f2", ""},
          {"a/b/c/f3", ""}}},
        {"group at 1",
         1,
         1,
         {{"", "-"},
          {"a", ""},
          {"a/b", "a"},
          {"a/b/c", "a"},
          {"f0", ""},
          {"a/f1", "a"},
          {"a/b/f2", "a"},
          {"a/b/c/f3", "a"}}},
    };
    for (const GroupCase& c : cases) {
        ListingDbHarness h;
        h.options.m_bGroupDirs = c.groupOn;
        h.options.m_nGroupDirsLevel = c.group;
        // The root, a, a/b and a/b/c give 4 levels whatever the grouping.
        EXPECT_EQ(RunRefresh(h, f.Root()), 4u) << c.name;
        // Same as Rel in the other test, except that the root maps to "" so it matches the keys in
        // displayedUnder.
        const auto rel = [&](const QString& path) {
            const std::string bytes = EncodeFileName(path);
            return bytes == f.Root() ? std::string() : bytes.substr(f.Root().size() + 1);
        };
        std::map<std::string, std::string> actual;
        // The first half gives each folder's path and its display folder's path, with "-" when
        // DisplayFolderId is NULL. The second half joins each file to its own folder, for the full
        // path, and to its display folder. Each row reads "path|display path".
        for (const QString& row :
             h.Column(QStringLiteral("SELECT F.Path||'|'||COALESCE((SELECT Path FROM Folders D WHERE "
                                     "D.Id=F.DisplayFolderId),'-') "
                                     "FROM Folders F UNION ALL SELECT P.Path||'/'||Files.Name||'|'||D.Path "
                                     "FROM Files,Folders P,Folders D "
                                     "WHERE P.Id=Files.FolderId AND D.Id=Files.DisplayFolderId;"))) {
            // section(u'|', 1) takes everything after the first bar, which is safe because none of
            // these paths contains a bar.
            const QString under = row.section(u'|', 1);
            actual[rel(row.section(u'|', 0, 0))] = under == QLatin1String("-") ? "-" : rel(under);
        }
        EXPECT_EQ(actual, c.displayedUnder) << c.name;
    }
}

// The output's entries of a folder are the files displayed under it, also when runs over the same
// database switch grouping on and off (the display-folder index is built only for grouping).
TEST(ListingDbRefresh, FolderEntriesAreTheFilesDisplayedUnderTheFolder) {
    ScanFixture f;
    for (const char* folder : {"a", "a/b", "a/b/c"})
        f.Folder(folder);
    for (const char* file : {"f0", "a/f1", "a/b/f2", "a/b/c/f3"})
        f.File(file, 1);
    // All four runs share one harness, so each run starts from the previous run's rows and
    // indexes. Grouping is switched on, off and on again at a different level.
    const struct {
        int groupOn;
        int group;
        std::map<std::string, std::set<std::string>> filesUnder; // folder -> names listed under it
    } runs[] = {
        {0, 0, {{"", {"f0"}}, {"a", {"f1"}}, {"a/b", {"f2"}}, {"a/b/c", {"f3"}}}},
        {1, 1, {{"", {"f0"}}, {"a", {"f1", "f2", "f3"}}, {"a/b", {}}, {"a/b/c", {}}}},
        {0, 0, {{"", {"f0"}}, {"a", {"f1"}}, {"a/b", {"f2"}}, {"a/b/c", {"f3"}}}},
        {1, 0, {{"", {"f0", "f1", "f2", "f3"}}, {"a", {}}, {"a/b", {}}, {"a/b/c", {}}}},
    };
    ListingDbHarness h;
    for (const auto& run : runs) {
        // The trace label is groupOn * 10 + group, for example 11 for grouping at level 1 and 0
        // for no grouping.
        SCOPED_TRACE(run.groupOn * 10 + run.group);
        h.options.m_bGroupDirs = run.groupOn;
        h.options.m_nGroupDirsLevel = run.group;
        h.Prepare();
        h.db.MarkAllStale();
        // Foreign-key checks stay off while rows are written with indexes deferred. Indexes are
        // rebuilt and checks switched back on before stale rows are deleted. Parent ids and levels
        // come last because the entries query below depends on what they set.
        h.db.SetForeignKeyChecks(false);
        h.db.DeferIndexes();
        WriteTreeRows(h, f.Root());
        h.db.BuildDeferredIndexes();
        h.db.SetForeignKeyChecks(true);
        h.db.DeleteStale();
        h.db.FixParentIds();
        h.db.ComputeLevels();
        sqlite3_stmt* entries = h.db.Statement(STMT_FOLDER_ENTRIES);
        for (const auto& [rel, expected] : run.filesUnder) {
            const std::string path = rel.empty() ? f.Root() : f.Root() + "/" + rel;
            // The statement is reset only after the stepping loop ends, so the next folder's bind
            // finds it ready.
            ASSERT_EQ(BindInt64(entries, 1, FolderIdOf(h, DecodeFileName(path))), SQLITE_OK);
            std::set<std::string> names;
            while (sqlite3_step(entries) == SQLITE_ROW) {
                CFileInfo entry(&h.db, false);
                ReadFileRow(entry, entries, true, &h.db.OutputColumns());
                // Folder entries are skipped, and names are encoded back to bytes so they compare
                // with the fixture's names.
                if (!entry.m_bIsFolder)
                    names.insert(EncodeFileName(entry.m_strName));
            }
            sqlite3_reset(entries);
            EXPECT_EQ(names, expected) << rel;
        }
        EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
    }
}

TEST(ListingDbRefresh, LevelNumberingStopsWhenAsked) {
    ScanFixture f;
    f.Folder("a");
    f.Folder("a/b");
    ListingDbHarness h;
    // Before any preparation or rows, ComputeLevels returns 0.
    EXPECT_EQ(h.db.ComputeLevels(), 0u); // no folders at all
    h.Prepare();
    WriteTreeRows(h, f.Root());
    h.db.FixParentIds();
    // With the stop set, ComputeLevels returns 0 and leaves every Level at 0. After the reset it
    // numbers the root, a and a/b, which gives 3.
    h.stop.Set();
    EXPECT_EQ(h.db.ComputeLevels(), 0u);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders WHERE Level>0;")), 0);
    h.stop.Reset();
    EXPECT_EQ(h.db.ComputeLevels(), 3u);
}

struct FilterCase {
    const char* name;
    // Each case's function changes the harness options before the refresh.
    void (*set)(ListingOptions&);
    std::set<std::string> listed; // relative folder paths
};

TEST(ListingDbRefresh, FolderFiltersHideExactlyTheRightFolders) {
    // root: no own files; kb: exactly 1024 bytes in 2 files; kb1: 1025 bytes in 1 file;
    // nest: no own files, nest/in: 1 file; none: no files at all.
    ScanFixture f;
    for (const char* folder : {"kb", "kb1", "nest", "nest/in", "none"})
        f.Folder(folder);
    f.File("kb/a", 1000);
    f.File("kb/b", 24);
    f.File("kb1/c", 1025);
    f.File("nest/in/d", 5);
    const std::set<std::string> all = {"", "kb", "kb1", "nest", "nest/in", "none"};
    // Worked cases: kb holds exactly 1024 bytes in 2 files, so it fails "count less than 2" and
    // "size more than 1 KB", and it is not under "total size less than 1 KB". kb1's 1025 bytes
    // pass the 1024-byte threshold. The root and nest have no files of their own but do have files
    // below them, so only total counts keep them. "Hide empty" drops only "none". Hiding empty
    // parents also drops the root and nest, since they hold nothing but subfolders.
    const FilterCase cases[] = {
        {"no filter", [](ListingOptions&) {}, all},
        {"count more than 0",
         [](ListingOptions& o) {
             o.m_dirFilter.m_bCountMore = 1;
             o.m_dirFilter.m_nCountMore = 0;
         },
         {"kb", "kb1", "nest/in"}},
        {"total count more than 0",
         [](ListingOptions& o) {
             o.m_dirFilter.m_bCountMore = 1;
             o.m_dirFilter.m_bTotalCount = 1;
         },
         {"", "kb", "kb1", "nest", "nest/in"}},
        {"count less than 2 (exclusive)",
         [](ListingOptions& o) {
             o.m_dirFilter.m_bCountLess = 1;
             o.m_dirFilter.m_nCountLess = 2;
         },
         {"", "kb1", "nest", "nest/in", "none"}},
        {"size more than 1 KB",
         [](ListingOptions& o) {
             o.m_dirFilter.m_bSizeMore = 1;
             o.m_dirFilter.m_nSizeMore = 1;
             o.m_dirFilter.m_nSizeUnit = 1;
         },
         {"kb1"}},
        {"total size less than 1 KB",
         [](ListingOptions& o) {
             o.m_dirFilter.m_bSizeLess = 1;
             o.m_dirFilter.m_nSizeLess = 1;
             o.m_dirFilter.m_nSizeUnit = 1;
             o.m_dirFilter.m_bTotalSize = 1;
         },
         {"nest", "nest/in", "none"}},
        {"hide empty",
         [](ListingOptions& o) { o.m_bHideEmptyDirs = 1; },
         {"", "kb", "kb1", "nest", "nest/in"}},
        {"hide empty parents",
         [](ListingOptions& o) {
             o.m_bHideEmptyDirs = 1;
             o.m_bHideEmptyParentDirs = 1;
         },
         {"kb", "kb1", "nest/in"}},
        {"display level 0",
         [](ListingOptions& o) {
             o.m_bLimitDisplayLevel = 1;
             o.m_nDisplayLevel = 0;
         },
         {""}},
    };
    for (const FilterCase& c : cases) {
        ListingDbHarness h;
        c.set(h.options);
        RunRefresh(h, f.Root());
        std::set<std::string> listed;
        for (const QString& path :
             h.Column(QStringLiteral("SELECT Path FROM Folders WHERE MatchesFilter=1;"))) {
            const std::string bytes = EncodeFileName(path);
            listed.insert(bytes == f.Root() ? std::string() : bytes.substr(f.Root().size() + 1));
        }
        EXPECT_EQ(listed, c.listed) << c.name;
        // The counts describe what is listed.
        const CAmListingDb::ListingCounts counts = h.db.ComputeCounts();
        EXPECT_EQ(counts.folders, c.listed.size()) << c.name;
        EXPECT_EQ(counts.bytes, static_cast<uint64_t>(h.Scalar(QStringLiteral(
                                    "SELECT COALESCE(sum(Size),0) FROM Folders WHERE MatchesFilter=1;"))))
            << c.name;
    }
}

TEST(ListingDbRefresh, CountsAndSubfolderCounts) {
    ScanFixture f;
    BuildTree(f);
    ListingDbHarness h;
    // With empty parents hidden, music, deep, parent, empty and deep/l1/l2 disappear. Every file
    // lies in a listed folder, so all 11 are counted.
    h.options.m_bHideEmptyDirs = 1;
    h.options.m_bHideEmptyParentDirs = 1;
    RunRefresh(h, f.Root());
    const CAmListingDb::ListingCounts counts = h.db.ComputeCounts();
    // Listed: root (4 files), music/d2, music/d10, parent/sub, bad\xFF, deep/l1, deep/l1/l2/l3.
    EXPECT_EQ(counts.folders, 7u);
    EXPECT_EQ(counts.files, 11u);
    EXPECT_EQ(counts.bytes, 10u + 20 + 1 + 2 + 1000 + 3000 + 500 + 7 + 3 + 11 + 4096);
    // DirCount: listed folders listed directly under the folder (music itself is hidden).
    // Under the root only bad\xFF is listed: music, parent and deep have no files of their own.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT DirCount FROM Folders WHERE FolderId IS NULL;")), 1);
    // music is hidden itself, but d2 and d10 are listed directly under it, which gives 2.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT DirCount FROM Folders WHERE Path LIKE '%/music';")), 2);
}

// Media lengths are summed in 64 bits: three files of 4 000 000 000 ms pass 2^32 ms.
TEST(ListingDbRefresh, LengthTotalsDoNotWrapAt32Bits) {
    ScanFixture f;
    f.Folder("m");
    f.Folder("m/cd1");
    f.File("m/cd1/t1", 1);
    f.File("m/cd1/t2", 1);
    f.File("m/t3", 1);
    // With m_bDirLengths off, no folder length is totalled and everything stays 0. With it on, 3 ×
    // 4000000000 = 12000000000 passes 2^32 = 4294967296.
    for (int on : {1, 0}) {
        ListingDbHarness h;
        h.options.m_bDirLengths = on;
        RunRefresh(h, f.Root());
        const QString m = f.RootPath() + QStringLiteral("/m");
        WriteProperties(h.db, m + QStringLiteral("/cd1"), QStringLiteral("t1"), 4000000000LL);
        WriteProperties(h.db, m + QStringLiteral("/cd1"), QStringLiteral("t2"), 4000000000LL);
        WriteProperties(h.db, m, QStringLiteral("t3"), 4000000000LL);
        h.db.ComputeLengthTotals();
        const QString select = QStringLiteral("SELECT %1 FROM Folders WHERE Path='%2';");
        EXPECT_EQ(h.Scalar(select.arg(QStringLiteral("MulLength"), m + QStringLiteral("/cd1"))),
                  on ? 8000000000LL : 0);
        EXPECT_EQ(h.Scalar(select.arg(QStringLiteral("MulLength"), m)), on ? 4000000000LL : 0);
        EXPECT_EQ(h.Scalar(select.arg(QStringLiteral("TotalLength"), m)), on ? 12000000000LL : 0);
        EXPECT_EQ(h.Scalar(select.arg(QStringLiteral("TotalLength"), f.RootPath())), on ? 12000000000LL : 0);
    }
}

// Sizes up to INT64_MAX (what an archive entry may declare) hold the totals at INT64_MAX instead of
// failing the sum and leaving every count at 0.
TEST(ListingDbRefresh, HugeSizesSaturateTheTotals) {
    ScanFixture f;
    f.Folder("z");
    f.File("z/max1", 1);
    f.File("z/max2", 1);
    f.File("z/small", 5);
    f.File("top", 7);
    ListingDbHarness h;
    RunRefresh(h, f.Root());
    ASSERT_EQ(
        h.db.ExecSql(QStringLiteral("UPDATE Files SET Size=9223372036854775807 WHERE Name LIKE 'max%';")),
        SQLITE_DONE);
    // The scan sums a folder's own size the same way, held at INT64_MAX.
    ASSERT_EQ(h.db.ExecSql(QStringLiteral("UPDATE Folders SET Size=9223372036854775807 WHERE Path='%1';")
                               .arg(f.RootPath() + QStringLiteral("/z"))),
              SQLITE_DONE);
    // ComputeCounts reads the MatchesFilter flags, so the totals and the filters are recomputed
    // first.
    h.db.ComputeFolderTotals();
    h.db.ApplyFolderFilters();
    const CAmListingDb::ListingCounts counts = h.db.ComputeCounts();
    EXPECT_EQ(counts.files, 4u);
    EXPECT_EQ(counts.bytes, uint64_t(INT64_MAX));
    const QString select = QStringLiteral("SELECT TotalSize FROM Folders WHERE Path='%1';");
    EXPECT_EQ(h.Scalar(select.arg(f.RootPath() + QStringLiteral("/z"))), INT64_MAX);
    EXPECT_EQ(h.Scalar(select.arg(f.RootPath())), INT64_MAX);
}

// The scan of a run that started without file rows writes its rows without the indexes it never reads;
// each comes back once its column is set, also in a later run after one that stopped before that.
TEST(ListingDbRefresh, IndexesLeftOutOfAFreshScanComeBackOnceTheirColumnsAreSet) {
    ScanFixture f;
    BuildTree(f);
    ListingDbHarness h;
    const QString indexes = QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%' ORDER BY name;");
    // The lambda replays a refresh's scan with deferred indexes but stops before FixParentIds and
    // ComputeLevels.
    const auto scan = [&h, &f] {
        h.Prepare();
        h.db.MarkAllStale();
        h.db.DeferIndexes();
        WriteTreeRows(h, f.Root());
        h.db.BuildDeferredIndexes();
        h.db.DeleteStale();
    };
    scan();
    // The index of the folders' paths is never left out: the scan finds folders through it.
    EXPECT_EQ(h.Column(indexes), QStringList({"FOLDERPATH"})); // the run stops here
    // A second scan over existing rows rebuilds no index that is missing.
    scan();                                                    // a refresh keeps what there is
    EXPECT_EQ(h.Column(indexes), QStringList({"FOLDERPATH"}));
    h.db.FixParentIds();
    // FixParentIds brings back PARID, and ComputeLevels brings back DISPARID and returns
    // BuildTree's 5 levels.
    EXPECT_EQ(h.Column(indexes), QStringList({"FOLDERPATH", "PARID"}));
    EXPECT_EQ(h.db.ComputeLevels(), 5u);
    EXPECT_EQ(h.Column(indexes), QStringList({"DISPARID", "FOLDERPATH", "PARID"}));
    // Only the root is left without a parent folder.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders WHERE FolderId ISNULL;")), 1);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
}
