// XLSX listings read back by programs of others: Python's zipfile and openpyxl, and LibreOffice.

#include "engine/rows/RowBuilder.h"
#include "model/Globals.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/xlsx_test_helpers.h"
#include "tests/support/zip_test_helpers.h"
#include "writers/xlsx/ExcelOutput.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Compares each workbook with the CSV listing of the same run and with LibreOffice's CSV of it, and
// checks what openpyxl sees. Prints one JSON list of problems per case.
const char* const kCompare = R"PY(
import csv, datetime, json, sys, zipfile
import openpyxl

cases = json.load(open(sys.argv[1]))
template = sys.argv[2]
results = {}

def clean(text):
    return "".join("\ufffd" if (ord(c) < 32 and c not in "\t\n\r") or c in "\ufffe\uffff" else c for c in text)

def trimmed(row):
    while row and row[-1] == "":
        row = row[:-1]
    return row

def read_csv(path, encoding):
    with open(path, encoding=encoding, newline="") as f:
        rows = [trimmed(row) for row in csv.reader(f)]
    while rows and not rows[-1]:
        rows.pop()
    return rows

for case in cases:
    problems = []
    try:
        with zipfile.ZipFile(case["xlsx"]) as z, zipfile.ZipFile(template) as t:
            if z.testzip() is not None:
                problems.append("zipfile: bad entry " + z.testzip())
            expected = t.namelist() + ["docProps/core.xml", "xl/worksheets/sheet1.xml"]
            if z.namelist() != expected:
                problems.append("entries %r, expected %r" % (z.namelist(), expected))
            for name in expected[-2:]:
                if z.getinfo(name).compress_type != zipfile.ZIP_DEFLATED:
                    problems.append(name + " not deflated")
        ours = [[clean(field) for field in row] for row in read_csv(case["csv"], "utf-8-sig")]
        raw = [list(row) for row in ours]
        name = case["nameColumn"]
        depths = []
        for row in ours:
            depth = 0
            if case["tree"] and len(row) > name:
                stripped = row[name].lstrip(" ")
                depth = (len(row[name]) - len(stripped)) // 2
                row[name] = stripped
            depths.append(depth)

        if case.get("lo"):
            lo = read_csv(case["lo"], "utf-8")
            if len(lo) != len(ours):
                problems.append("LibreOffice: %d rows, the CSV listing %d" % (len(lo), len(ours)))
            for number, (a, b) in enumerate(zip(ours, lo), start=1):
                # The CSV listing writes header and summary texts unquoted, commas and all.
                if len(b) == 1 and len(a) > 1:
                    a = [",".join(raw[number - 1])]
                if a != b:
                    problems.append("row %d: CSV listing %r, LibreOffice %r" % (number, a, b))

        sheet = openpyxl.load_workbook(case["xlsx"]).active
        if sheet.max_row != len(ours):
            problems.append("openpyxl: %d rows, the CSV listing %d" % (sheet.max_row, len(ours)))
        for number, row in enumerate(sheet.iter_rows(), start=1):
            if number > len(ours):
                break
            expected_row = ours[number - 1]
            for cell in row:
                if isinstance(cell.value, datetime.datetime) and cell.number_format != case["dateFormat"]:
                    problems.append("row %d: date format %r" % (number, cell.number_format))
            if len(expected_row) > name and len([c for c in row if c.value is not None]) > 1:
                cell = row[name]
                if (cell.value or "") != expected_row[name]:
                    problems.append("row %d: openpyxl name %r, CSV %r" % (number, cell.value, expected_row[name]))
                indent = min(depths[number - 1], case["maxIndent"]) if case["tree"] else 0
                if int(cell.alignment.indent) != indent:
                    problems.append("row %d: indent %r, expected %d" % (number, cell.alignment.indent, indent))
    except Exception as error:
        problems.append("%s: %s" % (type(error).__name__, error))
    results[case["name"]] = problems[:20]
json.dump(results, open(sys.argv[3], "w"))
)PY";

