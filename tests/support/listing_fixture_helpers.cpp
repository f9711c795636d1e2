/*
 * Builds a listing database for the tests the way a scan and a run would fill it, then writes it
 * through the real output phase. Fill takes the folders and files as given with fixed times, and
 * FillFromDisk walks the disk below the root; both hand their folders, in listing order, to Store.
 * Store creates the schema, stores each folder and its files, records folder identities, runs the
 * database's post-processing and sets the engine's counters and summary. Write must come after a
 * fill: it runs one or two output passes and returns the written text.
 */
#include "tests/support/listing_fixture.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/rows/CellFormatting.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/RowBuilder.h"
#include "listing/OutputFactory.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

// A fixed listing time, so that nothing written depends on the clock of the machine running the
// test.
ListingFixture::ListingFixture(const QString& root) : m_root(root) {
    engine = MakePlainListingEngine();
    engine->m_counters.m_ftListingTime = FileTimeFromUnixSeconds(1700000000);
}

// The global column table is initialized only on the first call; later engines reuse it.
std::unique_ptr<CTestEngine> MakePlainListingEngine() {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    // tzset makes the C library read TZ again, so times are formatted as UTC even if the zone was
    // read earlier in the process.
    setenv("TZ", "UTC", 1);
    tzset();
    auto engine = std::make_unique<CTestEngine>();
    engine->m_services.m_pDb = std::make_shared<CAmListingDb>();
    ListingOptions& o = engine->m_settings.m_options;
    o.m_columnOn[COL_NAME] = 1;
    o.m_bDirectoryRows = 1;
    o.m_bFileRows = 1;
    o.m_strDatePattern = DatePatternForFormat(0);
    o.m_strTimePattern = TimePatternForFormat(0, QLatin1Char('.'));
    o.m_nTimeWidth = TimeWidthForFormat(0);
    o.m_strCsvSeparator = QStringLiteral(",");
    o.m_nEncoding = 1;
    // Only the first of the three sort keys is used, by name, for files and folders alike.
    for (size_t k = 0; k < 3; ++k) {
        o.m_nFileSort[k] = k == 0 ? COL_NAME : kNotSorted;
        o.m_nDirSort[k] = k == 0 ? COL_NAME : kNotSorted;
    }
    // What the column-order page sets: catalog order and alignment.
    for (int id = 0; id < COLUMN_COUNT; ++id)
        engine->m_settings.m_options.m_columnAlign[static_cast<size_t>(id)] = Globals().Column(id).m_nAlign;
    return engine;
}

void UseReviewedTreeOptions(ListingOptions& o) {
    o.m_bDrawDirsTree = 1;
    o.m_bAutoColumnWidths = 1;
    o.m_bColumnNamesInHeader = 1;
    o.m_bDisplaySummary = 1;
    o.m_nSummaryPosition = 1;
    o.m_bFileCountInDirRow = 1;
    o.m_columnOn[COL_EXTENSION] = 1;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
    o.m_nSizeDisplay = SizeDynamic;
    o.m_nSizePrecision = 1;
    o.m_nPathDisplay = 4;
}

// The spec's order is kept, so the specs must already be in listing order, each folder followed by
// its subfolders.
void ListingFixture::Fill(const std::vector<FolderSpec>& specs) {
    std::vector<Folder> folders;
    for (const FolderSpec& recipe : specs) {
        Folder folder;
        // The spec's path is appended to the root with no separator added, so "" gives the root
        // itself.
        folder.path = m_root + DecodeFileName(recipe.path);
        folder.time = FileTimeFromUnixSeconds(1704067199);
        for (const auto& [name, size] : recipe.files) {
            folder.files.emplace_back(DecodeFileName(name), size);
            folder.times.push_back(FileTimeFromUnixSeconds(1709287205));
        }
        folders.push_back(folder);
    }
    Store(folders);
}

