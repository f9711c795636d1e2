/*
 * Checks the xlsx preview against independent readers: workbooks made by LibreOffice from a CSV,
 * by openpyxl, or by a Python zip script from hand-written XML are read with CAmXlsxSheetReader.
 * Its cells are compared with what openpyxl or a LibreOffice CSV export reports. The XlsxView
 * fixture owns a QApplication, a temporary folder and a python3 path, and writes the zip script in
 * SetUp so MakeWorkbook can build a workbook from a map of part names to XML. CAmXlsxTableView is
 * checked for copying cells as tab-separated lines and for showing "Preview not available" on
 * damaged files. Tests skip when python3, openpyxl or soffice cannot be found.
 */
#include "app/window/preview/XlsxSheetReader.h"
#include "app/window/preview/XlsxTableView.h"
#include "model/Globals.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <map>

namespace {

// Writes a workbook of the given parts with Python's zipfile; "bomb" declares the sheet smaller than it is.
const char kMakeWorkbook[] = "import sys, zipfile, json, struct\n"
                             "parts = json.load(open(sys.argv[2]))\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    for name, text in parts.items():\n"
                             "        z.writestr(name, text)\n"
                             "if len(sys.argv) > 3:\n"
                             "    data = bytearray(open(sys.argv[1], 'rb').read())\n"
                             "    name = b'xl/worksheets/first.xml'\n"
                             "    for sig, size_at in ((b'PK\\x01\\x02', 24), (b'PK\\x03\\x04', 22)):\n"
                             "        i = data.find(sig)\n"
                             "        while i >= 0:\n"
                             "            n = 46 if sig == b'PK\\x01\\x02' else 30\n"
                             "            if data[i + n:i + n + len(name)] == name:\n"
                             "                struct.pack_into('<I', data, i + size_at, 100)\n"
                             "            i = data.find(sig, i + 4)\n"
                             "    open(sys.argv[1], 'wb').write(data)\n";

// "Listing" is the first sheet but points at rId7, and the relationships list rId8 first. A reader
// that takes the first relationship or the first worksheet part, rather than resolving the first
// sheet's r:id, lands on sheet1.xml and its "wrong sheet" text.
const char kWorkbookXml[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Listing\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"Other\" sheetId=\"2\" "
    "r:id=\"rId8\"/></sheets></workbook>";
// rId8 comes before rId7, so the order of relationships in the document disagrees with the order
// of sheets.
const char kRelsXml[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId8\" Type=\"ws\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId7\" Type=\"ws\" Target=\"worksheets/first.xml\"/></Relationships>";

// A python3 that has openpyxl (Debian's python3-openpyxl goes with /usr/bin/python3), empty when none.
QString PythonWithOpenpyxl() {
    // The PATH lookup may return this same interpreter again, or an empty string that the isEmpty
    // check skips; the first interpreter that can import openpyxl is returned.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    candidates << QStandardPaths::findExecutable(QStringLiteral("python3"));
    // QProcess::execute returns the interpreter's exit code, which is 0 only when the import
    // succeeded, and a negative value when the process cannot start.
    for (const QString& python : candidates) {
        if (!python.isEmpty() &&
            QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0)
            return python;
    }
    // Callers treat the empty result as a reason to skip the test.
    return QString();
}

// The fixture gives each test its own temporary folder, a QApplication for the widgets and
// clipboard, and the python3 found on PATH.
class XlsxView : public ::testing::Test {
protected:
    // The global columns are filled only once per process, guarded by the empty check. GTEST_SKIP
    // leaves SetUp early and skips the test body, so make.py is written only when python3 exists.
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        WriteFile(Path("make.py"), kMakeWorkbook);
    }
    // Every file a test makes lives in the temporary folder, which is removed with the fixture.
    QString Path(const QString& name) const { return m_dir.path() + u'/' + name; }
    QString Path(const char* name) const { return Path(QString::fromUtf8(name)); }
    // A workbook of parts (name to XML); the first sheet is "worksheets/first.xml".
    QString MakeWorkbook(const QString& name, const QString& sheetXml, const QString& sharedXml = QString(),
                         bool bomb = false) {
        // QJsonObject keeps its keys sorted, so the zip entries are written in key order rather
        // than in the order they are set here.
        QJsonObject parts;
        parts[QStringLiteral("xl/workbook.xml")] = QString::fromUtf8(kWorkbookXml);
        parts[QStringLiteral("xl/_rels/workbook.xml.rels")] = QString::fromUtf8(kRelsXml);
        parts[QStringLiteral("xl/worksheets/first.xml")] = sheetXml;
        // A decoy second sheet, so a reader that opens the wrong part shows "wrong sheet" instead
        // of the expected cells.
        parts[QStringLiteral("xl/worksheets/sheet1.xml")] =
            QStringLiteral("<worksheet><sheetData><row r=\"1\"><c "
                           "r=\"A1\" t=\"inlineStr\"><is><t>wrong "
                           "sheet</t></is></c></row></sheetData></worksheet>");
        // The sharedStrings part is added only when given, so workbooks without shared strings
        // lack that entry entirely.
        if (!sharedXml.isEmpty())
            parts[QStringLiteral("xl/sharedStrings.xml")] = sharedXml;
        WriteFile(Path("parts.json"), QJsonDocument(parts).toJson());
        // The arguments are the script, the output workbook and the parts file. The fourth "bomb"
        // argument makes the script rewrite the size fields of first.xml in both its local and
        // central zip headers to 100, far below what the entry inflates to.
        QStringList args{Path("make.py"), Path(name), Path("parts.json")};
        if (bomb)
            args << QStringLiteral("bomb");
        // The exit code is ignored; a workbook that failed to build shows up later as a Read or
        // Load failure on a missing file.
        QProcess::execute(m_python, args);
        return Path(name);
    }
    // Flattens the reader's cells into a map keyed by zero-based (row, column), as the
    // expectations are written. A repeated position keeps the last text.
    std::map<std::pair<int, int>, QString> Cells(const CAmXlsxSheetReader& sheet) {
        std::map<std::pair<int, int>, QString> cells;
        for (const auto& c : sheet.Cells())
            cells[{c.row, c.column}] = c.text;
        return cells;
    }

    // argc and argv are declared before m_app so they are initialized first. QApplication keeps a
    // reference to argc and to the argv array, so both must live as long as it does.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    QString m_python;
};

// LibreOffice converts a CSV with quoted commas, UTF-8, markup-like text, symbols and
// escape-shaped text into xlsx. openpyxl's reading of that workbook is the expected result for the
// reader, and the view's clipboard copy is checked on selected rows.
TEST_F(XlsxView, CellsEqualWhatOpenpyxlReadsFromALibreOfficeWorkbook) {
    const QString python = PythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed";
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    // The last row has three empty fields, so only "last" becomes a cell; the copy must still keep
    // the three leading tabs.
    WriteFile(Path("listing.csv"), "Name,Size,Ratio,Note\n"
                                   "alpha.txt,6,0.25,\"a, quoted\"\n"
                                   "b\xC3\xA9ta <i>.txt,1234567,-3.5,\n"
                                   "#%&.txt,0,1e-7,\xE6\x97\xA5\xE6\x9C\xAC\n"
                                   "_x0041_.txt,1,2,x_x0009_y\n" // text that reads as escapes
                                   ",,,last\n");
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME is pointed at the temporary folder, so LibreOffice's user profile is made there.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    office.setProcessEnvironment(env);
    office.start(soffice,
                 {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                  QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"),
                  QStringLiteral("xlsx"), QStringLiteral("--outdir"), m_dir.path(), Path("listing.csv")});
    // Waits at most 180000 ms for the conversion.
    ASSERT_TRUE(office.waitForFinished(180000));
    const QString workbook = Path("listing.xlsx");
    // The converter names its output after the input, so listing.csv gives listing.xlsx. Its
    // stderr is shown when the file is missing.
    ASSERT_TRUE(QFile::exists(workbook)) << office.readAllStandardError().toStdString();

    // openpyxl: every non-empty cell with its row, column, kind and value.
    WriteFile(Path("read.py"),
              "import sys, json, openpyxl\n"
              "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
              "out = []\n"
              "for row in ws.iter_rows():\n"
              "    for c in row:\n"
              "        if c.value is not None:\n"
              "            num = isinstance(c.value, (int, float))\n"
              "            out.append([c.row - 1, c.column - 1, num, c.value if num else str(c.value)])\n"
              "print(json.dumps(out))\n");
    // read.py prints one entry per non-empty cell: zero-based row and column, whether the value is
    // numeric, and the value.
    const QByteArray json = RunTool(python, {Path("read.py"), workbook});
    const QJsonArray expected = QJsonDocument::fromJson(json).array();
    ASSERT_FALSE(expected.isEmpty()) << "openpyxl could not read the workbook";

    CAmXlsxSheetReader sheet;
    QString error;
    ASSERT_TRUE(sheet.Read(workbook, &error)) << error.toStdString();
    auto cells = Cells(sheet);
    // Equal counts, together with the lookups below, mean the reader has no cells that openpyxl
    // does not.
    EXPECT_EQ(cells.size(), size_t(expected.size()));
    for (const QJsonValue& v : expected) {
        const QJsonArray cell = v.toArray();
        const std::pair<int, int> at{cell[0].toInt(), cell[1].toInt()};
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.first).arg(at.second).toStdString());
        // ASSERT stops at the first missing cell, since cells[at] below would otherwise insert an
        // empty entry.
        ASSERT_TRUE(cells.count(at));
        // Numbers are compared by value, so text forms such as "1e-7" against 1E-07 do not matter.
        if (cell[2].toBool())
            EXPECT_DOUBLE_EQ(cells[at].toDouble(), cell[3].toDouble());
        else
            EXPECT_EQ(cells[at], cell[3].toString());
    }

