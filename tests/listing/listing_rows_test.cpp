/*
 * Tests how the engine turns a filled listing database into rows and output files. It covers the
 * drawn folder tree, refused updates of drawn-row counts, numbers and extensions in CSV, grouped
 * folders, a listing in each folder, bad listing names, unwritable outputs and output types
 * without a writer. Most tests fill a ListingFixture from FolderSpec entries, set options on its
 * engine and call Write. The others call InitColumnCells, CreateOutput, GenerateListing and
 * CloseOutput themselves, in that order, to check each result.
 */
#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/rows/CellFormatting.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/RowBuilder.h"
#include "engine/run/ListingEngine.h"
#include "listing/OutputFactory.h"
#include "model/Globals.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_helpers.h"
#include "writers/Output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <ctime>
#include <set>
#include <sqlite3.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A root without files, folder A with two files, and an empty folder B give both a middle and a
// last branch.
const std::vector<FolderSpec> kTree = {
    {"", {}},
    {"/A", {{"a1.txt", 1}, {"a2.txt", 2}}},
    {"/B", {}},
};

} // namespace

TEST(ListingRows, TreeDrawingOfTheTextListing) {
    CTestFolder folder;
    ListingFixture fixture(QStringLiteral("/T"));
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_bDrawDirsTree = 1;
    o.m_nPathDisplay = 4; // current folder only
    // The width includes the branch prefix: "T" gets 19 spaces of padding, while the two-character
    // branch plus "A" gets 17.
    o.m_columnWidth[COL_NAME] = 20;
    o.m_columnOn[COL_EXTENSION] = 1;
    fixture.Fill(kTree);
    const QString text = fixture.Write(folder.File(QStringLiteral("tree.txt")));
    EXPECT_EQ(text, QStringLiteral("T                   \n"
                                   "\u251C\u2500A                 \n"
                                   "\u2502 \u251C\u2500a1.txt          \n"
                                   "\u2502 \u2514\u2500a2.txt          \n"
                                   "\u2514\u2500B                 \n"));
}

// The tree's counts of drawn rows are kept in the listing database; a count the database refuses is a
// problem of the run under the folder's path, and the listing is still written.
TEST(ListingRows, ARefusedCountOfDrawnRowsIsReported) {
    CTestFolder folder;
    ListingFixture fixture(QStringLiteral("/T"));
    fixture.engine->m_settings.m_options.m_bDrawDirsTree = 1;
    fixture.Fill(kTree);
    // Setting an authorizer expires the prepared statements: each is compiled again, under it, at its next
    // step.
    const auto refuseDrawnCounts = [](void*, int action, const char* table, const char* column, const char*,
                                      const char*) {
        const bool drawn =
            column && (std::string(column) == "FileDrawed" || std::string(column) == "DirDrawed");
        // table is read only for UPDATE actions, where SQLite passes the table's name. For other
        // actions it may be null.
        return action == SQLITE_UPDATE && std::string(table) == "Folders" && drawn ? SQLITE_DENY : SQLITE_OK;
    };
    ASSERT_EQ(
        sqlite3_set_authorizer(fixture.engine->m_services.m_pDb->Connection(), refuseDrawnCounts, nullptr),
        SQLITE_OK);

    EXPECT_FALSE(fixture.Write(folder.File(QStringLiteral("tree.txt"))).isEmpty());
    std::set<QString> paths;
    for (const CAmProblemLog::Entry& problem : fixture.engine->m_services.m_problems.Entries()) {
        paths.insert(problem.path);
        EXPECT_EQ(problem.step, QStringLiteral("counting the folder's drawn rows"))
            << problem.path.toStdString();
        EXPECT_TRUE(problem.reason.contains(QLatin1String("not authorized"))) << problem.reason.toStdString();
    }
    // The files of A are counted in A; the folder rows of A and B in the root.
    EXPECT_EQ(paths, (std::set<QString>{QStringLiteral("/T/A"), QStringLiteral("/T/B")}));
}

