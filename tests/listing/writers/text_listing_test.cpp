/*
 * Checks the plain text writer in two ways. The first test builds header and footer text from
 * title placeholders, program information and the summary. The second compares whole listings byte
 * for byte with reference files. WriteListing drives TxtWriterOf over a fixed set of rows the way
 * the output phase does, with an optional measuring pass whose widths are kept for the writing
 * pass. Setting AM_UPDATE_GOLDEN rewrites the reference files from the current output.
 */
#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/txt_writer.h"
#include "tests/support/writer_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// One listing row: whether it is a folder row, and its cell texts keyed by column id.
struct Row {
    bool folder;
    std::vector<std::pair<int, QString>> cells;
};

// Reference files lie under the writers folder of the test data.
QString Golden(const QString& name) {
    return QStringLiteral(AM_TEST_DATA "/writers/") + name;
}

// Writes a whole listing of the rows the way the output phase does; with "Auto column widths" a
// measuring pass runs first with a writer of its own.
void WriteListing(CTestEngine& engine, const QString& path, const std::vector<Row>& rows) {
    // Auto widths start at pass 0, the measuring pass; otherwise only pass 1 runs.
    const bool autoWidths = engine.m_settings.m_options.m_bAutoColumnWidths != 0;
    for (int pass = autoWidths ? 0 : 1; pass < 2; ++pass) {
        engine.m_row.m_bMeasuringPass = pass == 0;
        // Measuring starts every column at width 1.
        if (autoWidths && pass == 0)
            for (CAmListingColumn& column : engine.m_layout)
                column.m_nWidth = 1;
        ResetCellTexts(engine);
        // A fresh writer is made for each pass, on the same path.
        TxtWriterOf<CTestEngine> writer(engine);
        ASSERT_TRUE(writer.Open(path, false));
        writer.BeginListing(DescribeForTest(engine));
        for (const Row& row : rows) {
            NewRow(engine);
            for (const auto& [id, text] : row.cells)
                SetText(engine, id, text);
            writer.Write(row.folder ? writer.FolderRow() : writer.FileRow());
        }
        writer.EndListing();
        // Widths found while measuring are carried over to the engine before pass 1 writes.
        if (pass == 0)
            KeepWidths(writer, engine);
        ASSERT_TRUE(writer.Close());
    }
}

// One folder row and three file rows. Together they cover a comma in a name, non-ASCII text and
// typographic quotes in a long name, a file without extension and a blank date.
const std::vector<Row> kRows = {
    {true, {{COL_PATH, "/data"}, {COL_NAME, "photos"}, {COL_SIZE, "1 234 567"}, {COL_COUNT, "(3)"}}},
    {false,
     {{COL_NUMBER, "1. "},
      {COL_NAME, "holiday, beach"},
      {COL_EXTENSION, "jpg"},
      {COL_SIZE, "1 200 000"},
      {COL_LAST_WRITE_DATE, "2024-03-31"},
      {COL_ATTRIBUTES, "-a---"},
      {COL_PATH, "/data/photos"}}},
    {false,
     {{COL_NUMBER, "2. "},
      {COL_NAME, QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D and a rather long name")},
      {COL_EXTENSION, "png"},
      {COL_SIZE, "34 567"},
      {COL_LAST_WRITE_DATE, "2023-12-01"},
      {COL_ATTRIBUTES, "r----"},
      {COL_PATH, "/data/photos"}}},
    {false,
     {{COL_NUMBER, "3. "},
      {COL_NAME, "README"},
      {COL_SIZE, "0"},
      {COL_LAST_WRITE_DATE, "          "},
      {COL_ATTRIBUTES, "-----"},
      {COL_PATH, "/data/photos"}}},
};

} // namespace

