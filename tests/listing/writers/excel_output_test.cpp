/*
 * Writes XLSX listings from a filled test engine and checks the worksheet XML and other parts read
 * back from the workbook archive. XlsxFixture sets the output type and the program folder that
 * holds the template. WriteSheet runs the writer and returns sheet1.xml, and SheetRows splits that
 * XML by regular expression into rows of cells, each with its style index and text. Other tests
 * drive the writer or the staged file directly, to reach failures, limits and replacement of
 * existing files. Several tests change global state, such as the program folder, the time zone or
 * a process limit, and set it back at the end.
 */
#include "engine/rows/RowBuilder.h"
#include "listing/OutputFactory.h"
#include "model/Globals.h"
#include "platform/FileTime.h"
#include "platform/ListingMark.h"
#include "platform/StagedFile.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/named_staging.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_helpers.h"
#include "tests/support/writer_input.h"
#include "tests/support/xlsx_test_helpers.h"
#include "writers/OutputFile.h"
#include "writers/xlsx/CoreProperties.h"
#include "writers/xlsx/ExcelOutput.h"
#include "writers/xlsx/SheetXml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// The workbook writer fed from the engine the test fills.
using ExcelWriter = CEngineFedWriter<ExcelOutput>;

} // namespace

namespace {

// A listing fixture writing XLSX with the build's template.
std::unique_ptr<ListingFixture> XlsxFixture(const QString& root) {
    // Points the program folder at the build's, where the template is found. Tests that set
    // another folder call UseBuildProgramFolder again afterwards.
    UseBuildProgramFolder();
    auto fixture = std::make_unique<ListingFixture>(root);
    fixture->engine->m_settings.m_options.m_nOutputType = OUTPUT_XLSX;
    return fixture;
}

// Writes the fixture's listing to path and returns the first worksheet's XML, read from inside the
// archive.
QString WriteSheet(ListingFixture& fixture, const QString& path) {
    fixture.Write(path);
    return QString::fromUtf8(ReadWorkbookPart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
}

struct SheetCell {
    QString style; // the s attribute, empty when none
    QString text;  // <t> or <v> content as written
};

// The cells of each row of a sheet.
std::vector<std::vector<SheetCell>> SheetRows(const QString& xml) {
    std::vector<std::vector<SheetCell>> rows;
    // A row matches lazily from <row r="n"> to the next </row>, so a row tag with any other
    // attribute would not match.
    static const QRegularExpression rowPattern(QStringLiteral("<row r=\"(\\d+)\">(.*?)</row>"));
    // A cell matches only with an optional type attribute, an optional style attribute, and either
    // inline text or a value. Cells in any other form are left out of the result.
    static const QRegularExpression cellPattern(
        QStringLiteral("<c( t=\"\\w+\")?( s=\"(\\d+)\")?>(?:<is><t>(.*?)</t></is>|<v>(.*?)</v>)</c>"));
    auto rowMatches = rowPattern.globalMatch(xml);
    while (rowMatches.hasNext()) {
        const auto row = rowMatches.next();
        // Checks as it goes that row numbers run 1, 2, 3 with no gap.
        EXPECT_EQ(row.captured(1).toUInt(), rows.size() + 1) << "rows are numbered from 1 without gaps";
        std::vector<SheetCell> cells;
        auto cellMatches = cellPattern.globalMatch(row.captured(2));
        while (cellMatches.hasNext()) {
            const auto cell = cellMatches.next();
            // Only one of the inline-text and value groups matched, so joining them gives the
            // cell's content.
            cells.push_back({cell.captured(3), cell.captured(4) + cell.captured(5)});
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

// In each zone, two files are stamped at local midnight and local noon of 1 January 2000. Both
// zones must give 36526.0 and 36526.5, which shows that the cells hold the local day and time, not
// UTC.
TEST(ExcelOutput, DateCellsHoldLocalDaySerials) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("tree"));
    QDir().mkpath(root);
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        auto fixture = XlsxFixture(root);
        // The zone is set after the fixture is made. The last line of the test puts UTC back for
        // later tests.
        UseTimeZone(zone);
        for (int hour : {0, 12}) {
            const QString file = root + QStringLiteral("/h%1").arg(hour);
            WriteAllBytes(file, "x");
            const int64_t seconds = FileTimeToUnixSeconds(LocalTime(2000, 1, 1, hour));
            // Access and modification times are both set to the chosen second.
            const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        }
        fixture->FillFromDisk();
        ListingOptions& o = fixture->engine->m_settings.m_options;
        o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
        // Folder rows are off, so the two rows are the two files, h0 first and then h12.
        o.m_bDirectoryRows = 0;
        SetDateAndTimeFormat(o, 0, 0, true);
        const QString sheet = WriteSheet(*fixture, folder.File(QStringLiteral("d.xlsx")));
        const auto rows = SheetRows(sheet);
        ASSERT_EQ(rows.size(), 2u) << sheet.toStdString();
        EXPECT_EQ(rows[0][1].text, QStringLiteral("36526.000000000000"));
        EXPECT_EQ(rows[1][1].text, QStringLiteral("36526.500000000000"));
        EXPECT_EQ(rows[0][1].style, QStringLiteral("2"));
    }
    UseTimeZone("UTC");
}

TEST(ExcelOutput, DateCellsTakeTheStyleOfTheirFormats) {
    CTestFolder folder;
    // Each case gives the date format, the time format and whether time is shown, with the style
    // index that the date cell must carry.
    struct Case {
        int date;
        int time;
        bool showTime;
        const char* style;
    } cases[] = {
        {0, 0, false, "1"}, {2, 1, true, "11"}, {2, 1, false, "9"}, {3, 2, true, "16"}, {1, 0, true, "6"}};
    for (const Case& c : cases) {
        auto fixture = XlsxFixture(folder.Path());
        fixture->Fill({{"", {{"f.txt", 1}}}});
        ListingOptions& o = fixture->engine->m_settings.m_options;
        o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
        o.m_bDirectoryRows = 0;
        SetDateAndTimeFormat(o, c.date, c.time, c.showTime);
        // With folder rows off, the one row is the file; its cells are the name and the date.
        const auto rows = SheetRows(WriteSheet(*fixture, folder.File(QStringLiteral("s.xlsx"))));
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 2u);
        EXPECT_EQ(rows[0][1].style, QString::fromLatin1(c.style))
            << c.date << " " << c.time << " " << c.showTime;
    }
}

TEST(ExcelOutput, NameStylesFollowTheTreeDepth) {
    CTestFolder folder;
    const std::string deep(1, 'd');
    for (bool tree : {true, false}) {
        SCOPED_TRACE(tree);
        auto fixture = XlsxFixture(folder.Path());
        fixture->Fill({{"", {{"top.txt", 1}}}, {"/sub", {{"s.txt", 2}}}});
        ListingOptions& o = fixture->engine->m_settings.m_options;
        // With the tree drawn, each name cell takes a style by its depth. Without the tree, no
        // name cell has a style.
        o.m_bDrawDirsTree = tree ? 1 : 0;
        o.m_bColumnNamesInHeader = 1;
        const auto rows = SheetRows(WriteSheet(*fixture, folder.File(QStringLiteral("t.xlsx"))));
        std::vector<QString> styles;
        for (const auto& row : rows)
            styles.push_back(row.at(0).style);
        // Column names, the top folder, its file, the subfolder, its file.
        ASSERT_EQ(rows.size(), 5u);
        // A file takes the style one step deeper than its folder, so the top folder's file and the
        // subfolder share one style. The header row has none.
        if (tree)
            EXPECT_EQ(styles, (std::vector<QString>{"", "17", "18", "18", "19"}));
        else
            EXPECT_EQ(styles, (std::vector<QString>(5, QString())));
    }
}

// A chain of kDepthStyles plus ten nested folders, with one file in the deepest.
TEST(ExcelOutput, DepthStylesStopAtTheTemplatesLast) {
    CTestFolder folder;
    std::string path;
    std::vector<std::string> paths;
    for (int level = 0; level < ExcelOutput::kDepthStyles + 10; ++level) {
        path += "/d";
        paths.push_back(path);
    }
    // The root spec comes first, then one spec per level; only the last level holds a file.
    std::vector<FolderSpec> folders{{"", {}}};
    for (const std::string& p : paths)
        folders.push_back({p.c_str(), {}});
    folders.back().files = {{"deepest.txt", 1}};
    auto fixture = XlsxFixture(folder.File(QStringLiteral("r")));
    fixture->Fill(folders);
    fixture->engine->m_settings.m_options.m_bDrawDirsTree = 1;
    const auto rows = SheetRows(WriteSheet(*fixture, folder.File(QStringLiteral("deep.xlsx"))));
    // One row per nested folder, plus the root folder's row and the file's row.
    ASSERT_EQ(rows.size(), paths.size() + 2);
    // The last depth style is kFirstDepthStyle plus kDepthStyles minus one. Deeper rows keep this
    // style instead of running past it.
    const QString last = QString::number(ExcelOutput::kFirstDepthStyle + ExcelOutput::kDepthStyles - 1);
    EXPECT_EQ(rows.back().at(0).style, last);
    // The row at index kDepthStyles - 1 is the first to reach the last style, and the row before
    // it still has the style just below. The clamp therefore starts exactly at that row.
    EXPECT_EQ(rows[static_cast<size_t>(ExcelOutput::kDepthStyles - 1)].at(0).style, last);
    EXPECT_EQ(rows[static_cast<size_t>(ExcelOutput::kDepthStyles - 2)].at(0).style,
              QString::number(last.toInt() - 1));
}

TEST(ExcelOutput, HeaderRowsAreEscapedAndNumberedFromOne) {
    CTestFolder folder;
    auto fixture = XlsxFixture(folder.Path());
    fixture->Fill({{"", {{"a&b.txt", 1}}}});
    fixture->engine->m_settings.m_options.m_columnOn[COL_EXTENSION] = 1;
    ListingOptions& o = fixture->engine->m_settings.m_options;
    // The title holds every character that must be escaped in XML text.
    o.m_strTitle = QStringLiteral("Tom & Jerry <\"quoted\"> 'x'");
    o.m_bProgramInfoInHeader = 1;
    o.m_bDisplaySummary = 1;
    o.m_bColumnNamesInHeader = 1;
    o.m_columnOn[COL_SIZE] = 1;
    const QString path = folder.File(QStringLiteral("h.xlsx"));
    const QString sheet = WriteSheet(*fixture, path);
    // The sheet must still parse as XML with these characters in it.
    EXPECT_EQ(XmlError(sheet), QString());
    const auto rows = SheetRows(sheet);
    ASSERT_EQ(rows.size(), 6u); // title, program information, summary, column names, folder, file
    // Each of &, <, >, " and ' is written as an entity.
    EXPECT_EQ(rows[0][0].text, QStringLiteral("Tom &amp; Jerry &lt;&quot;quoted&quot;&gt; &#39;x&#39;"));
    // The program information row ends with the build's version.
    EXPECT_TRUE(rows[1][0].text.endsWith(QStringLiteral(" Ambrelon v" AM_VERSION)));
    EXPECT_EQ(rows[3][0].text, Globals().Column(COL_NAME).m_strName);
    EXPECT_EQ(rows[5][0].text, QStringLiteral("a&amp;b.txt"));
    EXPECT_EQ(rows[5][1].text, QStringLiteral("1"));
    // The worksheet must end right after its data, with a final newline.
    EXPECT_TRUE(sheet.endsWith(QStringLiteral("</sheetData></worksheet>\n")));

    // docProps/core.xml must parse and must name the current account as creator, escaped the same
    // way as sheet text.
    const QString core = QString::fromUtf8(ReadWorkbookPart(path, QStringLiteral("docProps/core.xml")));
    EXPECT_EQ(XmlError(core), QString());
    EXPECT_TRUE(core.contains(QStringLiteral("<dc:creator>") + EscapeSheetText(CurrentAccountName()) +
                              QStringLiteral("</dc:creator>")));

    // Without any header row the first data row is row 1.
    o.m_strTitle.clear();
    o.m_bProgramInfoInHeader = 0;
    o.m_bDisplaySummary = 0;
    o.m_bColumnNamesInHeader = 0;
    // The same fixture written again with every header row off gives only the folder row and the
    // file row. SheetRows checks that they are numbered from 1.
    const auto plain = SheetRows(WriteSheet(*fixture, path));
    ASSERT_EQ(plain.size(), 2u);
}

// The path split into one column per level, the extension shown, widths measured, no folder rows; the
// levels are those of deepest, as the scan would count them.
void SplitPathWithWidths(auto& fixture, const QString& deepest) {
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_columnOn[COL_PATH] = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bSplitPath = 1;
    o.m_columnOn[COL_EXTENSION] = 1;
    o.m_bAutoColumnWidths = 1;
    o.m_bDirectoryRows = 0;
    // Depth is the number of slashes in deepest with one slash added, minus one. For example, /a/b
    // becomes /a/b/ with three slashes, which gives 2.
    fixture.engine->m_counters.m_nMaxDisplayDepth =
        static_cast<int32_t>((deepest + QLatin1Char('/')).count(QLatin1Char('/'))) - 1;
}

TEST(ExcelOutput, SplitPathTakesOneNumberedColumnPerLevel) {
    CTestFolder folder;
    auto fixture = XlsxFixture(folder.File(QStringLiteral("r")));
    fixture->Fill({{"", {}}, {"/one", {}}, {"/one/two", {{"file.dat", 5}}}});
    SplitPathWithWidths(*fixture, folder.File(QStringLiteral("r/one/two")));
    fixture->engine->m_settings.m_options.m_columnOn[COL_SIZE] = 1;
    const QString sheet = WriteSheet(*fixture, folder.File(QStringLiteral("p.xlsx")));
    // Each <col> entry must cover exactly one column, min equal to max.
    static const QRegularExpression colPattern(
        QStringLiteral("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([0-9.]+)\""));
    std::vector<int> numbers;
    auto matches = colPattern.globalMatch(sheet);
    while (matches.hasNext()) {
        const auto m = matches.next();
        EXPECT_EQ(m.captured(1), m.captured(2));
        numbers.push_back(m.captured(1).toInt());
    }
    const int levels = fixture->engine->m_counters.m_nMaxDisplayDepth;
    ASSERT_GT(levels, 1);
    std::vector<int> expected;
    // Columns 1 to levels + 2 are expected, each with its own width entry.
    for (int n = 1; n <= levels + 2; ++n)
        expected.push_back(n);
    EXPECT_EQ(numbers, expected) << sheet.toStdString();
    const auto rows = SheetRows(sheet);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), static_cast<size_t>(levels + 2));
    // The measured widths: the name "file.dat" is 8 characters, the size "5" one, the last path
    // level "two" three.
    const QString cols = sheet.left(sheet.indexOf(QStringLiteral("</cols>")));
    // A width of w characters is written as (7w + 5) / 7 with six decimals. For w = 8 that is 61 /
    // 7, written as 8.714286.
    for (int w : {8, 1, 3})
        EXPECT_TRUE(
            cols.contains(QStringLiteral("width=\"%1\"").arg(QString::number((7.0 * w + 5) / 7, 'f', 6))))
            << w << " " << cols.toStdString();
}

