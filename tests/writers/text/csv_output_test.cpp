/*
 * Drives the real CSV writer through CFedWriter, with cells the test sets, and checks whole rows:
 * path fields, trimming, count parentheses, extension joining, tree indent and two-character
 * separators. It also checks whole files (title, split path columns, footer) and reads a written
 * file back with Python's csv module in each of three encodings. CsvEngine prepares the input with
 * extension and number in their own columns; each test then sets cells, builds a row and compares.
 */
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_input.h"
#include "writers/text/CsvOutput.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The real writer, fed with cells the test fills.
class CsvWriter : public CFedWriter<CAmCsvOutput> {
public:
    using CFedWriter::CFedWriter;
    // Take() is called first, then CAmCsvOutput builds the row at the given tree depth.
    QString BuildCsvRow(int depth) {
        Take();
        return CAmCsvOutput::BuildCsvRow(depth);
    }
};

// The cell texts are reset and a row started, so a test sets only the cells it checks.
std::unique_ptr<CWriterInput> CsvEngine(const QString& separator, std::initializer_list<int> columns) {
    auto engine = MakeInput(columns);
    engine->m_options.m_strCsvSeparator = separator;
    engine->m_options.m_bExtensionSeparateColumn = 1;
    engine->m_options.m_bNumberSeparateColumn = 1;
    ResetCellTexts(*engine);
    NewRow(*engine);
    return engine;
}

} // namespace

// Rows of one folder share their path fields; a row of another folder gets its own.
TEST(CsvOutput, PathFieldsFollowTheRowsPath) {
    auto engine = CsvEngine(QStringLiteral(";"), {COL_PATH});
    engine->m_options.m_bPathSeparateColumn = 1;
    CsvWriter writer(*engine);
    // A path holding the separator is quoted and an empty path leaves an empty field. Going back
    // to /a after /b;c gives /a again, so the path field follows each row, not an earlier one.
    const struct {
        const char* path;
        const char* row;
    } rows[] = {
        {"/a", "/a;n\n"}, {"/a", "/a;n\n"}, {"/b;c", "\"/b;c\";n\n"}, {"/a", "/a;n\n"}, {"", ";n\n"},
    };
    for (const auto& r : rows) {
        SetText(*engine, COL_PATH, r.path);
        SetText(*engine, COL_NAME, "n");
        EXPECT_EQ(writer.BuildCsvRow(0), QString::fromLatin1(r.row)) << r.path;
    }
}

TEST(CsvOutput, RowRules) {
    auto engine = CsvEngine(QStringLiteral(";"), {COL_SIZE, COL_TYPE, COL_COUNT, COL_EXTENSION});
    CsvWriter writer(*engine);
    SetText(*engine, COL_NAME, "  spaced name ");
    SetText(*engine, COL_EXTENSION, "txt");
    SetText(*engine, COL_COUNT, "(12)");
    SetText(*engine, COL_SIZE, "  1 234\t");
    SetText(*engine, COL_TYPE, "multi\nline");
    // Names are not trimmed; other cells are; count loses its parentheses; line feeds of other
    // cells become blanks after quoting.
    EXPECT_EQ(writer.BuildCsvRow(0), QStringLiteral("  spaced name ;txt;12;1 234;\"multi line\"\n"));
    // Trimming affects only the output: the cell text is unchanged after the build.
    EXPECT_EQ(engine->m_cells[COL_SIZE].m_strText, QStringLiteral("  1 234\t")); // the cell stays

    // With the extension column off, the extension rejoins the name with a dot, giving n.txt.
    engine->m_options.m_bExtensionSeparateColumn = 0;
    SetText(*engine, COL_NAME, "n");
    EXPECT_EQ(writer.BuildCsvRow(0), QStringLiteral("n.txt;12;1 234;\"multi line\"\n"));

    // With the tree drawn, depth 0 adds nothing and depth 2 adds four blanks, two per level.
    engine->m_options.m_bDrawDirsTree = 1;
    EXPECT_EQ(writer.BuildCsvRow(0), QStringLiteral("n.txt;12;1 234;\"multi line\"\n"));
    EXPECT_EQ(writer.BuildCsvRow(2), QStringLiteral("    n.txt;12;1 234;\"multi line\"\n"));
}

TEST(CsvOutput, TwoCharacterSeparatorDropsOnlyItsFirstCharacter) {
    auto engine = CsvEngine(QStringLiteral(", "), {COL_SIZE});
    CsvWriter writer(*engine);
    SetText(*engine, COL_NAME, "a b");
    SetText(*engine, COL_SIZE, "1");
    // The first field has no separator before it, only what follows the separator's first
    // character, here a blank. a b stays unquoted because only the comma counts for quoting.
    EXPECT_EQ(writer.BuildCsvRow(0), QStringLiteral(" a b, 1\n"));
}

