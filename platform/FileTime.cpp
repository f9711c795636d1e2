#include "platform/FileTime.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

void FromTm(const struct tm& t, int64_t subsecondTicks, SystemTime& out) {
    out.year = static_cast<uint16_t>(t.tm_year + 1900);
    out.month = static_cast<uint16_t>(t.tm_mon + 1);
    out.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    out.day = static_cast<uint16_t>(t.tm_mday);
    out.hour = static_cast<uint16_t>(t.tm_hour);
    out.minute = static_cast<uint16_t>(t.tm_min);
    out.second = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    out.milliseconds = static_cast<uint16_t>(subsecondTicks / 10000);
}

struct tm ToTm(const SystemTime& st) {
    struct tm t {};
    t.tm_year = st.year - 1900;
    t.tm_mon = st.month - 1;
    t.tm_mday = st.day;
    t.tm_hour = st.hour;
    t.tm_min = st.minute;
    t.tm_sec = st.second;
    t.tm_isdst = -1;
    return t;
}

// mktime reads the zone again on every call: a string compare when TZ is set, a stat of /etc/localtime when
// it is not. localtime_r keeps the zone it has. So the zone is read again here whenever TZ is set (cheap),
// and with TZ unset only when the zone in force is not the one this thread last read for it (the zone's
// names tell: a TZ set and read in between has changed them).
void RefreshZoneAsMktimeWould() {
    thread_local bool systemZoneRead = false;
    thread_local std::string standardName;
    thread_local std::string summerName;
    if (std::getenv("TZ")) {
        tzset();
        systemZoneRead = false;
        return;
    }
    if (systemZoneRead && standardName == tzname[0] && summerName == tzname[1])
        return;
    tzset();
    standardName = tzname[0];
    summerName = tzname[1];
    systemZoneRead = true;
}

bool SameFields(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The UTC seconds of a local time that exists exactly once and lies more than two days from any change of
// the zone's offset: then it is what mktime gives. False for every other time (a gap, a repeated hour,
// near a change), which mktime itself converts.
bool UnambiguousLocalToUnix(const struct tm& local, time_t& out) {
    struct tm fields = local;
    const time_t asUtc = timegm(&fields);
    struct tm probe {};
    if (asUtc == static_cast<time_t>(-1) || !localtime_r(&asUtc, &probe))
        return false;
    const long offset = probe.tm_gmtoff;
    const time_t candidate = asUtc - offset;
    if (!localtime_r(&candidate, &probe) || probe.tm_gmtoff != offset || !SameFields(probe, local))
        return false;
    constexpr time_t kMargin = 2 * 86400;
    for (const time_t near : {candidate - kMargin, candidate + kMargin}) {
        if (!localtime_r(&near, &probe) || probe.tm_gmtoff != offset)
            return false;
    }
    out = candidate;
    return true;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

FileTime FileTimeFromTimespec(int64_t seconds, int64_t nanoseconds) {
    return kFileTimeUnixEpoch + seconds * kFileTimeTicksPerSecond + nanoseconds / 100;
}

FileTime FileTimeFromUnixSeconds(int64_t seconds) {
    return FileTimeFromTimespec(seconds, 0);
}

int64_t FileTimeToUnixSeconds(FileTime ft) {
    return FloorDiv(ft - kFileTimeUnixEpoch, kFileTimeTicksPerSecond);
}

FileTime CurrentFileTime() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeFromTimespec(ts.tv_sec, ts.tv_nsec);
}

bool IsValidSystemTime(const SystemTime& st) {
    if (st.year < 1601 || st.year > 30827 || st.month < 1 || st.month > 12 || st.day < 1)
        return false;
    if (st.day > DaysInMonth(st.year, st.month))
        return false;
    return st.hour <= 23 && st.minute <= 59 && st.second <= 59 && st.milliseconds <= 999;
}

bool FileTimeToUtcSystemTime(FileTime ft, SystemTime& out) {
    if (ft < 0)
        return false;
    const int64_t rel = ft - kFileTimeUnixEpoch;
    const time_t secs = static_cast<time_t>(FloorDiv(rel, kFileTimeTicksPerSecond));
    struct tm t {};
    if (!gmtime_r(&secs, &t))
        return false;
    FromTm(t, rel - static_cast<int64_t>(secs) * kFileTimeTicksPerSecond, out);
    return true;
}

bool UtcSystemTimeToFileTime(const SystemTime& st, FileTime& out) {
    if (!IsValidSystemTime(st))
        return false;
    struct tm t = ToTm(st);
    const time_t secs = timegm(&t);
    out = FileTimeFromUnixSeconds(secs) + static_cast<int64_t>(st.milliseconds) * 10000;
    return true;
}

bool FileTimeToLocalSystemTime(FileTime ft, SystemTime& out) {
    if (ft < 0)
        return false;
    const int64_t rel = ft - kFileTimeUnixEpoch;
    const time_t secs = static_cast<time_t>(FloorDiv(rel, kFileTimeTicksPerSecond));
    struct tm t {};
    if (!localtime_r(&secs, &t))
        return false;
    FromTm(t, rel - static_cast<int64_t>(secs) * kFileTimeTicksPerSecond, out);
    return true;
}

bool LocalSystemTimeToFileTime(const SystemTime& st, FileTime& out) {
    if (!IsValidSystemTime(st))
        return false;
    struct tm t = ToTm(st);
    RefreshZoneAsMktimeWould();
    time_t secs = 0;
    if (UnambiguousLocalToUnix(t, secs)) {
        out = FileTimeFromUnixSeconds(secs) + static_cast<int64_t>(st.milliseconds) * 10000;
        return true;
    }
    secs = mktime(&t);
    if (secs == static_cast<time_t>(-1) && !(st.year == 1969 && st.month == 12 && st.day == 31))
        return false;
    out = FileTimeFromUnixSeconds(secs) + static_cast<int64_t>(st.milliseconds) * 10000;
    return true;
}
