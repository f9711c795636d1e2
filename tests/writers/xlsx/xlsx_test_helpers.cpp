/*
 * Helpers for the workbook tests. They point the globals at the build tree, which holds the
 * generated template, and read a single stored part out of a workbook. They also find a python3
 * that can import openpyxl and set the date and time options the way the format page does.
 */
#include "tests/writers/xlsx/xlsx_test_helpers.h"

#include "archive/ZipReader.h"
#include "model/Globals.h"
#include "tests/support/zip_test_helpers.h"

#include <QFileInfo>

void UseBuildProgramFolder() {
    // The text table and columns are set up only once, when no column exists yet.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
}

QByteArray ReadWorkbookPart(const QString& workbook, const QString& part) {
    ZipReader reader;
    // A workbook that does not open, or lacks the part, gives an empty array.
    if (!reader.Open(workbook))
        return {};
    const auto it = reader.Entries().find(part);
    if (it == reader.Entries().end())
        return {};
    int readCode = 0;
    int closeCode = 0;
    const QByteArray data = ziptest::ReadEntry(reader, it->second, 65536, &readCode, &closeCode);
    reader.Close();
    // A read or close error also gives an empty array rather than partial data.
    return readCode == 0 && closeCode == 0 ? data : QByteArray();
}

QString PythonWithOpenpyxl() {
    // An absolute candidate that is not executable is skipped; the bare name is looked up on the
    // search path when run.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const QString program = QString::fromLatin1(candidate);
        if (program.startsWith(QLatin1Char('/')) && !QFileInfo(program).isExecutable())
            continue;
        int code = -1;
        ziptest::RunProgram(program, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}, QString(),
                            &code);
        // The first candidate whose import of openpyxl exits with 0 is returned.
        if (code == 0)
            return program;
    }
    return {};
}

void SetDateAndTimeFormat(ListingOptions& o, int d, int t, bool showTime) {
    o.m_nDateFormat = d;
    o.m_nTimeFormat = t;
    o.m_strDatePattern = DatePatternForFormat(d);
    // The time pattern takes '.' as the separator of its fraction of a second.
    o.m_strTimePattern = TimePatternForFormat(t, QLatin1Char('.'));
    o.m_nTimeWidth = TimeWidthForFormat(t);
    o.m_bShowTimeInDates = showTime ? 1 : 0;
}
