/*
 * Checks the cell formatting helpers: integer and decimal-string numbers with separators, byte
 * sizes in fixed or automatic units, media lengths in ten layouts, display paths, and date
 * patterns. Rounding and local time are compared with python3's decimal module and GNU date, run
 * as child processes, so both must be installed. The time zone is set through TZ and tzset, and
 * the local-time test puts UTC back afterwards.
 */
#include "engine/rows/CellFormatting.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <ctime>

namespace {

// A zero thousand separator turns grouping off, as the 1234567 case with 0 shows.
AmNumberFormat Separators(char16_t thousand, char16_t decimal) {
    AmNumberFormat f;
    f.thousandSeparator = QChar(thousand);
    f.decimalSeparator = QChar(decimal);
    return f;
}

// tzset makes the C library reread TZ, so later local-time conversions in this process use the new
// zone.
void SetTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// FileTime counts 100 ns ticks, so one millisecond adds 10,000. FromUnix(1700000000, 42) therefore
// lies 420,000 ticks after the whole second.
FileTime FromUnix(int64_t seconds, int milliseconds = 0) {
    return FileTimeFromUnixSeconds(seconds) + milliseconds * 10000LL;
}

} // namespace

// value is a scaled integer: with 2 decimals, 4410 prints as 44.10 and 5 as 0.05. Negatives are
// put in parentheses instead of taking a minus sign. INT64_MIN + 1 is the most negative value
// whose magnitude still fits in int64.
TEST(FormatNumber, GroupsRoundsAndBracketsNegatives) {
    struct Case {
        int64_t value;
        int decimals;
        char16_t thousand;
        char16_t decimal;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {0, 0, u' ', u'.', "", "0"},
        {999, 0, u',', u'.', "", "999"},
        {1000, 0, u',', u'.', "", "1,000"},
        {1234567, 0, u' ', u'.', "", "1 234 567"},
        {1234567, 0, 0, u'.', "", "1234567"},
        {-1234567, 0, u'.', u',', "", "(1.234.567)"},
        {4410, 2, u',', u'.', " kHz", "44.10 kHz"},
        {2997, 2, u' ', u',', "", "29,97"},
        {5, 2, u',', u'.', "", "0.05"},
        {-5, 2, u',', u'.', "", "(0.05)"},
        {123456789, 2, u'\'', u'.', "", "1'234'567.89"},
        {INT64_MIN + 1, 0, u',', u'.', "", "(9,223,372,036,854,775,807)"},
        {320, 0, u',', u'.', " kbps", "320 kbps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(Separators(c.thousand, c.decimal), c.value, c.decimals, c.suffix),
                  QString::fromUtf8(c.expected))
            << c.value << " " << c.decimals;
}

// The script rounds every raw value to 0 to 4 decimals. Rounding half-up on the exact decimal text
// turns 2.675 into 2.68 at two places and -2.675 into (2.68), where binary floating point could
// give 2.67.
TEST(FormatNumber, RoundingMatchesDecimalHalfUp) {
    // Python's decimal module with ROUND_HALF_UP (half away from zero) is the reference.
    const char* raws[] = {"0.125000",     "2.675000",  "-2.675000", "0.994999", "9.995000",
                          "99999.999900", "-0.004000", "1.000000",  "0.500000", "12345.678901"};
    // The script prints one line per raw value and decimal count, grouped with commas. Whole
    // numbers go through int so no ".0" appears, and negative results lose their sign and get
    // parentheses.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys,decimal\n"
                                    "for r in sys.argv[1:]:\n"
                                    "  for n in range(5):\n"
                                    "    q=decimal.Decimal(r).quantize(decimal.Decimal(1).scaleb(-n),"
                                    "rounding=decimal.ROUND_HALF_UP)\n"
                                    "    s='{:,}'.format(abs(q)) if n else '{:,}'.format(abs(int(q)))\n"
                                    "    print(('('+s+')') if q<0 else s)\n")};
    for (const char* r : raws)
        args << QString::fromLatin1(r);
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(python.waitForFinished(20000));
    const QStringList expected =
        QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Ten raw values times five decimal counts gives 50 expected lines.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(std::size(raws) * 5));
    const AmNumberFormat f = Separators(u',', u'.');
    // k walks the expected lines in the same raw-then-count order as the script's loops.
    int k = 0;
    for (const char* r : raws)
        for (int n = 0; n < 5; ++n, ++k)
            EXPECT_EQ(ApplyNumberFormat(f, QString::fromLatin1(r), n), expected[k]) << r << " to " << n;
}

