// The preview's sheet reader on a small workbook whose cells share one very long date code: the code is
// parsed once and each cell's text has a bound, measured in a child process.
#include "app/window/preview/XlsxNumberFormat.h"
#include "app/window/preview/XlsxSheetReader.h"
#include "tests/support/child_bounds.h"

#include <gtest/gtest.h>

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

} // namespace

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
