/*
 * Unit tests of the pieces the workbook writer builds from. They cover escaping of cell text, and
 * the unescaping that reverses it, as well as column letters and sheet dimension references. Day
 * serial numbers are checked in several time zones, along with column width elements, a listing
 * with no columns, and the core properties part. Wherever XML is produced, XmlError must return an
 * empty string, meaning the text parses.
 */
#include "platform/FileTime.h"
#include "tests/support/writer_input.h"
#include "tests/support/xlsx_test_helpers.h"
#include "writers/xlsx/CoreProperties.h"
#include "writers/xlsx/ExcelOutput.h"
#include "writers/xlsx/SheetXml.h"

#include <gtest/gtest.h>

TEST(ExcelSheetText, EscapesEntitiesAndReplacesWhatXmlForbids) {
    const QString fffd(QChar(0xFFFD));
    // Controls other than tab, line feed and carriage return become U+FFFD while DEL (0x7F) stays;
    // a surrogate pair such as the emoji passes whole.
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a&b\"c'd<e>f"), QStringLiteral("a&amp;b&quot;c&#39;d&lt;e&gt;f")},
        {QStringLiteral("two  blanks"), QStringLiteral("two  blanks")},
        {QStringLiteral("tab\tlf\ncr\r"), QStringLiteral("tab\tlf\ncr\r")},
        {QString::fromUtf8("\x01start\x1F"
                           "end\x7F"),
         fffd + QStringLiteral("start") + fffd + QStringLiteral("end\x7F")},
        // A byte of a name that is not UTF-8 as its escape, any other lone surrogate as U+FFFD.
        {QString(QChar(0xDC80)) + QStringLiteral("lone") + QChar(0xD800) + QStringLiteral("-") +
             QChar(0xDCFF),
         QStringLiteral("\\x80lone") + fffd + QStringLiteral("-\\xFF")},
        // U+FFFE by the spreadsheet escape; U+FFFF has none that readers take back.
        {QString(QChar(0xFFFE)) + QChar(0xFFFF), QStringLiteral("_xFFFE_") + fffd},
        {QStringLiteral(u"a\uFFFE\uFFFE<"), QStringLiteral("a_xFFFE__xFFFE_&lt;")},
        {QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9"), QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9")},
        // Text that reads as an escape has its underscore escaped; anything short of one stays.
        {QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_")},
        {QStringLiteral("a_xfffe_b_x005F_"), QStringLiteral("a_x005F_xfffe_b_x005F_x005F_")},
        {QStringLiteral("__x0009__"), QStringLiteral("__x005F_x0009__")},
        {QStringLiteral("_x004_ _X0041_ _x00G1_ _x0041 x0041_ _x"),
         QStringLiteral("_x004_ _X0041_ _x00G1_ _x0041 x0041_ _x")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeSheetText(c.in), c.out) << c.in.toStdString();
        // Wrapping each escape in a <t> element checks that every replacement leaves only
        // characters an XML parser accepts.
        EXPECT_EQ(XmlError(QStringLiteral("<t>") + EscapeSheetText(c.in) + QStringLiteral("</t>")),
                  QString());
    }
}

// Escaping then unescaping must give back the text exactly, including texts that already look like
// escapes.
TEST(ExcelSheetText, EscapesReadBackAsTheText) {
    const QString texts[] = {
        QStringLiteral(u"\uFFFEswapped.txt"), QStringLiteral("_x0041_"), QStringLiteral("a_x005F_b"),
        QStringLiteral("_xFFFE__x0009_"),     QStringLiteral("_x004_"),  QStringLiteral(u"plain \u00e9"),
    };
    // (None of them holds an entity's character.)
    for (const QString& text : texts)
        EXPECT_EQ(UnescapeSheetText(EscapeSheetText(text)), text) << text.toStdString();
    // Escapes of any unit, in either case of hex digits.
    EXPECT_EQ(UnescapeSheetText(QStringLiteral("_x0041__x00e9_x_xD83D__xDE00_")),
              QString::fromUtf8("A\xC3\xA9x\xF0\x9F\x98\x80"));
}