// Text that does not parse as one number, including an empty string, gives an empty result instead
// of a formatted value.
TEST(FormatNumber, RejectsTextThatIsNoNumber) {
    const AmNumberFormat f;
    EXPECT_TRUE(ApplyNumberFormat(f, QStringLiteral("abc"), 0).isEmpty());
    EXPECT_TRUE(ApplyNumberFormat(f, QStringLiteral("1.2.3"), 0).isEmpty());
    EXPECT_TRUE(ApplyNumberFormat(f, QString(), 0).isEmpty());
}

// In dynamic mode the unit rises at each power of 1024: 1023 stays in bytes and 1024 becomes 1 KB.
// 1048575 is 1023.999 KB; with two decimals it prints "1,024.00 KB" and stays in KB, so the unit
// is picked before rounding. Unit 9 is beyond the named units and is expected to print as TB.
TEST(FormatSize, UnitsAndDynamicThresholds) {
    const AmNumberFormat comma = Separators(u',', u'.');
    struct Case {
        uint64_t value;
        int unit;
        int decimals;
        bool appendB;
        const char* expected;
    } cases[] = {
        {1023, SizeDynamic, 0, false, "1,023 B"},
        {1024, SizeDynamic, 0, false, "1 KB"},
        {1099511627776ULL, SizeDynamic, 0, false, "1 TB"},
        {1536, SizeDynamic, 1, false, "1.5 KB"},
        {1048575, SizeDynamic, 2, false, "1,024.00 KB"},
        {1048576, SizeDynamic, 2, false, "1.00 MB"},
        {5368709120ULL, SizeDynamic, 0, false, "5 GB"},
        {1234567, SizeBytes, 2, false, "1,234,567"},
        {1234567, SizeBytes, 2, true, "1,234,567 B"},
        {0, SizeBytes, 0, true, "0 B"},
        {1536, SizeKilo, 0, false, "2 KB"},
        {1536, SizeKilo, 3, false, "1.500 KB"},
        {3145728, SizeMega, 1, false, "3.0 MB"},
        {1073741824ULL * 3 / 2, SizeGiga, 2, false, "1.50 GB"},
        {1099511627776ULL * 2, SizeTera, 0, false, "2 TB"},
        {1099511627776ULL, 9, 1, false, "1.0 TB"},
        {UINT64_MAX, SizeBytes, 0, false, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSize(comma, c.value, c.unit, c.decimals, c.appendB), QString::fromLatin1(c.expected))
            << c.value << " unit " << c.unit;
    // Swapped separators make the decimal mark a comma: 1536 B is 1.5 KB, printed "1,50 KB".
    EXPECT_EQ(FormatSize(Separators(u'.', u','), 1536, SizeKilo, 2, false), QStringLiteral("1,50 KB"));
}

// 3725500 ms is 1 h 2 min 5.5 s, which is also 62 min or 3725.5 s. Layouts without milliseconds
// round 5.5 s up to 06, and layout 9 prints the plain millisecond count. Formats outside 0 to 9
// give an empty string.
TEST(FormatLength, WorkedExampleInEveryFormat) {
    const char* expected[] = {"01:02:05,500", "01:02:06", "01:02",    "01",   "62:05,500",
                              "62:06",        "62",       "3725,500", "3726", "3725500"};
    for (int format = 0; format < 10; ++format)
        EXPECT_EQ(FormatLength(3725500, format, u','), QString::fromLatin1(expected[format])) << format;
    EXPECT_EQ(FormatLength(3725500, 10, u','), QString());
    EXPECT_EQ(FormatLength(3725500, -1, u','), QString());
}

TEST(FormatLength, ShortAndVeryLongLengths) {
    EXPECT_EQ(FormatLength(0, 0, u'.'), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(FormatLength(7, 9, u'.'), QStringLiteral("007"));
    // Layout 8 rounds to whole seconds at the half: 499 ms gives 00 and 500 ms gives 01.
    EXPECT_EQ(FormatLength(499, 8, u'.'), QStringLiteral("00"));
    EXPECT_EQ(FormatLength(500, 8, u'.'), QStringLiteral("01"));
    // Sixty days of media: past 2^32 milliseconds, nothing wraps.
    const uint64_t sixtyDays = 60ULL * 24 * 3600 * 1000;
    EXPECT_EQ(FormatLength(sixtyDays, 9, u'.'), QStringLiteral("5184000000"));
    EXPECT_EQ(FormatLength(sixtyDays, 1, u'.'), QStringLiteral("1440:00:00"));
}

// The cases show these modes: 0 keeps the path and 4 keeps only the last component. Modes 2, 3 and
// 5 cut the first prefix characters, so 7 from "/home/u/music" leaves "/music". A prefix of 99,
// past the end of "/home", leaves nothing. slash appends a trailing "/".
TEST(DisplayPath, Modes) {
    struct Case {
        int mode;
        int prefix;
        const char* path;
        bool slash;
        const char* expected;
    } cases[] = {
        {0, 0, "/home/u/music", false, "/home/u/music"},
        {0, 0, "/home/u/music", true, "/home/u/music/"},
        {4, 0, "/home/u/music", false, "music"},
        {4, 0, "music", true, "music/"},
        {2, 7, "/home/u/music", false, "/music"},
        {3, 8, "/home/u/music", false, "music"},
        {5, 5, "/home/u/music", false, "/u/music"},
        {6, 99, "/home", false, ""},
        {1, 0, "/proc/self/fd", false, "/self/fd"},
        {1, 0, "/proc", false, ""},
        {1, 0, "//server/share/dir", false, "/server/share/dir"},
        {1, 0, "nfs/server//export/dir", false, "/export/dir"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayPath(c.mode, c.prefix, c.path, c.slash), QString::fromLatin1(c.expected))
            << c.mode << " " << c.path;
}

TEST(FormatFileTime, PatternsInLocalTimeAgreeWithGnuDate) {
    SetTimeZone("Europe/Berlin");
    // Both sides of a daylight-saving change, and a leap day.
    const int64_t times[] = {1711846799, 1711846800, 1582977600, 946684799, 1700000000};
    for (int64_t t : times) {
        QProcess date;
        // date gets the same zone explicitly in its own environment, so both sides convert each
        // instant in Berlin time.
        date.setProcessEnvironment([] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
            return env;
        }());
        date.start(QStringLiteral("date"), {QStringLiteral("-d"), QStringLiteral("@%1").arg(t),
                                            QStringLiteral("+%d-%m-%Y %H:%M:%S")});
        ASSERT_TRUE(date.waitForFinished(10000));
        const QString expected = QString::fromLatin1(date.readAllStandardOutput()).trimmed();
        // The date and time patterns are joined with a single space, matching the one format
        // string passed to date.
        EXPECT_EQ(FormatListingDateTime(QStringLiteral("%d-%m-%Y"), QStringLiteral("%H:%M:%S"), FromUnix(t)),
                  expected)
            << t;
    }
    // Puts UTC back so that later tests in this process do not inherit Berlin time.
    SetTimeZone("UTC");
}

TEST(FormatFileTime, ReplacesOnlyItsOwnPlaceholdersInOrder) {
    SetTimeZone("UTC");
    const FileTime t = FromUnix(1700000000, 42); // 2023-11-14 22:13:20.042 UTC
    // Only %Y, %m, %d, %H, %M, %S and %s are replaced, and %y and %D stay as written. In "%%Y" the
    // first percent is kept while %Y is replaced, giving "%2023". %s is the millisecond count in
    // three digits, 042. A trailing or lone % is left unchanged.
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"%Y-%m-%d", "2023-11-14"},
        {"%Y-%d-%m", "2023-14-11"},
        {"%m-%d-%Y", "11-14-2023"},
        {"%H:%M", "22:13"},
        {"%H:%M:%S,%s", "22:13:20,042"},
        {"%y %D %%Y", "%y %D %2023"},
        {"no pattern", "no pattern"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileTime(t, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << c.pattern;
    // Patterns longer than any usual one give the same text.
    EXPECT_EQ(FormatFileTime(t, QStringLiteral("%Y").repeated(200)), QStringLiteral("2023").repeated(200));
    // FormatListingDateTime puts one space between the expanded date part and the time part.
    EXPECT_EQ(FormatListingDateTime(QStringLiteral("%d.").repeated(100), QStringLiteral("%s"), t),
              QStringLiteral("14.").repeated(100) + QStringLiteral(" 042"));
}