// A name made of raw bytes (the tree's awkward names plus these), created without any decoding.
void CreateRawName(const QString& folder, const QByteArray& name) {
    // Only the folder goes through QFile::encodeName; the name's bytes are appended as they are,
    // so names that no QString could carry reach the file system unchanged.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    // O_TRUNC lets the helper rewrite a file that already exists; the mode gives owner read/write
    // and read for the rest.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT here returns only from this helper; gtest still records the failure against
    // the running test.
    ASSERT_GE(fd, 0) << path.toStdString();
    // Three bytes of content give every raw-named file the same nonzero size.
    ASSERT_EQ(::write(fd, "xyz", 3), 3);
    ::close(fd);
}

// Builds on the shared fixture tree: names with control characters, high bytes and the characters
// XML must escape, plus a folder chain deeper than the writer has indent styles for.
void MakeHostileTree(const QString& root) {
    MakeFixtureTree(root);
    // Control characters are what the compare script's clean() turns into U+FFFD on the CSV side,
    // so both readers must agree on them.
    CreateRawName(root, "ctl\x01name\x1f.txt");
    CreateRawName(root, "bad\xff\xfe name.bin");
    CreateRawName(root, "amp&<lt>\"q\" 'a'.txt");
    // Deeper than the template's depth styles.
    QString deep = root + QStringLiteral("/deep");
    // Adds kDepthStyles + 5 folders named d below deep, so the deepest rows go past the last
    // indent style; the script expects their indent capped at maxIndent.
    for (int level = 0; level < ExcelOutput::kDepthStyles + 5; ++level)
        deep += QStringLiteral("/d");
    // mkpath creates every intermediate folder of the chain in one call.
    QDir().mkpath(deep);
    // A file at the bottom makes the deepest level appear as a file row as well as folder rows.
    CreateRawName(deep, "bottom.txt");
}

// Builds the number format the compare script expects on every date cell: d picks one of four date
// orders (0..3), t one of three time precisions (0..2). WriteCase passes the same d and t to
// SetDateAndTimeFormat, so the check holds only while both orders agree.
QString DateFormatCode(int d, int t, bool showTime) {
    static const char* const dates[] = {"yyyy-mm-dd", "yyyy-dd-mm", "dd-mm-yyyy", "mm-dd-yyyy"};
    static const char* const times[] = {"hh:mm", "hh:mm:ss", "hh:mm:ss.000"};
    QString code = QString::fromLatin1(dates[d]);
    // t is ignored without showTime: the split set, with date 3 and no time, gives "mm-dd-yyyy";
    // the tree set, with date 2 and time 1, gives "dd-mm-yyyy hh:mm:ss".
    if (showTime)
        code += QLatin1Char(' ') + QString::fromLatin1(times[t]);
    return code;
}

// One combination of listing options; WriteCase maps each flag to one option, and name becomes the
// output files' base name and the case's key in the results.
struct OptionSet {
    const char* name;
    // With the tree drawn, the CSV listing indents names by two spaces per level; the script
    // strips them and expects that depth as the cell's alignment indent.
    bool tree;
    // Index into DateFormatCode's date orders, 0 to 3.
    int date;
    // Index into DateFormatCode's time precisions, 0 to 2; used only when showTime is set.
    int time;
    bool showTime;
    bool autoWidths;
    // Splits the path into a column per level, which moves the name column to the depth's index.
    bool splitPath;
    bool headerRows; // title, program information, summary at the top, column names
    // Also turns the summary on, as headerRows does.
    bool summaryBottom;
};

// The LibreOffice test keeps only the sets with tree or splitPath (tree, split, dates), and the
// dimension test takes index 2 as the split set, so the order matters.
const OptionSet kOptionSets[] = {
    {"plain", false, 0, 0, true, false, false, false, false},
    {"tree", true, 2, 1, true, false, false, true, false},
    {"split", false, 3, 0, false, true, true, true, false},
    {"dates", true, 1, 2, true, true, false, false, true},
    {"seconds", false, 2, 1, true, false, false, false, false},
};