    // The view: the same cells, copied as tab-separated lines.
    CAmXlsxTableView view;
    ASSERT_TRUE(view.Load(workbook));
    EXPECT_EQ(view.Table()->model()->rowCount(), sheet.RowCount());
    // Copy puts the loaded table on the clipboard: rows joined by newlines, cells by tabs.
    view.Copy();
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("Name\tSize\tRatio\tNote"));
    // Text shaped like _x0041_ or _x0009_ escapes must come through as typed, not decoded to A or
    // a tab.
    EXPECT_EQ(lines.value(4), QStringLiteral("_x0041_.txt\t1\t2\tx_x0009_y"));
    EXPECT_EQ(lines.value(5), QStringLiteral("\t\t\tlast"));
}

// A workbook openpyxl writes, of some megabytes (so read in many pieces, cut inside characters and
// tags), previews the cells openpyxl reads from it.
TEST_F(XlsxView, CellsEqualWhatOpenpyxlReadsFromItsOwnWorkbook) {
    // openpyxl writes 20000 rows and then reads them back, and the reader must agree on every
    // cell.
    const QString python = PythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed";
    // Each row holds text with é, CJK and an emoji outside the BMP (a surrogate pair in QString),
    // the int r*7, the float r/8 and a bool. Every fifth row also holds ' spaced  <&> ' repeated 1
    // to 40 times, with leading, trailing and doubled spaces and XML specials.
    WriteFile(Path("write.py"),
              "import sys, openpyxl\n"
              "wb = openpyxl.Workbook()\n"
              "ws = wb.active\n"
              "ws.title = 'Listing'\n"
              "for r in range(1, 20001):\n"
              "    ws.append(['caf\\u00e9 \\u65e5\\u672c %d \\U0001F600' % r, r * 7, r / 8, r % 3 == 0,\n"
              "               None if r % 5 else ' spaced  <&> ' * (r % 40 + 1)])\n"
              "wb.save(sys.argv[1])\n");
    const QString workbook = Path("openpyxl.xlsx");
    RunTool(python, {Path("write.py"), workbook});
    ASSERT_TRUE(QFile::exists(workbook));
    // Booleans become TRUE or FALSE to match the preview's text. Only floats are flagged numeric:
    // r/8 gives values such as 1.0, whose Python text "1.0" could differ from the preview's while
    // being equal in value. Ints compare as text, e.g. "7".
    WriteFile(Path("read.py"),
              "import sys, json, openpyxl\n"
              "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
              "out = []\n"
              "for row in ws.iter_rows():\n"
              "    for c in row:\n"
              "        v = c.value\n"
              "        if v is not None:\n"
              "            text = ('TRUE' if v else 'FALSE') if isinstance(v, bool) else str(v)\n"
              "            out.append([c.row - 1, c.column - 1, isinstance(v, float), text])\n"
              "print(json.dumps(out))\n");
    const QJsonArray expected = QJsonDocument::fromJson(RunTool(python, {Path("read.py"), workbook})).array();
    // Four cells are set in every row, and the fifth only when r % 5 == 0 (4000 rows): 80000 +
    // 4000 = 84000.
    ASSERT_EQ(expected.size(), 20000 * 4 + 20000 / 5);

    CAmXlsxSheetReader sheet;
    QString error;
    ASSERT_TRUE(sheet.Read(workbook, &error)) << error.toStdString();
    auto cells = Cells(sheet);
    EXPECT_EQ(cells.size(), size_t(expected.size()));
    // Only the first five mismatches are reported, so a systematic fault does not print 84000
    // failures; the total is still checked below.
    int differing = 0;
    for (const QJsonValue& v : expected) {
        const QJsonArray cell = v.toArray();
        const std::pair<int, int> at{cell[0].toInt(), cell[1].toInt()};
        // A position the reader lacks is inserted as empty by cells[at] and counts as differing.
        const bool same = cell[2].toBool() ? cells[at].toDouble() == cell[3].toString().toDouble()
                                           : cells[at] == cell[3].toString();
        if (!same && ++differing <= 5)
            ADD_FAILURE() << at.first << "," << at.second << ": " << cells[at].toStdString() << " against "
                          << cell[3].toString().toStdString();
    }
    EXPECT_EQ(differing, 0);
}