// A byte of a name that is not UTF-8 is shown as its four-character escape, and measured so.
TEST(ExcelOutput, WidthsMeasureNamesAsShown) {
    CTestFolder folder;
    auto fixture = XlsxFixture(folder.File(QStringLiteral("r")));
    // The folder name and the file's extension hold bytes that are not UTF-8.
    fixture->Fill({{"", {}}, {"/l\xff\xfe", {{"f.\xfe", 5}}}});
    // deepest is one level below r, as the folder in the tree is.
    SplitPathWithWidths(*fixture, folder.File(QStringLiteral("r/x")));
    const QString sheet = WriteSheet(*fixture, folder.File(QStringLiteral("u.xlsx")));
    // The sheet shows each such byte as a backslash, an x and two upper-case hex digits.
    EXPECT_TRUE(sheet.contains(QStringLiteral("l\\xFF\\xFE"))) << sheet.toStdString();
    const QString cols = sheet.left(sheet.indexOf(QStringLiteral("</cols>")));
    // The name "f.\xFE" six characters, the last path level "l\xFF\xFE" nine, the extension "\xFE" four.
    for (int w : {6, 9, 4})
        EXPECT_TRUE(
            cols.contains(QStringLiteral("width=\"%1\"").arg(QString::number((7.0 * w + 5) / 7, 'f', 6))))
            << w << " " << cols.toStdString();
}