// Each test gets its own CTestFolder; the hostile tree, workbooks, CSV files, manifests and the
// LibreOffice profile all live inside it.
class XlsxReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_python = PythonWithOpenpyxl();
        // An empty path means no usable interpreter, so every test of this fixture is skipped
        // rather than failed.
        if (m_python.isEmpty())
            GTEST_SKIP() << "no python3 with openpyxl (python3-openpyxl)";
        UseBuildProgramFolder();
    }

    // Writes the XLSX and the CSV listing of the tree for an option set; the case's JSON.
    QJsonObject WriteCase(const OptionSet& set) {
        // A fresh fixture per option set keeps one set's options from leaking into the next;
        // FillFromDisk reads the tree as created, raw names included.
        auto fixture = std::make_unique<ListingFixture>(m_root);
        fixture->FillFromDisk();
        ListingOptions& o = fixture->engine->m_settings.m_options;
        UseFindCsvColumns(o);
        // Folder rows are needed for the indent check: they carry the depths the script compares.
        o.m_bDirectoryRows = 1;
        o.m_bDrawDirsTree = set.tree ? 1 : 0;
        SetDateAndTimeFormat(o, set.date, set.time, set.showTime);
        o.m_bAutoColumnWidths = set.autoWidths ? 1 : 0;
        o.m_bSplitPath = set.splitPath ? 1 : 0;
        if (set.headerRows) {
            // The title holds <, >, & and double quotes, which the XLSX writer must escape while
            // the CSV listing writes them as they are.
            o.m_strTitle = QStringLiteral("Listing of <%1> & \"friends\"").arg(QString::fromLatin1(set.name));
            o.m_bProgramInfoInHeader = 1;
            o.m_bColumnNamesInHeader = 1;
        }
        o.m_bDisplaySummary = set.headerRows || set.summaryBottom ? 1 : 0;
        o.m_nSummaryPosition = set.summaryBottom ? 1 : 0;
        fixture->engine->m_settings.m_nRunMode = RUN_SAVE;
        // What the scan finds: the levels of the deepest displayed path.
        QDirIterator folders(m_root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // Counts slashes of full paths, the root's own included: a root with three slashes and a
        // folder two levels below it gives 5.
        int32_t deepest = static_cast<int32_t>(m_root.count(QLatin1Char('/')));
        while (folders.hasNext())
            deepest = std::max(deepest, static_cast<int32_t>(folders.next().count(QLatin1Char('/'))));
        // Set before both writes and read back after them, so nameColumn uses whatever value the
        // writes leave.
        fixture->engine->m_counters.m_nMaxDisplayDepth = deepest;

        const QString name = QString::fromLatin1(set.name);
        const QString xlsx = m_folder.File(name + QStringLiteral(".xlsx"));
        const QString csv = m_folder.File(name + QStringLiteral(".csv"));
        // The same fixture writes both outputs; only the output type changes, so XLSX and CSV show
        // the same rows.
        o.m_nOutputType = OUTPUT_XLSX;
        fixture->Write(xlsx);
        o.m_nOutputType = OUTPUT_CSV;
        fixture->Write(csv);
        const int depth = fixture->engine->m_counters.m_nMaxDisplayDepth;
        // A split path needs a depth above 1, or nameColumn below would fall back to column 1 and
        // the comparison would look at the wrong cell.
        EXPECT_TRUE(!set.splitPath || depth > 1);
        QJsonObject c;
        c[QStringLiteral("name")] = name;
        c[QStringLiteral("xlsx")] = xlsx;
        c[QStringLiteral("csv")] = csv;
        c[QStringLiteral("tree")] = set.tree;
        // Zero-based column of the name in the script: with a split path, the depth (at least 1),
        // e.g. depth 7 reads row[7]; otherwise column 1.
        c[QStringLiteral("nameColumn")] = set.splitPath ? std::max(depth, 1) : 1;
        c[QStringLiteral("dateFormat")] = DateFormatCode(set.date, set.time, set.showTime);
        // The deepest indent the script accepts; deeper rows are expected at this value.
        c[QStringLiteral("maxIndent")] = ExcelOutput::kDepthStyles - 1;
        return c;
    }

    // Writes the cases as a JSON manifest and runs kCompare once over all of them, passing the
    // manifest, the template workbook and the results path. The script checks the ZIP entries (the
    // template's, then core.xml and sheet1.xml, both deflated), cleans control characters from the
    // CSV, strips two spaces per tree level from the name, and compares names, indents, date
    // formats and row counts against what openpyxl reads.
    QJsonObject Compare(const QJsonArray& cases) {
        const QString manifest = m_folder.File(QStringLiteral("cases.json"));
        const QString results = m_folder.File(QStringLiteral("results.json"));
        WriteAllBytes(manifest, QJsonDocument(cases).toJson());
        int code = -1;
        const QByteArray out =
            ziptest::RunProgram(m_python,
                                {QStringLiteral("-c"), QString::fromUtf8(kCompare), manifest,
                                 QStringLiteral(AM_BIN_DIR "/ExcelTemplate.xlsx"), results},
                                QString(), &code);
        // The script catches errors per case, so a nonzero code means it failed outside them, for
        // example on the manifest; its output is shown.
        EXPECT_EQ(code, 0) << out.toStdString();
        // A missing or unreadable results file gives an empty object, which ExpectNoProblems
        // rejects on its size check.
        return QJsonDocument::fromJson(ReadAllBytes(results)).object();
    }

    void ExpectNoProblems(const QJsonObject& results, const QJsonArray& cases) {
        // One result per case: a case the script never reached shows up here before any problem
        // list is read.
        ASSERT_EQ(results.size(), cases.size());
        for (auto it = results.begin(); it != results.end(); ++it) {
            const QJsonArray problems = it.value().toArray();
            QStringList lines;
            for (const QJsonValue& p : problems)
                lines << p.toString();
            // The failure names the case and lists its problems, at most 20 since the script cuts
            // each list there.
            EXPECT_TRUE(problems.isEmpty()) << it.key().toStdString() << ":\n"
                                            << lines.join(u'\n').toStdString();
        }
    }

    QString m_python;
    CTestFolder m_folder;
    // Initialised after m_folder because members are constructed in declaration order; the tree
    // goes in its "tree" subfolder.
    QString m_root = m_folder.File(QStringLiteral("tree"));
};