TEST(ListingRows, NumbersNamesAndExtensionsInCsv) {
    CTestFolder folder;
    ListingFixture fixture(QStringLiteral("/r"));
    ListingOptions& o = fixture.engine->m_settings.m_options;
    // With no folder rows, each line holds one file's number (ending in a dot), base name,
    // extension and size, separated by semicolons.
    o.m_nOutputType = OUTPUT_CSV;
    o.m_strCsvSeparator = QStringLiteral(";");
    o.m_columnOn[COL_NUMBER] = 1;
    o.m_columnOn[COL_EXTENSION] = 1;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_bNumberSeparateColumn = 1;
    o.m_bExtensionSeparateColumn = 1;
    o.m_bDirectoryRows = 0;
    o.m_nPathDisplay = 4;
    o.m_chThousandSep = QLatin1Char(',');
    // archive.tar.gz splits at its last dot, README has no extension, and .profile has an empty
    // base with extension profile. "archive" sorts before "README", so the order is not byte
    // order.
    fixture.Fill({{"", {{"archive.tar.gz", 5}, {"README", 1}, {".profile", 2}}}, {"/s", {{"x.txt", 3000}}}});

    // Every folder numbers its files from 1.
    EXPECT_EQ(fixture.Write(folder.File(QStringLiteral("a.csv"))), QStringLiteral("1.;;profile;2\n"
                                                                                  "2.;archive.tar;gz;5\n"
                                                                                  "3.;README;;1\n"
                                                                                  "1.;x;txt;3,000\n"));
    // All files as one list: one counter; with leading zeros as wide as the total, grouped.
    o.m_bFilesAllTogether = 1;
    o.m_bLeadingZeros = 1;
    // The counter's width comes from m_nFilesTotal. 1234 has four digits, so file 1 becomes 0001,
    // grouped with ',' as 0,001.
    fixture.engine->m_counters.m_nFilesTotal = 1234;
    const QStringList lines =
        fixture.Write(folder.File(QStringLiteral("b.csv"))).split(u'\n', Qt::SkipEmptyParts);
    // The three root files and the one in /s form one list.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0,001.;"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("0,004.;"))) << lines[3].toStdString();
}

TEST(ListingRows, GroupedFoldersListTheirFilesUnderTheirAncestor) {
    CTestFolder folder;
    ListingFixture fixture(QStringLiteral("/g"));
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_nOutputType = OUTPUT_CSV;
    o.m_bGroupDirs = 1;
    o.m_nGroupDirsLevel = 1;
    o.m_nPathDisplay = 4;
    o.m_nDirSort[0] = kNotSorted; // the order of the scan
    o.m_columnOn[COL_EXTENSION] = 1;
    // b and c lie below group level 1, so they get no folder rows and their files follow a.txt
    // under a.
    fixture.Fill({{"", {{"top.txt", 1}}},
                  {"/a", {{"a.txt", 1}}},
                  {"/a/b", {{"b.txt", 1}}},
                  {"/a/b/c", {{"c.txt", 1}}}});
    EXPECT_EQ(fixture.Write(folder.File(QStringLiteral("g.csv"))),
              QStringLiteral("g\ntop.txt\na\na.txt\nb.txt\nc.txt\n"));
}

