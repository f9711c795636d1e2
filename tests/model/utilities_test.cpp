/*
 * Checks the string, archive-type, date and arithmetic helpers with case tables. They cover
 * splitting at a separator, picking an archive type from a path's extension, turning local time
 * and ISO 8601 text into FileTime, and saturating addition. The date tests run under a fixture
 * that sets TZ to a Central European rule and restores the previous value afterwards, so their
 * results do not depend on the machine's zone.
 */
#include "model/Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// FileTime counts 100-nanosecond ticks from 1601-01-01 UTC. 11644473600 is the number of seconds
// from then to the Unix epoch, so FromUnix(0) is 116444736000000000.
FileTime FromUnix(int64_t seconds) {
    return (seconds + 11644473600LL) * 10000000LL;
}

// Runs a test under a fixed time zone and puts the old one back afterwards.
class FixedTimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The old TZ is kept in an optional, so TearDown can tell an unset variable from an empty
        // one.
        if (const char* tz = std::getenv("TZ"))
            m_old = tz;
        // Central European time with its daylight-saving rule, spelled out so that no tzdata is needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the C library reread TZ; without it, local-time conversions would not use
        // the new zone.
        tzset();
    }
    void TearDown() override {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> m_old;
};

} // namespace

// When the separator is missing, the result is false with the whole text before and an empty
// after. The presets x and y show that both outputs are always written.
TEST(SplitStringTest, Cases) {
    const struct {
        const char* text;
        char sep;
        bool fromEnd;
        bool found;
        const char* before;
        const char* after;
    } cases[] = {
        {"/a/b.txt", '/', true, true, "/a", "b.txt"},
        {"/a/b.txt", '/', false, true, "", "a/b.txt"},
        {"k=v=w", '=', false, true, "k", "v=w"},
        {"k=v=w", '=', true, true, "k=v", "w"},
        {"no separator", '/', true, false, "no separator", ""},
        {"", '.', true, false, "", ""},
        {"name.", '.', true, true, "name", ""},
        {".profile", '.', true, true, "", "profile"},
        {"a\\b", '/', true, false, "a\\b", ""}, // a backslash is an ordinary character
    };
    for (const auto& c : cases) {
        QString before = "x", after = "y";
        EXPECT_EQ(SplitString(QString::fromUtf8(c.text), before, after, QChar(c.sep), c.fromEnd), c.found)
            << c.text;
        EXPECT_EQ(before, QString::fromUtf8(c.before)) << c.text;
        EXPECT_EQ(after, QString::fromUtf8(c.after)) << c.text;
    }
}

TEST(SplitStringTest, OutputsMayAliasTheInput) {
    QString text = "/home/user/file.txt", after;
    EXPECT_TRUE(SplitString(text, text, after, u'/', true));
    EXPECT_EQ(text, "/home/user");
    EXPECT_EQ(after, "file.txt");

    QString line = "key=value", key;
    EXPECT_TRUE(SplitString(line, key, line, u'=', false));
    EXPECT_EQ(key, "key");
    EXPECT_EQ(line, "value");
}