// All five option sets are written first, then compared in a single Python run.
TEST_F(XlsxReadersTest, OpenpyxlReadsWhatTheCsvListingShows) {
    MakeHostileTree(m_root);
    QJsonArray cases;
    for (const OptionSet& set : kOptionSets)
        cases.append(WriteCase(set));
    ExpectNoProblems(Compare(cases), cases);
}

TEST_F(XlsxReadersTest, LibreOfficeShowsTheRowsOfTheCsvListing) {
    if (!ziptest::HaveProgram(QStringLiteral("soffice")))
        GTEST_SKIP() << "no LibreOffice (libreoffice-calc-nogui)";
    MakeHostileTree(m_root);
    QJsonArray cases;
    QStringList workbooks;
    // LibreOffice is slow to start: three of the option sets, converted in one run.
    for (const OptionSet& set : kOptionSets) {
        // Keeps tree, split and dates, the sets where the name column or its indent differs from
        // the plain layout.
        if (!set.tree && !set.splitPath)
            continue;
        QJsonObject c = WriteCase(set);
        workbooks << c[QStringLiteral("xlsx")].toString();
        // soffice names each CSV after its workbook inside the lo folder; the script reads it as
        // UTF-8 and compares it row by row with the CSV listing.
        c[QStringLiteral("lo")] = m_folder.File(QStringLiteral("lo/") + c[QStringLiteral("name")].toString() +
                                                QStringLiteral(".csv"));
        cases.append(c);
    }
    // One conversion of all workbooks, with a profile of its own: UTF-8, comma, double quotes. A loaded
    // machine can make it slow; the test's own time limit still applies.
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"),
                  QStringList{QStringLiteral("-env:UserInstallation=file://") +
                                  m_folder.File(QStringLiteral("profile")),
                              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                              QStringLiteral("--outdir"), m_folder.File(QStringLiteral("lo"))} +
                      workbooks);
    // Eight minutes for the whole batch; channels are merged, so readAll shows LibreOffice's
    // messages on failure.
    ASSERT_TRUE(soffice.waitForFinished(480000)) << soffice.readAll().toStdString();
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    ExpectNoProblems(Compare(cases), cases);
}