TEST(ExcelOutput, PreviewStopsAfterTenThousandRows) {
    CTestFolder folder;
    std::vector<std::string> names;
    // Twenty thousand files with names of equal length, f100000 to f119999.
    for (int i = 0; i < 20000; ++i)
        names.push_back('f' + std::to_string(100000 + i));
    FolderSpec rootFiles{"", {}};
    for (const std::string& name : names)
        rootFiles.files.emplace_back(name.c_str(), 1);
    auto fixture = XlsxFixture(folder.Path());
    fixture->Fill({rootFiles});
    ListingOptions& o = fixture->engine->m_settings.m_options;
    o.m_bDirectoryRows = 0;
    // Preview limiting is on and the summary is placed last, so in every mode the final row must
    // be the summary.
    o.m_bLimitHtmlPreview = 1;
    o.m_bDisplaySummary = 1;
    o.m_nSummaryPosition = 1;
    struct Case {
        int mode;
        size_t rows;
    } cases[] = {{RUN_PREVIEW, 10002}, {RUN_PRINT_PREVIEW, 10002}, {RUN_SAVE, 20001}};
    for (const Case& c : cases) {
        fixture->engine->m_settings.m_nRunMode = c.mode;
        const auto rows = SheetRows(WriteSheet(*fixture, folder.File(QStringLiteral("big.xlsx"))));
        ASSERT_EQ(rows.size(), c.rows) << c.mode;
        if (c.mode != RUN_SAVE) {
            // Index 10000 is the 10,001st row, the one right after the last file shown.
            EXPECT_EQ(rows[10000][0].text, EscapeSheetText(Globals().Text(IDS_PREVIEW_TRUNCATED)));
        }
        EXPECT_EQ(rows.back()[0].text, EscapeSheetText(fixture->engine->m_counters.m_strSummary[0]));
    }
}