TEST(ListingRows, ListingInEachFolderNeverOverwritesForeignFiles) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("tree"));
    QDir().mkpath(root + QStringLiteral("/one"));
    QDir().mkpath(root + QStringLiteral("/two"));
    // A files.txt the listing did not write is already in /two before the run.
    WriteAllBytes(root + QStringLiteral("/two/files.txt"), "user notes");
    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_bListingInEachDir = 1;
    o.m_strListingName = QStringLiteral("files");
    o.m_bDisplaySummary = 1;
    o.m_columnWidth[COL_NAME] = 12;
    o.m_columnOn[COL_EXTENSION] = 1;
    fixture.engine->m_settings.m_nRunMode = RUN_SAVE;
    fixture.Fill({{"", {{"r.txt", 1}}}, {"/one", {{"o1", 1}, {"o2", 2}}}, {"/two", {{"t", 5}}}});
    // The second run meets its own earlier listing in /one, yet still reports only the one problem
    // for /two.
    for (int run = 0; run < 2; ++run) {
        fixture.engine->m_output.m_outputProblems.clear();
        fixture.Write(folder.File(QStringLiteral("main.txt")));
        // Each folder's own listing shows its own counts; the foreign file is left alone and reported.
        const QString one = QString::fromUtf8(ReadAllBytes(root + QStringLiteral("/one/files.txt")));
        EXPECT_TRUE(one.contains(QStringLiteral("o1"))) << one.toStdString();
        // Files: 2 counts only o1 and o2, the folder's own files.
        EXPECT_TRUE(one.contains(QStringLiteral("Files: 2,"))) << one.toStdString();
        EXPECT_FALSE(one.contains(QStringLiteral("r.txt")));
        EXPECT_EQ(ReadAllBytes(root + QStringLiteral("/two/files.txt")), QByteArray("user notes"));
        ASSERT_EQ(fixture.engine->m_output.m_outputProblems.size(), 1) << run;
        EXPECT_TRUE(fixture.engine->m_output.m_outputProblems[0].contains(QStringLiteral("two/files.txt")));
    }
    // The main listing shows the run's totals again.
    const QString main = QString::fromUtf8(ReadAllBytes(folder.File(QStringLiteral("main.txt"))));
    // 4 files counts r.txt, o1, o2 and t, so the folder listings did not leave their own counts
    // behind.
    EXPECT_TRUE(main.contains(QStringLiteral("Files: 4,"))) << main.toStdString();
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("files.txt"))));
}

// A folder's own listing measures its own rows: the widths the main listing measured over every row
// stay whole, so that no path level of an early folder is cut to the width of a later one.
TEST(ListingRows, ListingsInEachFolderKeepTheMainListingsMeasuredWidths) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("tree"));
    const QString longName = QStringLiteral("a-long-folder-name");
    QDir().mkpath(root + QLatin1Char('/') + longName);
    QDir().mkpath(root + QStringLiteral("/b"));
    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_bListingInEachDir = 1;
    o.m_strListingName = QStringLiteral("files");
    o.m_bAutoColumnWidths = 1;
    o.m_columnOn[COL_PATH] = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bSplitPath = 1;
    fixture.engine->m_settings.m_nRunMode = RUN_SAVE;
    fixture.Fill({{"", {}}, {"/a-long-folder-name", {{"x1", 1}}}, {"/b", {{"y1", 1}}}});
    // Set to the '/' count of root/longName/ less one. For example, a root /t/tree gives 4 slashes
    // and so 3.
    fixture.engine->m_counters.m_nMaxDisplayDepth =
        static_cast<int32_t>(
            (root + QLatin1Char('/') + longName + QLatin1Char('/')).count(QLatin1Char('/'))) -
        1;
    const QString main = fixture.Write(folder.File(QStringLiteral("main.txt")));
    for (const QString& line : main.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("x1"))) {
            // The path column was measured over both folders, so the long name is followed by
            // padding rather than cut.
            EXPECT_TRUE(line.contains(longName + QLatin1Char(' '))) << main.toStdString();
        }
    }
    EXPECT_TRUE(main.contains(QStringLiteral("x1"))) << main.toStdString();
    const QString own =
        QString::fromUtf8(ReadAllBytes(root + QLatin1Char('/') + longName + QStringLiteral("/files.txt")));
    // The folder's own listing keeps the main listing's widths, so the long name is padded there
    // as well.
    EXPECT_TRUE(own.contains(longName + QLatin1Char(' '))) << own.toStdString();
}

