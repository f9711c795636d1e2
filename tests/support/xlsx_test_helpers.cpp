/*
 * Helpers for workbook tests: pointing the program folder at the build tree, reading one stored
 * part of a written workbook, finding a python3 that can import openpyxl, setting the date and
 * time formats, checking that XML is well-formed, and making local file times under a chosen TZ.
 */
#include "tests/support/xlsx_test_helpers.h"

#include "archive/ZipReader.h"
#include "model/Globals.h"
#include "tests/support/zip_test_helpers.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

void UseBuildProgramFolder() {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    // From here on, anything that reads the program folder gets the AM_BIN_DIR path.
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
}

QByteArray ReadWorkbookPart(const QString& workbook, const QString& part) {
    ZipReader reader;
    if (!reader.Open(workbook))
        return {};
    const auto it = reader.Entries().find(part);
    if (it == reader.Entries().end())
        return {};
    int readCode = 0;
    int closeCode = 0;
    // The part is read in 64 KiB pieces. A nonzero read or close code makes the result empty, the
    // same as a missing part.
    const QByteArray data = ziptest::ReadEntry(reader, it->second, 65536, &readCode, &closeCode);
    reader.Close();
    return readCode == 0 && closeCode == 0 ? data : QByteArray();
}

QString PythonWithOpenpyxl() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const QString program = QString::fromLatin1(candidate);
        // An absolute candidate that is missing or not executable is skipped without starting a
        // process; the bare name is found through the PATH search when it runs.
        if (program.startsWith(QLatin1Char('/')) && !QFileInfo(program).isExecutable())
            continue;
        int code = -1;
        ziptest::RunProgram(program, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}, QString(),
                            &code);
        if (code == 0)
            return program;
    }
    return {};
}

void SetDateAndTimeFormat(ListingOptions& o, int d, int t, bool showTime) {
    o.m_nDateFormat = d;
    o.m_nTimeFormat = t;
    o.m_strDatePattern = DatePatternForFormat(d);
    o.m_strTimePattern = TimePatternForFormat(t, QLatin1Char('.'));
    o.m_nTimeWidth = TimeWidthForFormat(t);
    o.m_bShowTimeInDates = showTime ? 1 : 0;
}

QString XmlError(const QString& xml) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

FileTime LocalTime(int year, int month, int day, int hour) {
    SystemTime st;
    st.year = static_cast<uint16_t>(year);
    st.month = static_cast<uint16_t>(month);
    st.day = static_cast<uint16_t>(day);
    st.hour = static_cast<uint16_t>(hour);
    FileTime ft = 0;
    // A failed conversion fails the test but still returns 0. Minutes and seconds are not set
    // here.
    EXPECT_TRUE(LocalSystemTimeToFileTime(st, ft));
    return ft;
}

void UseTimeZone(const char* zone) {
    // The TZ variable changes for the whole process until it is set again, and tzset makes the C
    // library read it again.
    setenv("TZ", zone, 1);
    tzset();
}
