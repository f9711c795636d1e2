// The preview's sheet reader on date codes: a small workbook whose cells share one very long code is read
// with the code parsed once and each cell's text bounded (measured in a child process), and codes of the
// usual kinds show as LibreOffice shows them.
#include "app/window/preview/XlsxNumberFormat.h"
#include "app/window/preview/XlsxSheetReader.h"
#include "tests/support/child_bounds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Writes a workbook whose first sheet has argv[2] cells of the day serial 45000 (Wednesday 2023-03-15)
// in column A, shown with a code of argv[3] times "dddd ", and one cell in B1 shown with a code of 51
// times "dddd " (255 characters, the longest code spreadsheet programs take).
const char kMakeWorkbook[] = R"PY(
import sys, zipfile
path, cells, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rows = ''.join('<row r="%d"><c r="A%d" s="1"><v>45000</v></c>%s</row>'
               % (i, i, '<c r="B1" s="2"><v>45000</v></c>' if i == 1 else '')
               for i in range(1, cells + 1))
styles = ('<styleSheet %s><numFmts count="2"><numFmt numFmtId="164" formatCode="%s"/>'
          '<numFmt numFmtId="165" formatCode="%s"/></numFmts><cellXfs count="3"><xf numFmtId="0"/>'
          '<xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>'
          % (ns, 'dddd ' * repeats, 'dddd ' * 51))
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook %s><sheets><sheet name="S" sheetId="1"/></sheets></workbook>' % ns)
    z.writestr('xl/styles.xml', styles)
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, rows))
)PY";

// Writes a workbook whose first sheet has in row n the day serial argv[2] shown with the code argv[2 + n].
const char kMakeCodesWorkbook[] = R"PY(
import sys, zipfile
from xml.sax.saxutils import quoteattr
path, serial, codes = sys.argv[1], sys.argv[2], sys.argv[3:]
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rows = ''.join('<row r="%d"><c r="A%d" s="%d"><v>%s</v></c></row>' % (i, i, i, serial)
               for i in range(1, len(codes) + 1))
formats = ''.join('<numFmt numFmtId="%d" formatCode=%s/>' % (163 + i, quoteattr(code))
                  for i, code in enumerate(codes, 1))
xfs = '<xf numFmtId="0"/>' + ''.join('<xf numFmtId="%d" applyNumberFormat="1"/>' % (163 + i)
                                     for i in range(1, len(codes) + 1))
styles = ('<styleSheet %s><numFmts count="%d">%s</numFmts><fonts count="1"><font/></fonts>'
          '<fills count="1"><fill/></fills><borders count="1"><border/></borders>'
          '<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="%d">%s</cellXfs></styleSheet>'
          % (ns, len(codes), formats, len(codes) + 1, xfs))
types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/styles.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr('xl/_rels/workbook.xml.rels',
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/></Relationships>' % (rel, rel))
    z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
               '</sheets></workbook>' % (ns, rel))
    z.writestr('xl/styles.xml', styles)
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, rows))
)PY";

} // namespace

// Date codes of the usual kinds, and a long one, show as LibreOffice shows them: parsing a code once
// changed no text.
TEST(XlsxDateCodes, ShowAsLibreOfficeShowsThem) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (python.isEmpty() || soffice.isEmpty())
        GTEST_SKIP() << "python3 or LibreOffice (libreoffice-calc-nogui) is not installed";
    const QStringList codes = {
        QStringLiteral("yyyy-mm-dd hh:mm:ss"),
        QStringLiteral("dddd, mmmm d, yyyy"),
        QStringLiteral("d-mmm-yy"),
        QStringLiteral("mmm yyyy"),
        QStringLiteral("h:mm AM/PM"),
        QStringLiteral("hh:mm:ss.000"),
        QStringLiteral("mm:ss"),
        QStringLiteral("\"Day \"d\\/m"),
        // LibreOffice keeps no more than 100 parts of a code.
        QStringLiteral("dddd mmmm ").repeated(10) + QStringLiteral("yyyy"),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("codes.xlsx"));
    QProcess make;
    // Wednesday 2023-03-15 18:22:13.250
    make.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(kMakeCodesWorkbook), path,
                                   QStringLiteral("45000.76543113426")} +
                           codes);
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    office.setProcessEnvironment(env);
    office.start(soffice,
                 {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1"), QStringLiteral("--outdir"),
                  dir.path(), path});
    ASSERT_TRUE(office.waitForFinished(180000));
    QFile csv(dir.filePath(QStringLiteral("codes.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    QStringList shown = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : shown) {
        line = line.trimmed();
        if (line.size() >= 2 && line.startsWith(u'"') && line.endsWith(u'"'))
            line = line.mid(1, line.size() - 2);
    }

    CAmXlsxSheetReader sheet;
    QString error;
    ASSERT_TRUE(sheet.Read(path, &error)) << error.toStdString();
    ASSERT_EQ(sheet.Cells().size(), size_t(codes.size()));
    ASSERT_EQ(shown.size(), codes.size()) << shown.join(u'|').toStdString();
    for (const auto& cell : sheet.Cells())
        EXPECT_EQ(cell.text.toStdString(), shown[cell.row].toStdString()) << codes[cell.row].toStdString();
}

// 10,000 cells in a 20,000-character code took 651 MB and minutes: the code was read again for each cell
// and each cell's text was as long as the code. Now each cell shows at most kMaxDateText characters, and
// a 255-character code is shown whole.
TEST(XlsxSheetBound, CellsOfOneLongDateCode) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    constexpr int kCells = 10000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("long-code.xlsx"));
    QProcess make;
    make.start(python, {QStringLiteral("-c"), QString::fromUtf8(kMakeWorkbook), path, QString::number(kCells),
                        QStringLiteral("4000")});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    const BoundedRun run = RunBoundedInChild(
        [&path] {
            CAmXlsxSheetReader sheet;
            QString error;
            if (!sheet.Read(path, &error))
                return error.toUtf8();
            int cut = 0;
            QString whole;
            for (const auto& cell : sheet.Cells()) {
                if (cell.column == 1)
                    whole = cell.text;
                else if (cell.text.size() == XlsxNumberFormat::kMaxDateText &&
                         cell.text.startsWith(QStringLiteral("Wednesday Wednesday ")))
                    ++cut;
            }
            return QByteArray::number(sheet.Cells().size()) + ' ' + QByteArray::number(cut) + ' ' +
                   QByteArray::number(whole == QStringLiteral("Wednesday ").repeated(51));
        },
        10, 256);
    ASSERT_TRUE(run.finished) << "signal " << run.signal << ", exit code " << run.exitCode;
    RecordProperty("peakRiseKiB", int(run.peakRiseKiB));
    EXPECT_EQ(run.report, QByteArray::number(kCells + 1) + ' ' + QByteArray::number(kCells) + " 1");
    // The cells' text, and room for the reader and the sheet's XML.
    const long bound = long(kCells) * XlsxNumberFormat::kMaxDateText * 2 / 1024 + 16 * 1024;
    EXPECT_LT(run.peakRiseKiB, bound);
}