void ListingFixture::FillFromDisk() {
    std::vector<Folder> folders;
    // A stack kept at the front: a folder's subfolders go in front of the rest, so the walk is
    // depth-first pre-order; for root holding a and b, and a holding c, the order is root, a, a/c,
    // b.
    std::vector<QString> pending{m_root};
    while (!pending.empty()) {
        Folder folder;
        folder.path = pending.front();
        pending.erase(pending.begin());
        const std::string bytes = EncodeFileName(folder.path);
        struct stat st {};
        // An ASSERT in a void function only returns from it, so a failed walk never reaches Store.
        ASSERT_EQ(lstat(bytes.c_str(), &st), 0);
        folder.time = FileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        DIR* dir = opendir(bytes.c_str());
        ASSERT_NE(dir, nullptr);
        std::vector<QString> names;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(DecodeFileName(name));
        }
        closedir(dir);
        // Sorted as QString (UTF-16 code units), not by name bytes.
        std::sort(names.begin(), names.end());
        std::vector<QString> subfolders;
        for (const QString& name : names) {
            const QString path = JoinPath(folder.path, name);
            // lstat does not follow links, so a link to a folder is stored as a file and never
            // walked.
            ASSERT_EQ(lstat(EncodeFileName(path).c_str(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                subfolders.push_back(path);
            } else {
                folder.files.emplace_back(name, static_cast<int64_t>(st.st_size));
                folder.times.push_back(FileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
            }
        }
        // Inserted as a block, the sorted subfolders keep their order on top of the stack.
        pending.insert(pending.begin(), subfolders.begin(), subfolders.end());
        folders.push_back(folder);
    }
    Store(folders);
}

void ListingFixture::Store(const std::vector<Folder>& folders) {
    CAmListingDb& db = *engine->m_services.m_pDb;
    // The schema and statements must exist before the first folder is loaded; marking all stale
    // lets DeleteStale drop any row not stored again below.
    db.CreateListingSchema(engine->m_settings.m_options, engine->m_services.m_hStopEvent);
    db.PrepareListingStatements();
    db.MarkAllStale();
    uint64_t files = 0;
    uint64_t bytes = 0;
    // A root whose parent path has one character or none gives 0: for /tmp/x the parent /tmp gives
    // 4.
    const int32_t topLength = static_cast<int32_t>(ParentPath(m_root).size());
    for (const Folder& recipe : folders) {
        CDirInfo folder = CDirInfo::LoadByPath(recipe.path, &db);
        folder.m_nTopDirLength = topLength > 1 ? topLength : 0;
        folder.m_ftLastWriteDate = recipe.time;
        folder.m_strAttributes = QStringLiteral("-----");
        // What the scan counts for each folder: its own files and their sizes.
        folder.m_nFileCount = static_cast<int32_t>(recipe.files.size());
        for (const auto& file : recipe.files)
            folder.m_nSize += file.second;
        ASSERT_TRUE(folder.Store());
        // What the scan keeps of a folder on disk, for the listing written into it.
        struct stat st {};
        // stat follows links and is asked only of paths that are folders on disk, so folders from
        // Fill that do not exist get no identity.
        if (stat(EncodeFileName(recipe.path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            engine->m_services.m_folderIdentities.Record(folder.m_nId, st.st_dev, st.st_ino);
        for (size_t i = 0; i < recipe.files.size(); ++i) {
            CFileInfo file(recipe.files[i].first, folder.m_nId, &db);
            file.m_nSize = recipe.files[i].second;
            file.m_ftLastWriteDate = recipe.times[i];
            file.m_strAttributes = QStringLiteral("-a---");
            ASSERT_TRUE(file.Store());
            ++files;
            bytes += static_cast<uint64_t>(recipe.files[i].second);
        }
    }
    // Post-processing in the run's order: stale rows go, parent ids are linked, then levels,
    // totals, filters and counts, each using what the one before set.
    db.DeleteStale();
    db.FixParentIds();
    engine->m_row.m_nDisplayedLevels = static_cast<int32_t>(db.ComputeLevels());
    db.ComputeFolderTotals();
    db.ApplyFolderFilters();
    db.ComputeCounts();
    // Totals over every stored folder, the root included, and all their files.
    engine->m_counters.m_nFilesTotal = static_cast<uint32_t>(files);
    engine->m_counters.m_nFoldersTotal = static_cast<uint32_t>(folders.size());
    engine->m_counters.m_nBytesTotal = bytes;
    BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems,
                 folders.size(), files, bytes);
}

// With auto widths, pass 0 only measures and pass 1 writes; without them only pass 1 runs. Each
// pass sets up the column cells again and recreates the file, so it holds only the last pass.
QString ListingFixture::Write(const QString& path) {
    const bool autoWidths = engine->m_settings.m_options.m_bAutoColumnWidths != 0;
    for (int pass = autoWidths ? 0 : 1; pass < 2; ++pass) {
        engine->m_row.m_bMeasuringPass = pass == 0;
        InitColumnCells(engine->m_row);
        EXPECT_TRUE(CreateOutput(*engine, path, false));
        const bool generated = GenerateListing(engine->OutputPass());
        const bool closed = CloseOutput(*engine);
        EXPECT_TRUE(generated) << engine->m_output.m_outputProblems.join(u'\n').toStdString();
        EXPECT_TRUE(closed);
    }
    QByteArray bytes = ReadAllBytes(path);
    // Drops a UTF-8 byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
