#include "platform/FileTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Switches TZ without calling tzset: the conversion must notice the change as mktime does.
class LocalTimeInZone : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        m_oldTz = old ? old : "";
        setenv("TZ", GetParam(), 1);
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

SystemTime FieldsOf(time_t utc) {
    struct tm t {};
    gmtime_r(&utc, &t);
    SystemTime st;
    st.year = static_cast<uint16_t>(t.tm_year + 1900);
    st.month = static_cast<uint16_t>(t.tm_mon + 1);
    st.day = static_cast<uint16_t>(t.tm_mday);
    st.hour = static_cast<uint16_t>(t.tm_hour);
    st.minute = static_cast<uint16_t>(t.tm_min);
    st.second = static_cast<uint16_t>(t.tm_sec);
    st.milliseconds = 250;
    return st;
}

// What the C library makes of the same fields: mktime with the summer time left to it.
bool ByMktime(const SystemTime& st, FileTime& out) {
    struct tm t {};
    t.tm_year = st.year - 1900;
    t.tm_mon = st.month - 1;
    t.tm_mday = st.day;
    t.tm_hour = st.hour;
    t.tm_min = st.minute;
    t.tm_sec = st.second;
    t.tm_isdst = -1;
    const time_t secs = mktime(&t);
    if (secs == static_cast<time_t>(-1))
        return false;
    out = FileTimeFromUnixSeconds(secs) + st.milliseconds * 10000LL;
    return true;
}

void ExpectAgreement(time_t fieldsAsUtc) {
    const SystemTime st = FieldsOf(fieldsAsUtc);
    FileTime expected = 0;
    FileTime actual = 0;
    const bool actualOk = LocalSystemTimeToFileTime(st, actual);
    const bool expectedOk = ByMktime(st, expected);
    ASSERT_EQ(actualOk, expectedOk);
    if (expectedOk) {
        ASSERT_EQ(actual, expected) << st.year << "-" << st.month << "-" << st.day << " " << st.hour << ":"
                                    << st.minute << ":" << st.second;
    }
}

} // namespace

// Every local time near each change of the zone's offset from 1980 to 2040 (gaps, repeated hours, half-hour
// changes, a skipped day), and ordinary times between them, convert as mktime converts them.
TEST_P(LocalTimeInZone, AgreesWithMktimeAroundEveryOffsetChange) {
    constexpr time_t kStart = 315532800; // 1980-01-01
    constexpr time_t kEnd = 2240611200;  // 2041-01-01
    constexpr time_t kDay = 86400;
    ExpectAgreement(kStart + 12 * 3600); // the first conversion in this zone
    int changes = 0;
    long previousOffset = 0;
    for (time_t day = kStart; day < kEnd; day += kDay) {
        struct tm probe {};
        ASSERT_NE(localtime_r(&day, &probe), nullptr);
        if (day != kStart && probe.tm_gmtoff != previousOffset) {
            ++changes;
            // Local fields from three days before to three days after, every 7 minutes 13 seconds.
            for (time_t t = day - 4 * kDay; t < day + 3 * kDay; t += 433)
                ExpectAgreement(t);
        }
        previousOffset = probe.tm_gmtoff;
        ExpectAgreement(day + 3 * 3600 + 17 * 60 + 41);
    }
    const std::string zone = GetParam();
    if (zone != "Asia/Kolkata" && zone != "UTC") {
        EXPECT_GT(changes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeInZone,
                         ::testing::Values("Europe/Berlin", "America/Santiago", "Australia/Lord_Howe",
                                           "Pacific/Apia", "America/St_Johns", "Europe/Moscow",
                                           "Asia/Kolkata", "UTC"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/')
                                     c = '_';
                             }
                             return name;
                         });

// The zone in force after TZ changed behind the conversion's back, each way: the system zone after another
// zone was read and TZ taken away again, and a zone named again after the system zone was read in between
// (mktime reads the zone on every call).
TEST(LocalTime, ZoneChangedBetweenConversions) {
    const char* old = std::getenv("TZ");
    const std::string oldTz = old ? old : "";
    const time_t summer = 1593604800; // 2020-07-01 12:00 as fields
    unsetenv("TZ");
    ExpectAgreement(summer);
    setenv("TZ", "Pacific/Chatham", 1);
    tzset();
    unsetenv("TZ");
    ExpectAgreement(summer);
    setenv("TZ", "Pacific/Chatham", 1);
    ExpectAgreement(summer);
    unsetenv("TZ");
    tzset();
    setenv("TZ", "Pacific/Chatham", 1);
    ExpectAgreement(summer + 86400 * 180);
    if (old)
        setenv("TZ", oldTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