// The two parts the writer adds carry the listing time as their date (zipinfo), every entry a valid one;
// the sheet names its dimension, which openpyxl's read-only mode takes as the sheet's size.
TEST_F(XlsxReadersTest, PartsAreDatedAndTheSheetNamesItsSize) {
    MakeHostileTree(m_root);
    QStringList workbooks;
    for (const OptionSet& set : kOptionSets)
        workbooks << WriteCase(set)[QStringLiteral("xlsx")].toString();
    // An empty listing: no rows at all.
    ListingFixture empty(m_folder.File(QStringLiteral("none")));
    // No folders at all, so the workbook has no listing rows.
    empty.Fill({});
    empty.engine->m_settings.m_options.m_nOutputType = OUTPUT_XLSX;
    workbooks << m_folder.File(QStringLiteral("empty.xlsx"));
    empty.Write(workbooks.back());

    for (const QString& workbook : workbooks) {
        // Names the workbook in every failure raised inside the loop.
        SCOPED_TRACE(workbook.toStdString());
        // zipinfo -T: "?rw-------  2.0 fat  123 t- defN 20231114.221320 docProps/core.xml"
        int code = -1;
        const QStringList lines =
            QString::fromUtf8(ziptest::RunProgram(QStringLiteral("zipinfo"), {QStringLiteral("-T"), workbook},
                                                  QString(), &code))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(code, 0);
        int entries = 0;
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Only entry lines pass: eight fields with a date field of yyyyMMdd.HHmmss, 15
            // characters; zipinfo's header and total lines are skipped.
            if (fields.size() != 8 || fields[6].size() != 15)
                continue;
            ++entries;
            const QDateTime date = QDateTime::fromString(fields[6], QStringLiteral("yyyyMMdd.HHmmss"));
            // Every entry, template parts included, must carry a date that parses.
            EXPECT_TRUE(date.isValid()) << line.toStdString();
            // The listing time of the fixture, 2023-11-14 22:13:20 UTC, in the fixture's zone (UTC).
            if (fields[7] == QLatin1String("docProps/core.xml") ||
                fields[7] == QLatin1String("xl/worksheets/sheet1.xml")) {
                // Only the two parts the writer adds must carry the fixture's listing time; the
                // template's parts may keep their own dates.
                EXPECT_EQ(fields[6], QStringLiteral("20231114.221320")) << line.toStdString();
            }
        }
        // More than two entries: at least one template part besides the two added ones.
        EXPECT_GT(entries, 2);
    }

    int code = -1;
    // Prints six space-separated values per workbook: the read-only load's computed dimension,
    // rows and columns, then the full load's dimensions, rows and columns.
    const QString sizes = QStringLiteral(
        "import openpyxl, sys\n"
        "for path in sys.argv[1:]:\n"
        "    fast = openpyxl.load_workbook(path, read_only=True).active\n"
        "    full = openpyxl.load_workbook(path).active\n"
        "    print(fast.calculate_dimension(), fast.max_row, fast.max_column, full.dimensions, full.max_row,"
        " full.max_column)");
    const QByteArray out =
        ziptest::RunProgram(m_python, QStringList{QStringLiteral("-c"), sizes} + workbooks, QString(), &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    const QStringList results = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(results.size(), workbooks.size()) << out.toStdString();
    for (const QString& line : results) {
        const QStringList f = line.split(QLatin1Char(' '));
        ASSERT_EQ(f.size(), 6) << line.toStdString();
        // Each read-only value must equal the full load's, so the declared dimension matches the
        // cells actually written.
        EXPECT_EQ(f[0], f[3]) << line.toStdString();
        EXPECT_EQ(f[1], f[4]) << line.toStdString();
        EXPECT_EQ(f[2], f[5]) << line.toStdString();
    }
    // The widest sheet: the split path takes a column per level.
    EXPECT_GT(results[2].split(QLatin1Char(' '))[2].toInt(), 5) << results[2].toStdString();
    // The empty listing ends last in workbooks; its sheet must still report one cell.
    EXPECT_EQ(results.back(), QStringLiteral("A1:A1 1 1 A1:A1 1 1"));
}