// A hand-made workbook exercises shared strings, inline strings, booleans, cells without
// references, escape decoding and the sheet size limits.
TEST_F(XlsxView, FirstSheetSharedAndInlineStringsAndLimits) {
    // Shared string 1 is rich text, whose runs join into "rich text", while the rPh phonetic text
    // "hidden" must be left out.
    const QString shared = QStringLiteral("<sst><si><t>plain</t></si><si><r><t>rich "
                                          "</t></r><r><t>text</t></r><rPh><t>hidden</t></rPh></si></sst>");
    // E2 points at shared string 99, which does not exist, so it is absent from the expected
    // cells. The cells of row 3 carry no r and take columns A, B and C in order. XFE4 is one
    // column past the last (XFD), and row 1048577 is one row past the last, so both are dropped.
    const QString sheet = QStringLiteral(
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>&lt;b&gt;#%</t></is></c><c r=\"C2\"><v>2.5</v></c>"
        "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"s\"><v>99</v></c></row>"
        "<row r=\"3\"><c t=\"inlineStr\"><is><t>no ref</t></is></c><c><v>7</v></c>"
        "<c t=\"inlineStr\"><is><t>s_xFFFE__x005F_x0041_</t></is></c></row>"
        "<row r=\"4\"><c r=\"XFD4\"><v>1</v></c><c r=\"XFE4\"><v>2</v></c></row>"
        "<row r=\"1048576\"><c r=\"A1048576\"><v>3</v></c></row>"
        "<row r=\"1048577\"><c r=\"A1048577\"><v>4</v></c></row>"
        "</sheetData></worksheet>");
    CAmXlsxSheetReader reader;
    QString error;
    ASSERT_TRUE(reader.Read(MakeWorkbook(QStringLiteral("hand.xlsx"), sheet, shared), &error))
        << error.toStdString();
    EXPECT_EQ(reader.SheetName(), QStringLiteral("Listing"));
    auto cells = Cells(reader);
    // The escaped text traces as: _xFFFE_ becomes U+FFFE, and _x005F_ becomes an underscore
    // followed by a literal x0041_, which gives "_x0041_" and not "A". The boolean 1 shows as
    // TRUE, and &lt;b&gt; is unescaped by the XML parser.
    const std::map<std::pair<int, int>, QString> expected{
        {{0, 0}, QStringLiteral("plain")}, {{0, 2}, QStringLiteral("rich text")},
        {{1, 1}, QStringLiteral("<b>#%")}, {{1, 2}, QStringLiteral("2.5")},
        {{1, 3}, QStringLiteral("TRUE")},  {{2, 0}, QStringLiteral("no ref")},
        {{2, 1}, QStringLiteral("7")},     {{2, 2}, QStringLiteral(u"s\uFFFE_x0041_")},
        {{3, 16383}, QStringLiteral("1")}, {{1048575, 0}, QStringLiteral("3")},
    };
    EXPECT_EQ(cells, expected);
    // The counts reach the limits from the kept cells: A1048576 gives 1048576 rows and XFD4 gives
    // column index 16383, so 16384 columns.
    EXPECT_EQ(reader.RowCount(), 1048576);
    EXPECT_EQ(reader.ColumnCount(), 16384);
}

