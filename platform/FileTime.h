#pragma once

#include <cstdint>
#include <ctime>

// The one time type of records, database and typed cells: 100 ns intervals since 1601-01-01 UTC.
using FileTime = int64_t;

constexpr FileTime kFileTimeUnixEpoch = 116444736000000000LL;
constexpr FileTime kFileTimeTicksPerSecond = 10000000LL;

// Broken-down calendar time (the fields of a Windows SYSTEMTIME).
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;     // 1..12
    uint16_t dayOfWeek = 0; // 0 = Sunday
    uint16_t day = 0;       // 1..31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

FileTime FileTimeFromTimespec(int64_t seconds, int64_t nanoseconds);
FileTime FileTimeFromUnixSeconds(int64_t seconds);
int64_t FileTimeToUnixSeconds(FileTime ft);
FileTime CurrentFileTime();

// UTC conversions; false for values outside the calendar's range or fields that are not a date.
bool FileTimeToUtcSystemTime(FileTime ft, SystemTime& out);
bool UtcSystemTimeToFileTime(const SystemTime& st, FileTime& out);

// Local time through the system time zone (TZ honoured).
bool FileTimeToLocalSystemTime(FileTime ft, SystemTime& out);
bool LocalSystemTimeToFileTime(const SystemTime& st, FileTime& out);

// True when the fields name a real date and time (no normalisation of 30 February and the like).
bool IsValidSystemTime(const SystemTime& st);