// Texts longer than a cell holds (paths of up to 37,000 characters) are cut to the limit, their last
// character the mark; the run reports it once. openpyxl and LibreOffice read the cut texts.
TEST_F(XlsxReadersTest, TextsLongerThanACellHoldsAreCut) {
    // 150 nested folders of 250-character names, a file in the deepest.
    std::vector<std::string> paths{""};
    // Level k's path is k × 251 characters, so from level 131 (32,881) on a path passes the
    // 32,767-character cell limit; level 150 reaches 37,650. Letters cycle with level % 26.
    for (int level = 0; level < 150; ++level)
        paths.push_back(paths.back() + "/" + std::string(250, static_cast<char>('a' + level % 26)));
    std::vector<FolderSpec> specs;
    for (const std::string& path : paths)
        specs.push_back({path.c_str(), {}});
    specs.back().files.emplace_back("bottom.txt", 7);
    ListingFixture fixture(m_root);
    fixture.Fill(specs);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    UseFindCsvColumns(o);
    o.m_bDirectoryRows = 1;
    // Written before the output type changes, so the CSV listing holds every text whole, as the
    // script's reference.
    const QString csv = m_folder.File(QStringLiteral("long.csv"));
    fixture.Write(csv);
    o.m_nOutputType = OUTPUT_XLSX;
    o.m_bAutoColumnWidths = 1; // two passes: the measuring pass reports nothing
    const QString xlsx = m_folder.File(QStringLiteral("long.xlsx"));
    // Cleared so that the single report checked below comes from this XLSX write only.
    fixture.engine->m_output.m_outputProblems.clear();
    fixture.Write(xlsx);

    // The CSV listing holds the whole texts: the cells expected cut.
    const char* const script = R"PY(
import csv, json, sys, openpyxl
limit, mark = 32767, "\u2026"
with open(sys.argv[2], encoding="utf-8-sig", newline="") as f:
    expected = [row for row in csv.reader(f) if row]
problems, cut = [], 0
sheet = openpyxl.load_workbook(sys.argv[1]).active
for number, (row, want) in enumerate(zip(sheet.iter_rows(values_only=True), expected), start=1):
    for value, text in zip(row, want):
        value = value if isinstance(value, str) else ("" if value is None else str(value))
        if len(text) > limit:
            cut += 1
            text = text[:limit - 1] + mark
        if len(text) >= limit - 1 and value != text:
            problems.append("row %d: %d characters ending %r, expected %d ending %r"
                            % (number, len(value), value[-3:], len(text), text[-3:]))
print(json.dumps({"cut": cut, "rows": sheet.max_row, "expected": len(expected), "problems": problems[:10]}))
)PY";
    int code = -1;
    const QByteArray out = ziptest::RunProgram(
        m_python, {QStringLiteral("-c"), QString::fromUtf8(script), xlsx, csv}, QString(), &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    // Cutting must not drop or add rows: the sheet holds as many rows as the CSV listing.
    EXPECT_EQ(result[QStringLiteral("rows")], result[QStringLiteral("expected")]);
    EXPECT_TRUE(result[QStringLiteral("problems")].toArray().isEmpty()) << out.toStdString();
    const int cut = result[QStringLiteral("cut")].toInt();
    // Rows 131 to 150 alone give over ten texts past the limit.
    EXPECT_GT(cut, 10);
    ASSERT_EQ(fixture.engine->m_output.m_outputProblems.size(), 1);
    // The run's one report must name the same number of cut cells that the script counted.
    EXPECT_TRUE(fixture.engine->m_output.m_outputProblems[0].contains(QStringLiteral(" %1 cells ").arg(cut)))
        << fixture.engine->m_output.m_outputProblems[0].toStdString();

    // The openpyxl checks above have already run when LibreOffice is missing.
    if (!ziptest::HaveProgram(QStringLiteral("soffice")))
        GTEST_SKIP() << "no LibreOffice (libreoffice-calc-nogui)";
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + m_folder.File(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                   m_folder.File(QStringLiteral("lo")), xlsx});
    ASSERT_TRUE(soffice.waitForFinished(480000)) << soffice.readAll().toStdString();
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    const QString lo = QString::fromUtf8(ReadAllBytes(m_folder.File(QStringLiteral("lo/long.csv"))));
    // LibreOffice quotes text fields; these hold no quote or comma of their own.
    int found = 0;
    // Splitting on newlines and commas is enough here: the long names are letters only and the cut
    // mark is no comma.
    for (const QString& line : lo.split(QLatin1Char('\n')))
        for (QString field : line.split(QLatin1Char(','))) {
            if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
                field = field.mid(1, field.size() - 2);
            // A cut text is exactly kCellTextLimit characters ending in the mark; LibreOffice must
            // show as many of them as openpyxl did.
            if (field.size() == ExcelOutput::kCellTextLimit && field.endsWith(QChar(ExcelOutput::kCutMark)))
                ++found;
        }
    EXPECT_EQ(found, cut);
}