// Each kind of damage must fail Load and show the not-available state, while the same sheet in an
// intact workbook still loads.
TEST_F(XlsxView, DamagedWorkbooksShowPreviewNotAvailable) {
    // A 20000-digit value makes the sheet large. Taking half of the zip drops its end, where the
    // central directory lies.
    const QString sheet = QStringLiteral("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>") +
                          QString(20000, u'1') + QStringLiteral("</v></c></row></sheetData></worksheet>");
    WriteFile(Path("text.xlsx"), "not a workbook");
    const QString good = MakeWorkbook(QStringLiteral("good.xlsx"), sheet);
    WriteFile(Path("truncated.xlsx"), ReadFile(good).left(ReadFile(good).size() / 2));
    // The cases are: not a zip, a truncated zip, no file, a declared size of 100 for an entry that
    // inflates to over 20000 bytes, and unclosed XML.
    const QString paths[] = {
        Path("text.xlsx"),
        Path("truncated.xlsx"),
        Path("missing.xlsx"),
        MakeWorkbook(QStringLiteral("bomb.xlsx"), sheet, QString(), true),
        MakeWorkbook(QStringLiteral("badxml.xlsx"), QStringLiteral("<worksheet><sheetData><row>")),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // A fresh view for each path, so no state from an earlier failure carries over.
        CAmXlsxTableView view;
        EXPECT_FALSE(view.Load(path));
        EXPECT_FALSE(view.IsAvailable());
        EXPECT_FALSE(view.Reason().isEmpty());
        bool notAvailable = false;
        // Any child label showing the text counts.
        for (QLabel* label : view.findChildren<QLabel*>())
            notAvailable = notAvailable || label->text() == QStringLiteral("Preview not available");
        EXPECT_TRUE(notAvailable);
        // The failed state shows exactly one push button and offers nothing to print.
        EXPECT_EQ(view.findChildren<QPushButton*>().size(), 1);
        EXPECT_EQ(view.PrintDocument(), nullptr);
    }
    // The good one reads.
    CAmXlsxTableView view;
    // The intact workbook loads, so the failures above come from the damage, not from MakeWorkbook
    // or the long cell.
    EXPECT_TRUE(view.Load(good));
}

} // namespace