TEST(TextOutput, HeaderCommentLinesAndFooter) {
    // A fixed UTC zone makes the listing time 1700000000 print as 2023-11-14 22:13 on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    auto engine = MakeEngine({COL_SIZE}, 6);
    ListingOptions& o = engine->m_settings.m_options;
    // %dirs becomes the folder count and %am the program name and version; %Date stays as written,
    // as the expected header shows.
    o.m_strTitle = QStringLiteral("Listing of %dirs folders, %Date by %am");
    o.m_bProgramInfoInHeader = 1;
    o.m_bDisplaySummary = 1;
    o.m_bColumnNamesInHeader = 1;
    // Dynamic size display shows the 1264000 bytes as 1 MB.
    o.m_nSizeDisplay = SizeDynamic;
    engine->m_counters.m_ftListingTime = FileTimeFromUnixSeconds(1700000000);
    BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, 12, 345,
                 1264000);
    TxtWriterOf<CTestEngine> writer(*engine);
    EXPECT_EQ(writer.GetHeader(), QStringLiteral("# Listing of 12 folders, %Date by Ambrelon v2.32\n"
                                                 "# Generated on 2023-11-14 22:13 by Ambrelon v2.32\n"
                                                 "# Directories: 12, Files: 345, Size: 1 MB\n"
                                                 "\n"
                                                 "Name     Size\n"));
    // The summary position starts at the top, so the footer is empty.
    EXPECT_EQ(writer.GetFooter(), QString());
    o.m_nSummaryPosition = 1;
    EXPECT_EQ(writer.GetFooter(), QStringLiteral("\n# Directories: 12, Files: 345, Size: 1 MB\n"));
    o.m_strTitle.clear();
    o.m_bProgramInfoInHeader = 0;
    // With no title or program information, and the summary moved to the foot, only the column
    // names remain in the header.
    EXPECT_EQ(writer.GetHeader(), QStringLiteral("Name     Size\n"));
}

TEST(TextOutput, ListingsMatchReviewedFiles) {
    struct Case {
        const char* golden;
        // Each case sets options on an engine made fresh for it; its listing is then compared with
        // its reference file.
        std::function<void(ListingOptions&, CTestEngine&)> setup;
    } cases[] = {
        {"text_plain.txt",
         [](ListingOptions& o, CTestEngine&) {
             o.m_bColumnNamesInHeader = 1;
             o.m_bFileRows = 1;
             o.m_bExtensionSeparateColumn = 1;
         }},
        {"text_wrap_merged.txt",
         [](ListingOptions& o, CTestEngine& e) {
             o.m_bColumnNamesInHeader = 1;
             o.m_bFileRows = 1;
             o.m_bWrapColumns = 1;
             o.m_bDisplaySummary = 1;
             o.m_nSummaryPosition = 1;
             // Narrow name and path widths make the long cells wrap.
             e.m_layout[COL_NAME].m_nWidth = 16;
             e.m_layout[COL_PATH].m_nWidth = 8;
         }},
        {"text_auto_split_path.txt",
         [](ListingOptions& o, CTestEngine& e) {
             o.m_bColumnNamesInHeader = 1;
             o.m_bAutoColumnWidths = 1;
             o.m_bSplitPath = 1;
             o.m_bPathSeparateColumn = 1;
             o.m_bNumberSeparateColumn = 1;
             o.m_bDisplaySummary = 1;
             o.m_strTitle = QStringLiteral("Photos (%files files)");
             // The split path takes its cell count from the maximum display depth, here 3.
             e.m_counters.m_nMaxDisplayDepth = 3;
         }},
    };
    CTestFolder folder;
    for (const Case& c : cases) {
        auto engine = MakeEngine(
            {COL_NUMBER, COL_PATH, COL_EXTENSION, COL_SIZE, COL_LAST_WRITE_DATE, COL_ATTRIBUTES}, 10);
        engine->m_settings.m_options.m_nEncoding = 1;
        c.setup(engine->m_settings.m_options, *engine);
        BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, 1, 3,
                     1234567);
        // Column widths of the options are the starting point of every pass.
        const QString path = folder.File(QString::fromLatin1(c.golden));
        WriteListing(*engine, path, kRows);
        const QByteArray written = ReadAllBytes(path);
        // With AM_UPDATE_GOLDEN set, the reference is rewritten first, so the comparison after it
        // always passes.
        if (qEnvironmentVariableIsSet("AM_UPDATE_GOLDEN"))
            WriteAllBytes(Golden(QString::fromLatin1(c.golden)), written);
        EXPECT_EQ(written, ReadAllBytes(Golden(QString::fromLatin1(c.golden)))) << c.golden;
    }
}
