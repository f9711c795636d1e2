/*
 * Builds a listing end to end. The walked tree is stored row by row in a fresh listing database.
 * The database then derives parents, levels, folder totals, filters and counts. The HTML writer
 * made by CreateOutput produces the page through GenerateListing. The page is parsed, and every
 * walked entry must appear once among the body rows, as the right kind of row, with its link
 * resolving to its path and a level class on its name cell.
 */
#include "tests/support/html_page_helpers.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_helpers.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/RowBuilder.h"
#include "listing/OutputFactory.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>

namespace {

// The hostile tree stored in a listing database the way the scan stores it, then listed by the row
// builders through the writer the factory makes for HTML.
TEST(HtmlGenerated, ListingOfAStoredTree) {
    // Column definitions are set up once per process; the call is skipped when another test
    // already made them.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("top"));
    ASSERT_TRUE(QDir().mkpath(root));
    MakeHostileTree(root);
    const std::vector<TreeEntry> entries = WalkTree(root);

    auto engine = std::make_unique<CTestEngine>();
    engine->m_services.m_pDb = std::make_shared<CAmListingDb>();
    ListingOptions& o = engine->m_settings.m_options;
    o.m_nOutputType = OUTPUT_HTML;
    o.m_nEncoding = 1;
    for (int id : {COL_NAME, COL_PATH, COL_EXTENSION, COL_SIZE})
        o.m_columnOn[static_cast<size_t>(id)] = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bDirectoryRows = 1;
    o.m_bFileRows = 1;
    o.m_bColumnNamesInHeader = 1;
    o.m_bLinksToFiles = o.m_bLinksToDirs = o.m_bFilePrefixInLinks = 1;
    o.m_bDrawDirsTree = 1;
    o.m_bLockTableHeader = 1;
    // Options the test does not vary are given fixed values.
    o.m_strDatePattern = DatePatternForFormat(0);
    o.m_strTimePattern = TimePatternForFormat(1, QLatin1Char('.'));
    o.m_strCsvSeparator = QStringLiteral(",");
    // Only the first sort key is set, to the name, for files and folders; the other two are marked
    // unsorted.
    for (int k = 0; k < 3; ++k) {
        o.m_nFileSort[static_cast<size_t>(k)] = k == 0 ? COL_NAME : kNotSorted;
        o.m_nDirSort[static_cast<size_t>(k)] = k == 0 ? COL_NAME : kNotSorted;
    }
    // Each column takes the alignment its global definition has.
    for (int id = 0; id < COLUMN_COUNT; ++id)
        engine->m_settings.m_options.m_columnAlign[static_cast<size_t>(id)] = Globals().Column(id).m_nAlign;

    CAmListingDb& db = *engine->m_services.m_pDb;
    // Schema, prepared statements and stale marking come before any store, in that order.
    db.CreateListingSchema(engine->m_settings.m_options, engine->m_services.m_hStopEvent);
    db.PrepareListingStatements();
    db.MarkAllStale();
    uint64_t files = 0, folders = 0, bytes = 0;
    int64_t folderId = 0;
    // Each file goes to the folder stored last. The walk must therefore list each folder before
    // its own files, with no other folder between them.
    for (const TreeEntry& e : entries) {
        if (e.folder) {
            CDirInfo d = CDirInfo::LoadByPath(e.path, &db);
            // Every folder records the length of the top folder path, the same value for all.
            d.m_nTopDirLength = static_cast<int32_t>(root.size());
            d.m_strAttributes = QStringLiteral("-----");
            ASSERT_TRUE(d.Store());
            // The id the store assigned becomes the parent of the files that follow.
            folderId = d.m_nId;
            ++folders;
        } else {
            CFileInfo f(e.name, folderId, &db);
            f.m_nSize = static_cast<int64_t>(e.size);
            f.m_strAttributes = QStringLiteral("-----");
            ASSERT_TRUE(f.Store());
            ++files;
            bytes += e.size;
        }
    }
    // These steps run in this fixed sequence after all stores, with the counts read last.
    db.DeleteStale();
    db.FixParentIds();
    // The deepest level the database finds sets how many levels the rows display.
    engine->m_row.m_nDisplayedLevels = static_cast<int32_t>(db.ComputeLevels());
    db.ComputeFolderTotals();
    db.ApplyFolderFilters();
    const CAmListingDb::ListingCounts counts = db.ComputeCounts();
    engine->m_counters.m_nFoldersTotal = counts.folders;
    engine->m_counters.m_nFilesTotal = counts.files;
    engine->m_counters.m_nBytesTotal = counts.bytes;
    // The summary uses the test's own tallies from the store loop, while the engine counters take
    // the database's counts.
    BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, folders,
                 files, bytes);

    const QString page = folder.File(QStringLiteral("listing"));
    // Column cells are set up before the output is created and the listing generated.
    InitColumnCells(engine->m_row);
    // The page is named without an extension; the parse below reads it with .html added.
    ASSERT_TRUE(CreateOutput(*engine, page, true));
    EXPECT_TRUE(GenerateListing(engine->OutputPass()))
        << engine->m_output.m_outputProblems.join(u'\n').toStdString();
    EXPECT_TRUE(CloseOutput(*engine));

    const QJsonArray pages = ParseListingPages({page + QStringLiteral(".html")});
    ASSERT_EQ(pages.size(), 1);
    const QJsonObject parsed = pages[0].toObject();
    EXPECT_TRUE(parsed[QStringLiteral("unexpected")].toArray().isEmpty());
    // A locked header brings scripts into the page.
    EXPECT_GT(parsed[QStringLiteral("scripts")].toInt(), 0);

    QJsonArray body;
    for (const QJsonValue& v : parsed[QStringLiteral("rows")].toArray()) {
        if (v.toObject()[QStringLiteral("section")].toString() == QLatin1String("body"))
            body.append(v);
    }
    ASSERT_EQ(body.size(), static_cast<qsizetype>(entries.size()));
    // Each entry once, its name shown as text and its link leading to it.
    for (const TreeEntry& e : entries) {
        const QString shown = ShowUndecodableBytes(e.name);
        int found = 0;
        for (const QJsonValue& v : body) {
            const QJsonObject row = v.toObject();
            const QJsonArray cells = row[QStringLiteral("cells")].toArray();
            // Three cells per body row, the name in cell 1.
            ASSERT_EQ(cells.size(), 3);
            const bool folderRow = row[QStringLiteral("cls")].toString() == QLatin1String("d");
            if (folderRow != e.folder || cells[1].toString() != shown)
                continue;
            ++found;
            // The resolved link target must equal the entry's path in the form PathHex gives it.
            EXPECT_EQ(row[QStringLiteral("resolved")].toString(), PathHex(e.path)) << shown.toStdString();
            const QString level =
                row[QStringLiteral("cellattrs")].toArray()[1].toObject()[QStringLiteral("class")].toString();
            // The name cell's class is d or f followed by the entry's level, for example d1 for a
            // folder one level below the top.
            EXPECT_EQ(level, QStringLiteral("%1%2").arg(e.folder ? 'd' : 'f').arg(e.level))
                << shown.toStdString();
        }
        EXPECT_EQ(found, 1) << shown.toStdString();
    }
}

} // namespace