// Names that XML cannot hold as they are, or that read as the spreadsheet escape "_xHHHH_", reach
// LibreOffice as they were named.
TEST_F(XlsxReadersTest, LibreOfficeReadsEscapedNamesAsNamed) {
    if (!ziptest::HaveProgram(QStringLiteral("soffice")))
        GTEST_SKIP() << "no LibreOffice (libreoffice-calc-nogui)";
    const char* const names[] = {
        "\xEF\xBF\xBEswapped", // U+FFFE
        "a\xEF\xBF\xBE\xEF\xBF\xBE", "_x0041_", "x_x0009_y", "a_x005F_b", "_xfffe_", "_x00",
    };
    // Every name is a file of the root folder, so each appears as one text cell.
    FolderSpec root{"", {}};
    for (const char* name : names)
        root.files.emplace_back(name, 1);
    ListingFixture fixture(m_root);
    fixture.Fill({root});
    fixture.engine->m_settings.m_options.m_nOutputType = OUTPUT_XLSX;
    const QString xlsx = m_folder.File(QStringLiteral("escaped.xlsx"));
    fixture.Write(xlsx);

    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + m_folder.File(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                   m_folder.File(QStringLiteral("lo")), xlsx});
    ASSERT_TRUE(soffice.waitForFinished(480000)) << soffice.readAll().toStdString();
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    // LibreOffice quotes text fields; these names hold no quote, comma or line break.
    QStringList fields;
    // Fields from all rows are pooled: each name only has to appear somewhere in LibreOffice's
    // CSV.
    for (const QString& line :
         QString::fromUtf8(ReadAllBytes(m_folder.File(QStringLiteral("lo/escaped.csv"))))
             .split(QLatin1Char('\n')))
        for (QString field : line.split(QLatin1Char(','))) {
            if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
                field = field.mid(1, field.size() - 2);
            fields << field;
        }
    for (const char* name : names)
        EXPECT_TRUE(fields.contains(QString::fromUtf8(name))) << name << "\n"
                                                              << fields.join(u'|').toStdString();
}

// 12,000 files in preview mode with the limit on must give 10,000 listing rows and the truncation
// notice as row 10,001.
TEST_F(XlsxReadersTest, PreviewWorkbookEndsWithTheNotice) {
    std::vector<std::string> names;
    // Names run from f100000 to f111999; six digits each, so name order and number order agree.
    for (int i = 0; i < 12000; ++i)
        names.push_back('f' + std::to_string(100000 + i));
    FolderSpec rootFiles{"", {}};
    for (const std::string& name : names)
        rootFiles.files.emplace_back(name.c_str(), 1);
    ListingFixture fixture(m_root);
    fixture.Fill({rootFiles});
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_nOutputType = OUTPUT_XLSX;
    // Without folder rows or headers the sheet's first row is the first file, so row 10,000 is
    // f109999.
    o.m_bDirectoryRows = 0;
    o.m_bLimitHtmlPreview = 1;
    // The preview run mode is what applies the limit; the other tests write in RUN_SAVE.
    fixture.engine->m_settings.m_nRunMode = RUN_PREVIEW;
    const QString xlsx = m_folder.File(QStringLiteral("preview.xlsx"));
    fixture.Write(xlsx);
    int code = -1;
    const QByteArray out = ziptest::RunProgram(
        m_python,
        {QStringLiteral("-c"),
         QStringLiteral("import openpyxl, sys\n"
                        "s = openpyxl.load_workbook(sys.argv[1]).active\n"
                        "print(s.max_row); print(s.cell(10000, 1).value); print(s.cell(10001, 1).value)"),
         xlsx},
        QString(), &code);
    ASSERT_EQ(code, 0);
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("10001"));
    EXPECT_EQ(lines[1], QStringLiteral("f109999"));
    // The last row must hold the program's preview notice text, as Globals supplies it.
    EXPECT_EQ(lines[2], Globals().Text(IDS_PREVIEW_TRUNCATED));
}

} // namespace
