/*
 * Checks the setters that fill one row cell with display text and, for some output types, a typed
 * value. Engine(outputType) gives a fresh engine with fixed date and time patterns, an 8-character
 * time width, comma grouping and Berlin time. Local text and UTC values therefore differ by two
 * hours in summer. The digest test runs sha256sum as a child process.
 */
#include "engine/rows/CellFormatting.h"
#include "engine/rows/CellSetters.h"
#include "engine/run/ListingEngine.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <ctime>

namespace {

// Sets TZ for the whole process; only the date test puts UTC back.
std::unique_ptr<CAmListingEngine> Engine(int outputType) {
    auto engine = std::make_unique<CAmListingEngine>();
    ListingOptions& o = engine->m_settings.m_options;
    o.m_nOutputType = outputType;
    o.m_strDatePattern = QStringLiteral("%Y-%m-%d");
    o.m_strTimePattern = QStringLiteral("%H:%M:%S");
    o.m_nTimeWidth = 8;
    o.m_chThousandSep = QLatin1Char(',');
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return engine;
}

} // namespace

TEST(CellSetters, DatesAndTheirBlanks) {
    auto engine = Engine(OUTPUT_DATABASE);
    const FileTime t = FileTimeFromUnixSeconds(1719835200); // 2024-07-01 12:00:00 UTC, 14:00 in Berlin
    SetDateCell(engine->m_row, engine->m_settings.m_options, COL_LAST_WRITE_DATE, t);
    const CColumnCell& cell = engine->m_row.m_cells[COL_LAST_WRITE_DATE];
    // Without the time option, the text holds only the date part in the local zone.
    EXPECT_EQ(cell.m_strText, QStringLiteral("2024-07-01"));
    EXPECT_TRUE(cell.m_bHasValue);
    EXPECT_EQ(cell.m_dateValue.hour, 12) << "typed dates are UTC";
    EXPECT_EQ(cell.m_ftDate, t);
    engine->m_settings.m_options.m_bShowTimeInDates = 1;
    SetDateCell(engine->m_row, engine->m_settings.m_options, COL_LAST_WRITE_DATE, t);
    // With times shown, the text uses local Berlin time: 14:00 for the 12:00 UTC instant.
    EXPECT_EQ(cell.m_strText, QStringLiteral("2024-07-01 14:00:00"));

    auto blank = Engine(OUTPUT_DATABASE);
    // A zero FileTime counts as no date. The text is blanks the width of a date, 10, and no typed
    // value is set.
    SetDateCell(blank->m_row, blank->m_settings.m_options, COL_CREATION_DATE, 0);
    EXPECT_EQ(blank->m_row.m_cells[COL_CREATION_DATE].m_strText, QString(10, QLatin1Char(' ')));
    EXPECT_FALSE(blank->m_row.m_cells[COL_CREATION_DATE].m_bHasValue);
    EXPECT_EQ(blank->m_row.m_cells[COL_CREATION_DATE].m_dateValue.year, 99);
    EXPECT_EQ(blank->m_row.m_cells[COL_CREATION_DATE].m_dateValue.fraction, 99u);
    blank->m_settings.m_options.m_bShowTimeInDates = 1;
    SetDateCell(blank->m_row, blank->m_settings.m_options, COL_CREATION_DATE, 0);
    // With the time part, the blank width is 10 + 1 + 8 = 19: the date, a space and m_nTimeWidth.
    EXPECT_EQ(blank->m_row.m_cells[COL_CREATION_DATE].m_strText, QString(19, QLatin1Char(' ')));
    setenv("TZ", "UTC", 1);
    tzset();
}