TEST(ExcelOutput, FailuresFailTheRun) {
    CTestFolder folder;
    const QString programFolder = folder.File(QStringLiteral("program"));
    QDir().mkpath(programFolder);
    struct Case {
        const char* what;
        QByteArray templateBytes; // empty: no template
        bool outputExists;
    } cases[] = {
        {"missing template", QByteArray(), false},
        {"template that is no archive", QByteArray("not a zip file\n").repeated(20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The template is removed first, so each case starts without one and writes its own only
        // if it has bytes.
        QFile::remove(programFolder + QStringLiteral("/ExcelTemplate.xlsx"));
        if (!c.templateBytes.isEmpty())
            WriteAllBytes(programFolder + QStringLiteral("/ExcelTemplate.xlsx"), c.templateBytes);
        auto fixture = XlsxFixture(folder.File(QStringLiteral("tree")));
        fixture->Fill({{"", {{"a.txt", 1}}}});
        // Set after the fixture is made, because XlsxFixture points the program folder at the
        // build.
        Globals().m_strProgramFolder = programFolder;
        const QString output = folder.File(QStringLiteral("out.xlsx"));
        QFile::remove(output);
        CTestEngine& engine = *fixture->engine;
        ASSERT_TRUE(CreateOutput(engine, output, false));
        GenerateListing(engine.OutputPass());
        // Writing succeeds until the close, which fails with exactly one problem that mentions the
        // template.
        EXPECT_FALSE(CloseOutput(engine));
        ASSERT_EQ(engine.m_output.m_outputProblems.size(), 1);
        EXPECT_TRUE(engine.m_output.m_outputProblems[0].contains(QStringLiteral("template")))
            << engine.m_output.m_outputProblems[0].toStdString();
        // A missing template leaves no output file, while a template that is not an archive leaves
        // one.
        EXPECT_EQ(QFile::exists(output), c.outputExists);
    }
    UseBuildProgramFolder();
}

TEST(ExcelOutput, DiskFullFailsTheRunWithTheSystemsReason) {
    CTestFolder folder;
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("file " + std::to_string(i * 7919 % 100003) + ".dat");
    FolderSpec rootFiles{"", {}};
    for (const std::string& name : names)
        rootFiles.files.emplace_back(name.c_str(), 1);
    auto fixture = XlsxFixture(folder.File(QStringLiteral("tree")));
    fixture->Fill({rootFiles});
    fixture->engine->m_settings.m_options.m_columnOn[COL_SIZE] = 1;
    // The file size limit below is the template's size plus 3,000 bytes, so the writer can start
    // but not finish 5,000 rows.
    const qint64 templateSize = QFileInfo(QStringLiteral(AM_BIN_DIR "/ExcelTemplate.xlsx")).size();
    ASSERT_GT(templateSize, 0);

    struct rlimit saved {};
    // The current limit is saved so that it can be restored.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(templateSize + 3000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    CTestEngine& engine = *fixture->engine;
    const bool created = CreateOutput(engine, folder.File(QStringLiteral("full.xlsx")), false);
    // The listing is generated only when the output was created, but the close runs in either
    // case.
    if (created)
        GenerateListing(engine.OutputPass());
    const bool closed = CloseOutput(engine);
    // The limit and the signal handler are restored before any assertion, so a failed check cannot
    // leave the test program unable to write large files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(created);
    EXPECT_FALSE(closed);
    ASSERT_EQ(engine.m_output.m_outputProblems.size(), 1);
    // The single problem must carry the system's text for EFBIG.
    EXPECT_TRUE(engine.m_output.m_outputProblems[0].contains(QString::fromLocal8Bit(strerror(EFBIG))))
        << engine.m_output.m_outputProblems[0].toStdString();
}

TEST(ExcelOutput, ReadOnlyTemplateGivesAWritableWorkbook) {
    CTestFolder folder;
    const QString programFolder = folder.File(QStringLiteral("program"));
    QDir().mkpath(programFolder);
    const QString installed = programFolder + QStringLiteral("/ExcelTemplate.xlsx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(AM_BIN_DIR "/ExcelTemplate.xlsx"), installed));
    // The installed template is made read-only, mode 0444.
    ASSERT_EQ(chmod(QFile::encodeName(installed).constData(), 0444), 0);
    auto fixture = XlsxFixture(folder.File(QStringLiteral("tree")));
    fixture->Fill({{"", {{"a.txt", 1}}}});
    Globals().m_strProgramFolder = programFolder;
    const QString output = folder.File(QStringLiteral("ro.xlsx"));
    const QString sheet = WriteSheet(*fixture, output);
    UseBuildProgramFolder();
    EXPECT_TRUE(sheet.contains(QStringLiteral("<t>a</t>"))) << sheet.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(output).constData(), &st), 0);
    // The workbook must still be writable by its owner, so its mode does not follow the
    // template's.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST(ExcelOutput, PerFolderListingsReplaceOnlyOwnWorkbooks) {
    CTestFolder folder;
    auto fixture = XlsxFixture(folder.File(QStringLiteral("tree")));
    fixture->Fill({{"", {{"a.txt", 1}}}});
    const QString path = folder.File(QStringLiteral("listing.xlsx"));
    // A file at the path that is not a listing this program wrote.
    const QByteArray users = "the user's own workbook";
    WriteAllBytes(path, users);
    {
        CAmStagedFile staged;
        // In OwnListingOnly mode, Begin refuses the path and reports NotOwnListing, and the user's
        // bytes stay as they were.
        EXPECT_FALSE(staged.Begin(path, CAmStagedFile::Mode::OwnListingOnly));
        EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::NotOwnListing);
    }
    EXPECT_EQ(ReadAllBytes(path), users);

    // Written as a listing in a folder is: into the staged file, which then replaces the name (here by its
    // hidden name, as on a file system without O_TMPFILE).
    QFile::remove(path);
    // Two rounds: the first creates the workbook, and the second must replace it. The replacement
    // is allowed because the first round left its listing mark.
    for (int round = 0; round < 2; ++round) {
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(path, CAmStagedFile::Mode::OwnListingOnly, NamedStaging())) << round;
        ExcelWriter writer(*fixture->engine);
        // The writer fills the staged file's hidden path, and Commit then moves it onto the
        // listing's name.
        ASSERT_TRUE(writer.Open(staged.HiddenPath(), false)) << round;
        writer.BeginListing();
        writer.EndListing();
        EXPECT_TRUE(writer.Close()) << writer.ErrorText().toStdString();
        ASSERT_TRUE(staged.Commit()) << round;
        char value[8];
        // After each commit the path carries the listing mark attribute, which is what lets the
        // next round replace it.
        EXPECT_GT(getxattr(QFile::encodeName(path).constData(), ListingMarkAttribute(), value, sizeof value),
                  0);
    }
    EXPECT_FALSE(ReadWorkbookPart(path, QStringLiteral("xl/worksheets/sheet1.xml")).isEmpty());
}

