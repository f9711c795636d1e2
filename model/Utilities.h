#pragma once

#include "platform/FileTime.h"

#include <QChar>
#include <QString>

#include <cstdint>

// Splits text at the first (or, with fromEnd, the last) separator. Found: before and after are the
// parts around it and the result is true. Not found: before is the whole text, after is empty.
// Either output may be the input text itself.
bool SplitString(const QString& text, QString& before, QString& after, QChar separator, bool fromEnd);

// a + b, held at the int64 range instead of overflowing (sizes and size totals).
int64_t SaturatingAdd(int64_t a, int64_t b);
// a + b, held at the uint64 range instead of wrapping.
uint64_t SaturatingAdd(uint64_t a, uint64_t b);

// Lower-cases the ASCII letters A-Z only, whatever the locale.
QString AsciiLower(const QString& text);

// Archive kind of a path by its last four characters, in any letter case:
// 0 no archive, 1 ZIP (".zip", ".pk3"), 2 RAR (".rar").
enum ArchiveType : int { ARCHIVE_NONE = 0, ARCHIVE_ZIP = 1, ARCHIVE_RAR = 2 };
int GetArchiveType(const QString& path);

// UTC time of a local date and time whose offset from UTC is given in minutes (east positive);
// 0 when a field is out of range or the fields are no date.
FileTime LocalTimeToUtc(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                        uint16_t second, int32_t offsetMinutes);

// UTC time of an ISO 8601 text read at fixed positions: "YYYY" and "YYYY-MM-DD" are local time of the
// system time zone; "YYYY-MM-DDThh:mm:ss" is UTC, unless followed by "Z" (UTC) or ending in an offset
// "+hh:mm"/"-hh:mm". 0 when the text is empty or no date.
FileTime ParseIsoDateTime(const QString& text);