// Display text is always grouped. Only database and workbook output also store the number; other
// types leave m_llValue at 0.
TEST(CellSetters, TypedValuesOnlyForDatabaseAndWorkbook) {
    for (int type : {OUTPUT_TEXT, OUTPUT_CSV, OUTPUT_HTML, OUTPUT_DATABASE, OUTPUT_XLSX}) {
        auto engine = Engine(type);
        const bool typed = type == OUTPUT_DATABASE || type == OUTPUT_XLSX;
        SetCellId(engine->m_row, engine->m_settings.m_options, COL_FOLDER_ID, 1234567);
        EXPECT_EQ(engine->m_row.m_cells[COL_FOLDER_ID].m_strText, QStringLiteral("1,234,567"));
        EXPECT_EQ(engine->m_row.m_cells[COL_FOLDER_ID].m_bHasValue, typed);
        EXPECT_EQ(engine->m_row.m_cells[COL_FOLDER_ID].m_llValue, typed ? 1234567 : 0);
    }
    auto engine = Engine(OUTPUT_XLSX);
    // A zero number leaves the cell empty and untyped.
    SetCellNumber(engine->m_row, engine->m_settings.m_options, COL_WIDTH, 0);
    EXPECT_EQ(engine->m_row.m_cells[COL_WIDTH].m_strText, QString());
    EXPECT_FALSE(engine->m_row.m_cells[COL_WIDTH].m_bHasValue);
    SetCellNumber(engine->m_row, engine->m_settings.m_options, COL_WIDTH, 1920);
    EXPECT_EQ(engine->m_row.m_cells[COL_WIDTH].m_strText, QStringLiteral("1,920"));
    SetCellDecimal(engine->m_row, engine->m_settings.m_options, COL_FREQUENCY, 4410, 2,
                   QStringLiteral(" kHz"));
    EXPECT_EQ(engine->m_row.m_cells[COL_FREQUENCY].m_strText, QStringLiteral("44.10 kHz"));
    EXPECT_EQ(engine->m_row.m_cells[COL_FREQUENCY].m_nValue, 4410);
    // With its flag set, a count of 0 still prints; with the flag clear, even 5 prints nothing and
    // stores no value.
    SetCellCount(engine->m_row, engine->m_settings.m_options, COL_DOC_PAGE_COUNT, 0, true);
    EXPECT_EQ(engine->m_row.m_cells[COL_DOC_PAGE_COUNT].m_strText, QStringLiteral("0"));
    SetCellCount(engine->m_row, engine->m_settings.m_options, COL_DOC_WORD_COUNT, 5, false);
    EXPECT_EQ(engine->m_row.m_cells[COL_DOC_WORD_COUNT].m_strText, QString());
    EXPECT_FALSE(engine->m_row.m_cells[COL_DOC_WORD_COUNT].m_bHasValue);
    // An empty text is stored with no typed value.
    SetCellTextInt(engine->m_row, engine->m_settings.m_options, COL_TRACK, QString(), 0);
    EXPECT_FALSE(engine->m_row.m_cells[COL_TRACK].m_bHasValue);
    // LeadingInteger("3/12") gives 3, which becomes the typed track number.
    SetCellTextInt(engine->m_row, engine->m_settings.m_options, COL_TRACK, QStringLiteral("3/12"),
                   LeadingInteger(QStringLiteral("3/12")));
    EXPECT_EQ(engine->m_row.m_cells[COL_TRACK].m_nValue, 3);
}

TEST(CellSetters, LeadingInteger) {
    // Leading spaces are skipped, a sign is taken, and reading stops at the first non-digit. A
    // string starting with a letter gives 0, and values beyond int range clamp to 2147483647.
    EXPECT_EQ(LeadingInteger(QStringLiteral(" 2019-05")), 2019);
    EXPECT_EQ(LeadingInteger(QStringLiteral("-7x")), -7);
    EXPECT_EQ(LeadingInteger(QStringLiteral("x7")), 0);
    EXPECT_EQ(LeadingInteger(QStringLiteral("99999999999")), 2147483647);
}

TEST(CellSetters, DigestCellsAgreeWithSha256sum) {
    auto engine = Engine(OUTPUT_TEXT);
    engine->m_settings.m_options.m_columnOn[COL_SHA2_256] = 1;
    engine->m_settings.m_options.m_columnOn[COL_CRC32] = 1;
    QProcess sha;
    sha.start(QStringLiteral("sha256sum"));
    // sha256sum reads "abc" from standard input once the write channel is closed. The first 64
    // characters of its output are the lowercase hex digest.
    sha.write("abc");
    sha.closeWriteChannel();
    ASSERT_TRUE(sha.waitForFinished(10000));
    const QByteArray hex = sha.readAllStandardOutput().left(64);
    DigestSet digests;
    digests[DIGEST_SHA256] = QByteArray::fromHex(hex);
    SetDigestCells(engine->m_row, engine->m_settings.m_options, digests, false);
    EXPECT_EQ(engine->m_row.m_cells[COL_SHA2_256].m_strText, QString::fromLatin1(hex));
    // CRC32 is switched on but missing from the digest set, so its cell holds eight blanks.
    EXPECT_EQ(engine->m_row.m_cells[COL_CRC32].m_strText, QString(8, QLatin1Char(' ')))
        << "not computed: blanks";
    // For a folder (last argument true), digests are shown only once m_bDirHashes is set.
    SetDigestCells(engine->m_row, engine->m_settings.m_options, digests, true);
    EXPECT_EQ(engine->m_row.m_cells[COL_SHA2_256].m_strText, QString()) << "folders only with their option";
    engine->m_settings.m_options.m_bDirHashes = 1;
    SetDigestCells(engine->m_row, engine->m_settings.m_options, digests, true);
    EXPECT_EQ(engine->m_row.m_cells[COL_SHA2_256].m_strText, QString::fromLatin1(hex));
}