namespace {

// The writer with its row counter set, to reach the row limit of spreadsheet programs quickly.
class CountedExcelOutput : public ExcelWriter {
public:
    using ExcelWriter::ExcelWriter;
    // Sets the protected row counter, which stands for rows already written.
    void SetRowCount(uint32_t count) { m_nRowCount = count; }
};

} // namespace

TEST(ExcelOutput, RowsBeyondWhatSpreadsheetsLoadAreReported) {
    CTestFolder folder;
    auto fixture = XlsxFixture(folder.File(QStringLiteral("tree")));
    fixture->Fill({{"", {{"a.txt", 1}}}});
    // One row is written on top of the count. From kSheetRowLimit - 1 the count reaches the limit
    // and gives no notice; from kSheetRowLimit it passes the limit and gives one notice.
    for (uint32_t before : {ExcelOutput::kSheetRowLimit - 1, ExcelOutput::kSheetRowLimit}) {
        // Problems from the previous round are cleared, so each round's count stands alone.
        fixture->engine->m_output.m_outputProblems.clear();
        CountedExcelOutput writer(*fixture->engine);
        ASSERT_TRUE(writer.Open(folder.File(QStringLiteral("rows.xlsx")), false));
        writer.BeginListing();
        writer.SetRowCount(before);
        writer.Take();
        writer.Write(writer.BuildSheetRow(0, false, false, QStringLiteral("x")));
        writer.EndListing();
        EXPECT_TRUE(writer.Close());
        // The writer's notices are added to the output problems, where their number is checked.
        fixture->engine->m_output.m_outputProblems.append(writer.Notices());
        EXPECT_EQ(fixture->engine->m_output.m_outputProblems.size(),
                  before == ExcelOutput::kSheetRowLimit ? 1 : 0);
    }
}