namespace {

// The preview shows a listing's dates and times as the workbook's number formats say, as LibreOffice
// shows them, for each date and time format of the format page.
TEST_F(XlsxView, ListingDatesShowAsLibreOfficeShowsThem) {
    // The program itself writes each listing workbook, and LibreOffice's CSV export of that
    // workbook gives the date text expected from the reader.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    ProgramRunner runner;
    const QString folder = runner.Home() + QStringLiteral("/dated");
    const struct {
        const char* name;
        const char* time;
    } files[] = {{"new-year.txt", "2024-01-01 00:00:00"},
                 {"noon.txt", "2023-07-15 12:34:56.789"},
                 {"late.txt", "1999-12-31 23:59:28.250"}};
    for (const auto& f : files) {
        // touch -d sets each file's modification time, including fractional seconds, which the
        // listing's date column then shows.
        WriteFile(folder + u'/' + QLatin1String(f.name), "x");
        RunTool(QStringLiteral("touch"),
                {QStringLiteral("-d"), QLatin1String(f.time), folder + u'/' + QLatin1String(f.name)});
    }
    // 1234 date format, 1236 time format (with 1441 times shown).
    const struct {
        int date;
        int time;
    } formats[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}};
    for (const auto& format : formats) {
        SCOPED_TRACE(QStringLiteral("date %1 time %2").arg(format.date).arg(format.time).toStdString());
        const QString workbook = Path(QStringLiteral("listing-%1-%2.xlsx").arg(format.date).arg(format.time));
        // The options come before -l, which is followed by the folder to list and the workbook to
        // write.
        const ProgramResult run =
            runner.Run({QStringLiteral("-c"), QStringLiteral("1713=1"), QStringLiteral("1389=1"),
                        QStringLiteral("1215=1"), QStringLiteral("1391=0"), QStringLiteral("1441=1"),
                        QStringLiteral("1234=%1").arg(format.date),
                        QStringLiteral("1236=%1").arg(format.time), QStringLiteral("-l"), folder, workbook});
        // A failed run shows the program's stderr.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

        QProcess office;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        office.setProcessEnvironment(env);
        // The CSV holds the cells as LibreOffice renders them; the output keeps the workbook's
        // base name with a .csv extension.
        office.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                               QStringLiteral("--convert-to"),
                               QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"),
                               QStringLiteral("--outdir"), m_dir.path(), workbook});
        ASSERT_TRUE(office.waitForFinished(180000));
        const QString csv = QString(workbook).replace(QStringLiteral(".xlsx"), QStringLiteral(".csv"));
        const QStringList lines =
            QString::fromUtf8(ReadFile(csv)).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << office.readAllStandardError().toStdString();

        CAmXlsxSheetReader sheet;
        QString error;
        ASSERT_TRUE(sheet.Read(workbook, &error)) << error.toStdString();
        // Rows are found by a cell ending in .txt. The date column is the column of the "Last
        // write date" header, the last one when repeated. Each file name is then mapped to the
        // text in that column of its row.
        std::map<QString, QString> previewDates; // name to the date cell shown
        std::map<int, QString> rowNames;
        for (const auto& c : sheet.Cells())
            if (c.text.endsWith(QStringLiteral(".txt")))
                rowNames[c.row] = c.text;
        int dateColumn = -1;
        for (const auto& c : sheet.Cells())
            if (c.text == QStringLiteral("Last write date"))
                dateColumn = c.column;
        ASSERT_GE(dateColumn, 0);
        for (const auto& c : sheet.Cells())
            if (rowNames.count(c.row) && c.column == dateColumn)
                previewDates[rowNames[c.row]] = c.text;
        int compared = 0;
        for (const QString& line : lines) {
            // trimmed drops any trailing carriage return, and quoted fields lose their surrounding
            // quotes before comparing.
            QStringList fields = line.trimmed().split(u'\t');
            for (QString& field : fields)
                if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
                    field = field.mid(1, field.size() - 2);
            // Only rows whose first field is a file name are compared; the date is taken from the
            // second field.
            if (fields.size() < 2 || !fields[0].endsWith(QStringLiteral(".txt")))
                continue;
            EXPECT_EQ(previewDates[fields[0]], fields[1]) << fields[0].toStdString();
            ++compared;
        }
        // Each of the three files must be found and compared once.
        EXPECT_EQ(compared, 3) << lines.join(u'|').toStdString();
    }
}

} // namespace