// The type comes from the extension of the last path part, compared without case. A .zip folder
// name, a missing dot or a longer extension such as zipx gives ARCHIVE_NONE.
TEST(ArchiveTypeTest, Cases) {
    const struct {
        const char* path;
        int type;
    } cases[] = {
        {"X.ZIP", ARCHIVE_ZIP}, {"archive.Rar", ARCHIVE_RAR}, {"zip", ARCHIVE_NONE},
        {".pk3", ARCHIVE_ZIP},  {"/a/b.PK3", ARCHIVE_ZIP},    {"/a.zip/file", ARCHIVE_NONE},
        {"", ARCHIVE_NONE},     {"a.tar.gz", ARCHIVE_NONE},   {"a.zipx", ARCHIVE_NONE},
        {"a.7z", ARCHIVE_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetArchiveType(QString::fromUtf8(c.path)), c.type) << c.path;
    // Only ASCII letters fold: a dotted capital I is no "i".
    EXPECT_EQ(GetArchiveType(QString::fromUtf8(".ZİP")), ARCHIVE_NONE);
}

// Any field out of range, or a result before the 1601 epoch, gives 0. The offset is in minutes
// east of UTC: 08:34:05 at +330, that is +05:30, is 03:04:05 UTC.
TEST_F(FixedTimeZone, LocalTimeToUtc) {
    const struct {
        uint16_t y, mo, d, h, mi, s;
        int32_t offset;
        FileTime expected;
    } cases[] = {
        {1600, 1, 1, 0, 0, 0, 0, 0},
        {1601, 1, 1, 0, 0, 0, 0, 0}, // the epoch itself
        {1601, 1, 1, 0, 0, 1, 0, 10000000},
        {2020, 2, 30, 0, 0, 0, 0, 0},
        {2020, 0, 1, 0, 0, 0, 0, 0},
        {2020, 1, 0, 0, 0, 0, 0, 0},
        {2020, 13, 1, 0, 0, 0, 0, 0},
        {2020, 1, 1, 24, 0, 0, 0, 0},
        {2020, 1, 1, 0, 60, 0, 0, 0},
        {2020, 1, 1, 0, 0, 60, 0, 0},
        {2020, 2, 29, 12, 0, 0, 120, FromUnix(1582970400)}, // 12:00 at +02:00 is 10:00 UTC
        {2020, 1, 2, 3, 4, 5, 0, FromUnix(1577934245)},     // the system zone plays no part
        {2020, 1, 2, 8, 34, 5, 330, FromUnix(1577934245)},
        {2020, 1, 1, 21, 34, 5, -330, FromUnix(1577934245)},
        {1601, 1, 1, 0, 30, 0, 60, 0}, // before the epoch once converted
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalTimeToUtc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.offset), c.expected)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << " " << c.offset;
}

// A date alone means local midnight in the fixed zone. So 2020 is 2019-12-31 23:00 UTC, or
// 1577833200, and 2020-07-01 falls in summer time, two hours ahead, giving 1593554400.
TEST_F(FixedTimeZone, ParseIsoDateTime) {
    // Expected values from GNU date and Python's zoneinfo for Europe/Berlin.
    const FileTime t = FromUnix(1577934245); // 2020-01-02 03:04:05 UTC
    const struct {
        const char* text;
        FileTime expected;
    } cases[] = {
        {"2020-01-02T03:04:05Z", t},
        {"2020-01-02T03:04:05", t},
        {"2020-01-02 03:04:05", t},
        {"2020-01-02T05:04:05+02:00", t},
        {"2020-01-02T08:34:05+05:30", t},
        {"2020-01-01T21:34:05-05:30", t},
        {"2020-01-02T03:04:05+0200", t}, // no colon: read as UTC
        {"2020-01-02T03:04:05.250Z", t}, // the fraction is ignored
        {"2020-01-02T05:04:05.250+02:00", t},
        {"2020", FromUnix(1577833200)},       // 1 January, local midnight (CET)
        {"2020-07-01", FromUnix(1593554400)}, // local midnight in summer time (CEST)
        {"2020-13-45", 0},
        {"2020-02-30", 0},
        {"2020-02-30T00:00:00Z", 0},
        {"0000", 0},
        {"", 0},
        {"not a date", 0},
        {"1600", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIsoDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// INT64_MAX plus INT64_MIN is -1 because that sum never leaves the range. The unsigned overload
// saturates at UINT64_MAX, while 2 * INT64_MAX still fits.
TEST(SaturatingAddTest, HoldsAtTheRange) {
    const struct {
        int64_t a, b, sum;
    } signedCases[] = {
        {1, 2, 3},
        {INT64_MAX, 1, INT64_MAX},
        {INT64_MAX - 5, INT64_MAX, INT64_MAX},
        {INT64_MIN, -1, INT64_MIN},
        {INT64_MAX, INT64_MIN, -1},
    };
    for (const auto& c : signedCases)
        EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(SaturatingAdd(uint64_t(INT64_MAX), uint64_t(INT64_MAX)), uint64_t(INT64_MAX) * 2);
    EXPECT_EQ(SaturatingAdd(UINT64_MAX - 1, uint64_t(2)), UINT64_MAX);
}
