/*
 * Runs the scan phase of a listing engine, ScanSelection, over a fixture tree, followed by the
 * database steps a run applies afterwards. It checks the stored files, folder totals, displayed
 * levels and the engine's counters. ScannedRun builds the engine and its schema once, and Run can
 * be called again on the same database, so a second scan after disk changes shows which rows and
 * properties survive.
 */
#include "tests/engine/db/listing_db_tree_helpers.h"
#include "tests/support/scan_fixture_helpers.h"

#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

namespace {

// An engine with its own database that runs the scan phase of a run over one selected folder.
struct ScannedRun {
    ScannedRun() {
        // The global column table is built only on first use, so constructing several runs does
        // not build it again.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        engine.m_services.m_hStopEvent = &stop;
        FilterOptions& files = engine.m_settings.m_options.m_fileFilter;
        // Every attribute filter is set to TRI_IGNORED, and the folder filter is copied from the
        // file filter. Files such as .hidden/.rc are then neither listed nor dropped because of
        // their attributes.
        files.m_nArchive = files.m_nHidden = files.m_nReadOnly = files.m_nCompressed = files.m_nSystem =
            TRI_IGNORED;
        engine.m_settings.m_options.m_dirFilter = files;
        engine.m_settings.m_options.m_nDirSort =
            engine.m_settings.m_options.m_nFileSort = {COL_NAME, kNotSorted, kNotSorted};
        engine.m_services.m_pDb = std::make_shared<CAmListingDb>();
        // The schema gets the stop event, so its statements can be ended through stop.
        engine.m_services.m_pDb->CreateListingSchema(engine.m_settings.m_options,
                                                     engine.m_services.m_hStopEvent);
    }

    // Prepare, mark stale, scan, delete stale and the post-processing, as a run does.
    bool Run(const QString& folder) {
        CAmListingDb& db = *engine.m_services.m_pDb;
        engine.m_settings.m_selection.clear();
        // Each run replaces the selection with the one folder, including its subfolders.
        engine.m_settings.m_selection.insert(folder, kSelectionWithSubfolders);
        db.PrepareListingStatements();
        db.MarkAllStale();
        const bool complete = ScanSelection(engine.m_settings, engine.m_services, engine.m_counters);
        // Stale rows are deleted whether or not the scan completed. Levels, totals, filters and
        // counters are computed only for a complete scan.
        db.DeleteStale();
        if (complete) {
            db.FixParentIds();
            engine.m_row.m_nDisplayedLevels = static_cast<int32_t>(db.ComputeLevels());
            db.ComputeFolderTotals();
            db.ApplyFolderFilters();
            const CAmListingDb::ListingCounts counts = db.ComputeCounts();
            engine.m_counters.m_nFoldersTotal = counts.folders;
            engine.m_counters.m_nFilesTotal = counts.files;
            engine.m_counters.m_nBytesTotal = counts.bytes;
        }
        return complete;
    }

    CAmEvent stop{true, false};
    CAmListingEngine engine;
};

// Beyond the refresh test's tree, this one adds a hidden folder with a dot file, a folder name
// containing a backslash, and a zero-byte file.
void BuildTree(ScanFixture& f) {
    for (const char* folder : {"music", "music/d2", "music/d10", "empty", ".hidden", "bad\xFF", "deep",
                               "deep/l1", "deep/l1/l2", "back\\slash"})
        f.Folder(folder);
    const std::pair<const char*, size_t> files[] = {
        {"a.txt", 10},
        {"A.txt", 20},
        {"file1", 1},
        {"file01", 2},
        {"music/d2/x.mp3", 1000},
        {"music/d2/y.mp3", 3000},
        {"music/d10/z.mp3", 500},
        {".hidden/.rc", 7},
        {"bad\xFF/g\xFE", 3},
        {"deep/l1/l2/h", 11},
        {"deep/l1/k", 65536},
        {"back\\slash/n", 0},
    };
    for (const auto& [rel, size] : files)
        f.File(rel, size);
}

} // namespace

// The scan writes the tree; the SQL post-processing then gives every folder the totals that find
// and du give, and the engine's counts match find's.
TEST(ListingDbScanned, TotalsOfAScannedTreeMatchFindAndDu) {
    ScanFixture f;
    BuildTree(f);
    ScannedRun run;
    ASSERT_TRUE(run.Run(f.RootPath()));
    CAmListingDb& db = *run.engine.m_services.m_pDb;
    EXPECT_EQ(StoredFiles(db, f.Root()), FilesOnDisk(f.Root()));
    ExpectTotalsMatchFind(db, f.Root());
    // The levels are the root, deep, deep/l1 and deep/l1/l2.
    EXPECT_EQ(run.engine.m_row.m_nDisplayedLevels, 4);
    EXPECT_EQ(run.engine.m_counters.m_nFilesTotal, FilesOnDisk(f.Root()).size());
    // The root plus the ten created folders, all listed because no filter is set.
    EXPECT_EQ(run.engine.m_counters.m_nFoldersTotal, 11u);
    EXPECT_EQ(run.engine.m_counters.m_nBytesTotal, 10u + 20 + 1 + 2 + 1000 + 3000 + 500 + 7 + 3 + 11 + 65536);
}

// A second run after files were added, removed and changed keeps exactly the files on disk, keeps
// the rows (and stored properties) of unchanged files and drops those of removed ones.
TEST(ListingDbScanned, ASecondScanKeepsExactlyWhatIsOnDisk) {
    ScanFixture f;
    BuildTree(f);
    ScannedRun run;
    ASSERT_TRUE(run.Run(f.RootPath()));
    CAmListingDb& db = *run.engine.m_services.m_pDb;
    const QString root = f.RootPath();
    const int64_t kept = WriteProperties(db, root, QStringLiteral("a.txt"), 111);
    WriteProperties(db, root + QStringLiteral("/music/d10"), QStringLiteral("z.mp3"), 222);
    WriteProperties(db, root, QStringLiteral("file1"), 333);

    namespace fs = std::filesystem;
    fs::remove_all(f.Root() + "/music/d10");
    fs::remove(f.Root() + "/file1");
    fs::resize_file(f.Root() + "/A.txt", 99);
    f.File("new.txt", 5);
    f.Folder("music/d3");
    f.File("music/d3/w.mp3", 64);

    ASSERT_TRUE(run.Run(root));
    EXPECT_EQ(StoredFiles(db, f.Root()), FilesOnDisk(f.Root()));
    ExpectTotalsMatchFind(db, f.Root());
    EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT Id FROM Files WHERE Name='a.txt';")), kept);
    // Only a.txt's property survives: file1 and z.mp3 were removed, along with their rows.
    EXPECT_EQ(
        QueryColumn(db, QStringLiteral("SELECT Files.Name||':'||MulLength FROM FileProperties,Files WHERE "
                                       "Files.Id=FileProperties.Id;")),
        QStringList({"a.txt:111"}));
    EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT count(*) FROM FileProperties WHERE Id NOT IN "
                                             "(SELECT Id FROM Files);")),
              0);
    EXPECT_EQ(QueryColumn(db, QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
}