// Letters count in base 26 with no zero digit: 27 is AA, 702 (26 × 27) is ZZ, 703 is AAA, and
// 16384 is XFD.
TEST(ExcelDimension, ColumnLettersAndRanges) {
    const struct {
        int column;
        const char* letters;
    } columns[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                   {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& c : columns)
        EXPECT_EQ(SheetColumnName(c.column), QLatin1String(c.letters)) << c.column;
    // The first argument is the row count and the second the column count; no rows or a single
    // cell both give just A1.
    EXPECT_EQ(BuildDimension(0, 0), QStringLiteral("<dimension ref=\"A1\"/>"));
    EXPECT_EQ(BuildDimension(1, 1), QStringLiteral("<dimension ref=\"A1\"/>"));
    EXPECT_EQ(BuildDimension(1, 3), QStringLiteral("<dimension ref=\"A1:C1\"/>"));
    EXPECT_EQ(BuildDimension(1048576, 28), QStringLiteral("<dimension ref=\"A1:AB1048576\"/>"));
}

// The input is a local time, so the serial is the same in every zone: 1 January 2000 is day 36526,
// noon adds 0.5 and 6:00 adds 0.25.
TEST(ExcelDaySerial, Y2kMidnightAndNoonInLocalTime) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        UseTimeZone(zone);
        EXPECT_EQ(FormatDaySerial(LocalTime(2000, 1, 1, 0)), QStringLiteral("36526.000000000000")) << zone;
        EXPECT_EQ(FormatDaySerial(LocalTime(2000, 1, 1, 12)), QStringLiteral("36526.500000000000")) << zone;
        // Day 61 for 1 March 1900 follows the spreadsheet convention that counts a 29 February
        // 1900.
        EXPECT_EQ(FormatDaySerial(LocalTime(1900, 3, 1, 6)), QStringLiteral("61.250000000000")) << zone;
        // A time with seconds is not rounded below itself (10:01:05 is 0.417418981481... of a day).
        const double serial =
            FormatDaySerial(LocalTime(2024, 3, 1, 10) + 65 * kFileTimeTicksPerSecond).toDouble();
        // 10:01:05 is 36065 seconds, so the fraction is 36065 / 86400 on top of day 45352.
        EXPECT_DOUBLE_EQ(serial, 45352.0 + (10 * 3600 + 65) / 86400.0) << zone;
    }
    // Puts the zone back to UTC so later tests do not run in the last zone tried.
    UseTimeZone("UTC");
}

// A single column gives min and max equal to its 1-based number.
TEST(ExcelColumns, WidthsAndAnEmptyList) {
    EXPECT_EQ(
        BuildColumnElement(3, 10),
        QStringLiteral("<col min=\"3\" max=\"3\" width=\"10.714286\" bestFit=\"1\" customWidth=\"1\"/>"));
    // A listing with no column shown has no <cols> element at all.
    auto input = MakeInput({});
    for (CAmListingColumn& column : input->m_layout)
        column.m_bEnabled = false;
    CFedWriter<ExcelOutput> writer(*input);
    EXPECT_EQ(writer.BuildColumnList(), QString());
    const QString header = writer.GetHeader();
    EXPECT_FALSE(header.contains(QStringLiteral("<cols"))) << header.toStdString();
}

TEST(ExcelCoreProperties, AccountAndTimeAreEscapedAndUtc) {
    const QString xml =
        BuildCoreProperties(QStringLiteral("a&b<c>\x01"), FileTimeFromUnixSeconds(1700000000) + 1234567);
    EXPECT_EQ(XmlError(xml), QString());
    EXPECT_TRUE(xml.contains(QStringLiteral("<dc:creator>a&amp;b&lt;c&gt;\uFFFD</dc:creator>")));
    EXPECT_TRUE(xml.contains(QStringLiteral(">2023-11-14T22:13:20.123Z</dcterms:created>")));
    EXPECT_TRUE(xml.contains(QStringLiteral(">2023-11-14T22:13:20.123Z</dcterms:modified>")));
    // The account lookup must give some name on the machine running the test.
    EXPECT_FALSE(CurrentAccountName().isEmpty());
}