TEST(ListingRows, ListingNameMustBeAPlainFileName) {
    // Parent steps, absolute paths, the dot names, a subfolder path and the empty name must all be
    // refused.
    for (const char* name : {"../escape", "/tmp/abs", ".", "..", "a/b", ""}) {
        CTestFolder folder;
        const QString root = folder.File(QStringLiteral("tree"));
        QDir().mkpath(root + QStringLiteral("/one"));
        ListingFixture fixture(root);
        ListingOptions& o = fixture.engine->m_settings.m_options;
        o.m_bListingInEachDir = 1;
        o.m_strListingName = QString::fromLatin1(name);
        fixture.engine->m_settings.m_nRunMode = RUN_SAVE;
        fixture.Fill({{"", {{"r.txt", 1}}}, {"/one", {{"o1", 1}}}});
        InitColumnCells(fixture.engine->m_row);
        // The main listing goes outside the tree, so any file in root or /one afterwards would be
        // a per-folder listing.
        ASSERT_TRUE(CreateOutput(*fixture.engine, folder.File(QStringLiteral("main.txt")), false));
        EXPECT_FALSE(GenerateListing(fixture.engine->OutputPass())) << name;
        EXPECT_TRUE(CloseOutput(*fixture.engine));
        // The refusal is reported once, and no per-folder listing was created in any folder.
        EXPECT_EQ(fixture.engine->m_output.m_outputProblems.size(), 1) << name;
        EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 0) << name;
        EXPECT_EQ(QDir(root + QStringLiteral("/one")).entryList(QDir::Files).size(), 0) << name;
    }
}

TEST(ListingRows, UnwritableListingFailsTheRun) {
    ListingFixture fixture(QStringLiteral("/r"));
    fixture.Fill({{"", {{"r.txt", 1}}}});
    InitColumnCells(fixture.engine->m_row);
    // A folder that does not exist: the open is refused.
    ASSERT_TRUE(CreateOutput(*fixture.engine, QStringLiteral("/nonexistent-folder/listing.txt"), false));
    // The result is ignored here; CloseOutput returns false and one problem names the path.
    GenerateListing(fixture.engine->OutputPass());
    EXPECT_FALSE(CloseOutput(*fixture.engine));
    ASSERT_EQ(fixture.engine->m_output.m_outputProblems.size(), 1);
    EXPECT_TRUE(fixture.engine->m_output.m_outputProblems[0].contains(
        QStringLiteral("/nonexistent-folder/listing.txt")));
    // A full disk.
    if (access("/dev/full", W_OK) == 0) {
        fixture.engine->m_output.m_outputProblems.clear();
        fixture.engine->m_settings.m_options.m_columnWidth[COL_NAME] = 70000; // more than the file's buffer
        InitColumnCells(fixture.engine->m_row);
        ASSERT_TRUE(CreateOutput(*fixture.engine, QStringLiteral("/dev/full"), false));
        GenerateListing(fixture.engine->OutputPass());
        EXPECT_FALSE(CloseOutput(*fixture.engine));
        EXPECT_EQ(fixture.engine->m_output.m_outputProblems.size(), 1);
    }
}

TEST(ListingRows, OutputTypesWithoutAWriterSaySo) {
    ListingFixture fixture(QStringLiteral("/r"));
    for (int type : {OUTPUT_HTML, OUTPUT_DATABASE, OUTPUT_XLSX}) {
        fixture.engine->m_settings.m_options.m_nOutputType = type;
        QString error;
        // A type that already has a writer is skipped; otherwise MakeOutput must supply an error
        // text.
        if (MakeOutput(*fixture.engine, &error))
            continue; // built by now
        EXPECT_FALSE(error.isEmpty());
        fixture.engine->m_output.m_outputProblems.clear();
        // CreateOutput must refuse as well, leave no output set, and record MakeOutput's error as
        // its only problem.
        EXPECT_FALSE(CreateOutput(*fixture.engine, QStringLiteral("/tmp/never-written"), false)) << type;
        EXPECT_EQ(fixture.engine->m_output.m_pOutput, nullptr);
        EXPECT_EQ(fixture.engine->m_output.m_outputProblems, QStringList({error}));
    }
    fixture.engine->m_settings.m_options.m_nOutputType = 7;
    EXPECT_NE(MakeOutput(*fixture.engine), nullptr) << "unknown types write text";
}
