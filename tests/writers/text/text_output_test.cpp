#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_helpers.h"
#include "tests/support/writer_input.h"
#include "writers/text/TextOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <ctime>

namespace {

// The real writer, fed with the cells the test fills in the listing it gives the writer (or, for the
// listings made through the engine's description, in the engine).
template <class Source = CWriterInput> class TxtWriterOf : public CFedWriter<CAmTxtOutput, Source> {
public:
    using CFedWriter<CAmTxtOutput, Source>::CFedWriter;
    QString FileRow() {
        this->Take(CAmListingRow::FILE);
        QString out;
        this->FormatColumns(out, [this] { return this->BuildNameCell(); });
        this->Kept();
        return out;
    }
    QString FolderRow() {
        this->Take(CAmListingRow::FOLDER);
        const QString out = this->FolderRowText([this] { return this->BuildFolderNameCell(); });
        this->Kept();
        return out;
    }
};
using TxtWriter = TxtWriterOf<>;

struct Row {
    bool folder;
    std::vector<std::pair<int, QString>> cells;
};

QString Golden(const QString& name) {
    return QStringLiteral(AM_TEST_DATA "/writers/") + name;
}

// Writes a whole listing of the rows the way the output phase does; with "Auto column widths" a
// measuring pass runs first with a writer of its own.
void WriteListing(CTestEngine& engine, const QString& path, const std::vector<Row>& rows) {
    const bool autoWidths = engine.m_settings.m_options.m_bAutoColumnWidths != 0;
    for (int pass = autoWidths ? 0 : 1; pass < 2; ++pass) {
        engine.m_row.m_bMeasuringPass = pass == 0;
        if (autoWidths && pass == 0)
            for (CAmListingColumn& column : engine.m_layout)
                column.m_nWidth = 1;
        ResetCellTexts(engine);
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
        if (pass == 0)
            KeepWidths(writer, engine);
        ASSERT_TRUE(writer.Close());
    }
}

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

TEST(TextOutput, FitCellPadsCutsAndWraps) {
    auto engine = MakeInput({COL_SIZE, COL_ATTRIBUTES});
    engine->m_layout[COL_NAME].m_nWidth = 10;
    engine->m_layout[COL_SIZE].m_nWidth = 4;
    engine->m_layout[COL_ATTRIBUTES].m_nWidth = 10;
    TxtWriter writer(*engine);
    NewRow(*engine);
    SetText(*engine, COL_NAME, "abcdefghijklmnopqrstuvwxy");
    SetText(*engine, COL_SIZE, "12");
    SetText(*engine, COL_ATTRIBUTES, "abcde");
    // Without "Wrap columns": one line, cut to the width; centre alignment: 2 blanks before, 3 after.
    EXPECT_EQ(writer.FileRow(), QStringLiteral("abcdefghij   12   abcde   \n"));
    engine->m_options.m_bWrapColumns = 1;
    EXPECT_EQ(writer.FileRow(), QStringLiteral("abcdefghij   12   abcde   \n"
                                               "klmnopqrst                \n"
                                               "uvwxy                     \n"));
    // A column without width never continues the row.
    engine->m_layout[COL_SIZE].m_nWidth = 0;
    EXPECT_EQ(writer.FileRow().count(QLatin1Char('\n')), 3);
}

TEST(TextOutput, OnlyNameAndLineBreaksInCells) {
    auto engine = MakeInput({});
    TxtWriter writer(*engine);
    NewRow(*engine);
    SetText(*engine, COL_NAME, "abc");
    EXPECT_EQ(writer.FileRow(), QStringLiteral("abc       \n"));
    SetText(*engine, COL_NAME, "a\nb\rc");
    EXPECT_EQ(writer.FileRow(), QStringLiteral("a b c     \n"));
}

TEST(TextOutput, ControlCharactersShowAsQuestionMarks) {
    const struct {
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {
        {u"\x1b[2Jx", u"?[2Jx"},                        // ESC starts a terminal sequence
        {u"a\x01\x07\tb", u"a???b"},                    // C0, bell, tab
        {u"del\x7f", u"del?"},                          // DEL
        {u"c1\u0085\u009b", u"c1??"},                   // C1: NEL and CSI
        {u"\u00a0\u00e9\u2028", u"\u00a0\u00e9\u2028"}, // printable beyond C1 stays
    };
    auto engine = MakeInput({});
    TxtWriter writer(*engine);
    for (const auto& c : cases) {
        NewRow(*engine);
        SetText(*engine, COL_NAME, QString::fromUtf16(c.name));
        const QString row = writer.FileRow();
        const QString shown = QString::fromUtf16(c.shown);
        EXPECT_TRUE(row.startsWith(shown)) << row.toStdString();
        EXPECT_EQ(row.mid(shown.size()).count(QLatin1Char(' ')), row.size() - shown.size() - 1)
            << row.toStdString();
    }
}

TEST(TextOutput, FolderRowBetweenDashLines) {
    auto engine = MakeInput({COL_SIZE});
    engine->m_options.m_bFileRows = 1;
    engine->m_layout[COL_SIZE].m_nWidth = 4;
    TxtWriter writer(*engine);
    SetText(*engine, COL_NAME, "dir");
    SetText(*engine, COL_SIZE, "5");
    const QString row = writer.FolderRow();
    EXPECT_EQ(row, QStringLiteral("---------------\ndir           5\n---------------\n"));
    engine->m_options.m_bDrawDirsTree = 1;
    EXPECT_EQ(writer.FolderRow(), QStringLiteral("dir           5\n"));
}

TEST(TextOutput, MeasuringPassGrowsWidthsToNamesAndValues) {
    auto engine = MakeInput({COL_SIZE, COL_TYPE}, 1);
    engine->m_options.m_bAutoColumnWidths = 1;
    engine->m_options.m_bColumnNamesInHeader = 1;
    engine->m_bMeasuringPass = 1;
    TxtWriter writer(*engine);
    EXPECT_EQ(writer.GetHeader(), QString());
    NewRow(*engine);
    SetText(*engine, COL_NAME, "a-long-file-name");
    SetText(*engine, COL_SIZE, "12");
    SetText(*engine, COL_TYPE, "");
    EXPECT_EQ(writer.FileRow(), QString());
    EXPECT_EQ(engine->m_layout[COL_NAME].m_nWidth, 16);
    EXPECT_EQ(engine->m_layout[COL_SIZE].m_nWidth, 4); // "Size" is longer than every value
    EXPECT_EQ(engine->m_layout[COL_TYPE].m_nWidth, 4);
}

TEST(TextOutput, HeaderCommentLinesAndFooter) {
    setenv("TZ", "UTC", 1);
    tzset();
    auto engine = MakeEngine({COL_SIZE}, 6);
    ListingOptions& o = engine->m_settings.m_options;
    o.m_strTitle = QStringLiteral("Listing of %dirs folders, %Date by %am");
    o.m_bProgramInfoInHeader = 1;
    o.m_bDisplaySummary = 1;
    o.m_bColumnNamesInHeader = 1;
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
    EXPECT_EQ(writer.GetFooter(), QString());
    o.m_nSummaryPosition = 1;
    EXPECT_EQ(writer.GetFooter(), QStringLiteral("\n# Directories: 12, Files: 345, Size: 1 MB\n"));
    o.m_strTitle.clear();
    o.m_bProgramInfoInHeader = 0;
    EXPECT_EQ(writer.GetHeader(), QStringLiteral("Name     Size\n"));
}

TEST(TextOutput, ListingsMatchReviewedFiles) {
    struct Case {
        const char* golden;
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
        if (qEnvironmentVariableIsSet("AM_UPDATE_GOLDEN"))
            WriteAllBytes(Golden(QString::fromLatin1(c.golden)), written);
        EXPECT_EQ(written, ReadAllBytes(Golden(QString::fromLatin1(c.golden)))) << c.golden;
    }
}

TEST(TextOutput, SplitPathHeaderAndParts) {
    auto engine = MakeInput({COL_PATH}, 6);
    ListingOptions& o = engine->m_options;
    o.m_bSplitPath = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bColumnNamesInHeader = 1;
    engine->m_nMaxDisplayDepth = 3;
    ResetCellTexts(*engine);
    engine->m_layout[COL_PATH].m_nWidth = 20;
    TxtWriter writer(*engine);
    writer.BeginListing(DescribeForTest(*engine));
    EXPECT_EQ(writer.Titles()[COL_PATH].m_strText, QStringLiteral("Path0/Path1/Path2/"));
    EXPECT_EQ(writer.MeasuredWidths().m_pathLevels, QList<int32_t>({6, 6, 6}));
    QStringList parts;
    auto collect = [&](const QString& p) {
        parts << p;
        return p;
    };
    SetText(*engine, COL_PATH, "/home/user/photos/2024");
    writer.Take(CAmListingRow::FILE);
    writer.BuildPathCells(collect);
    EXPECT_EQ(parts, QStringList({"/home", "user", "photos"}));
    parts.clear();
    SetText(*engine, COL_PATH, "//server/share");
    writer.Take(CAmListingRow::FILE);
    writer.BuildPathCells(collect);
    EXPECT_EQ(parts, QStringList({"//server", "share", ""}));
}