TEST(CsvOutput, HeaderSplitPathAndFooter) {
    auto engine = CsvEngine(QStringLiteral(","), {COL_PATH, COL_SIZE});
    ListingOptions& o = engine->m_options;
    o.m_bSplitPath = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bColumnNamesInHeader = 1;
    o.m_bDisplaySummary = 1;
    // Summary position 1 puts the summary after the rows, as the expected footer line shows.
    o.m_nSummaryPosition = 1;
    o.m_strTitle = QStringLiteral("Title with, comma");
    // A display depth of 3 gives the three path columns Path0 to Path2; /srv/data fills two of
    // them and leaves the third empty.
    engine->m_nMaxDisplayDepth = 3;
    ResetCellTexts(*engine);
    engine->m_strSummaryLine = QStringLiteral("Directories: 1, Files: 2, Size: 3 B");
    CTestFolder folder;
    const QString path = folder.File(QStringLiteral("list"));
    {
        CsvWriter writer(*engine);
        // Opening with true adds .csv to the name, which is why the file is read as path plus
        // .csv.
        ASSERT_TRUE(writer.Open(path, true));
        writer.BeginListing();
        NewRow(*engine);
        SetText(*engine, COL_PATH, "/srv/data");
        SetText(*engine, COL_NAME, "x.txt");
        SetText(*engine, COL_SIZE, "10");
        writer.Write(writer.BuildCsvRow(1));
        writer.EndListing();
        ASSERT_TRUE(writer.Close());
    }
    // The title is written as given, comma and all. Every line ends in CR LF, the last one being
    // the empty line after the summary.
    EXPECT_EQ(ReadAllBytes(path + QStringLiteral(".csv")),
              QByteArray("Title with, comma\r\n"
                         "Path0,Path1,Path2,Name,Size\r\n"
                         "/srv,data,,x.txt,10\r\n"
                         "Directories: 1, Files: 2, Size: 3 B\r\n"
                         "\r\n"));
}

TEST(CsvOutput, PythonCsvReadsBackEveryName) {
    // Names that break naive CSV: separators, quotes, line breaks, blanks, non-ASCII, undecodable.
    const QStringList names = {
        QStringLiteral("plain.txt"),
        QStringLiteral("comma, and more.txt"),
        QStringLiteral("say \"hi\".doc"),
        QStringLiteral("\"starts with quote"),
        QStringLiteral("new\nline"),
        QStringLiteral("carriage\rreturn"),
        QStringLiteral(" leading and trailing "),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"),
        QStringLiteral("x,\"y\"\n,z"),
    };
    // Encodings 0, 1 and 2 are read with utf-8, utf-8-sig and utf-16 respectively, as the codec
    // line below picks.
    for (int encoding : {0, 1, 2}) {
        auto engine = CsvEngine(QStringLiteral(","), {COL_PATH, COL_SIZE});
        engine->m_options.m_bPathSeparateColumn = 1;
        engine->m_options.m_nEncoding = encoding;
        engine->m_options.m_bColumnNamesInHeader = 1;
        ResetCellTexts(*engine);
        CTestFolder folder;
        const QString path = folder.File(QStringLiteral("names.csv"));
        {
            CsvWriter writer(*engine);
            // With false no extension is added, so Python reads the path as given.
            ASSERT_TRUE(writer.Open(path, false));
            writer.BeginListing();
            for (qsizetype i = 0; i < names.size(); ++i) {
                NewRow(*engine);
                // Every row uses the same path with a comma, quotes and a line feed, so the path
                // field is checked once per name as well.
                SetText(*engine, COL_PATH, QStringLiteral("/data/dir, \"odd\"\nname"));
                SetText(*engine, COL_NAME, names[i]);
                SetText(*engine, COL_SIZE, QString::number(i));
                writer.Write(writer.BuildCsvRow(1));
            }
            writer.EndListing();
            ASSERT_TRUE(writer.Close());
        }
        const char* codec = encoding == 2 ? "utf-16" : encoding == 1 ? "utf-8-sig" : "utf-8";
        const QByteArray json =
            RunPython(QStringLiteral("import csv,json,sys\n"
                                     "with open(sys.argv[1],encoding=sys.argv[2],newline='') as f:\n"
                                     "  print(json.dumps(list(csv.reader(f))))\n"),
                      {path, QString::fromLatin1(codec)});
        const QJsonArray rows = QJsonDocument::fromJson(json).array();
        // One row per name plus the header row; a record broken inside a name would change this
        // count.
        ASSERT_EQ(rows.size(), names.size() + 1) << json.toStdString();
        EXPECT_EQ(rows[0].toArray().toVariantList(), QVariantList({"Path", "Name", "Size"}));
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QJsonArray row = rows[i + 1].toArray();
            // Exactly three fields per row shows that no separator inside a name or path split its
            // field.
            ASSERT_EQ(row.size(), 3);
            EXPECT_EQ(row[0].toString(), QStringLiteral("/data/dir, \"odd\"\nname"));
            EXPECT_EQ(row[1].toString(), names[i]) << encoding;
            EXPECT_EQ(row[2].toString(), QString::number(i));
        }
    }
}
