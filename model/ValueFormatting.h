#pragma once

#include "platform/FileTime.h"

#include <QChar>
#include <QString>
#include <cstdint>

// The separators of the listing's number format; a thousand separator of U+0000 means no grouping.
struct AmNumberFormat {
    QChar thousandSeparator = QLatin1Char(' ');
    QChar decimalSeparator = QLatin1Char('.');
};

// Formats a decimal text such as "-1234.500000" as the listing shows numbers: rounded half away
// from zero to the given decimals, thousands grouped by three, a leading zero, negative numbers in
// parentheses. Returns an empty text when the input is not a decimal number.
QString ApplyNumberFormat(const AmNumberFormat& format, const QString& raw, int decimals);

// value / 10^decimals with that many decimals, then suffix.
QString FormatNumber(const AmNumberFormat& format, int64_t value, int decimals, const QString& suffix);

// Sizes: unit 0 bytes, 1 KB, 2 MB, 3 GB, 4 dynamic, 5 (and any other) TB; binary multiples.
enum AmSizeUnit { SizeBytes = 0, SizeKilo = 1, SizeMega = 2, SizeGiga = 3, SizeDynamic = 4, SizeTera = 5 };
QString FormatSize(const AmNumberFormat& format, uint64_t value, int unit, int decimals, bool appendB);

// Media lengths in milliseconds by the "Length format:" index 0-9; any other index gives "".
QString FormatLength(uint64_t milliseconds, int lengthFormat, QChar decimalSeparator);

// Local time of t by a pattern of %Y %m %d %H %M %S (two digits but the year) and %s (milliseconds).
QString FormatFileTime(FileTime t, const QString& pattern);
QString FormatListingDateTime(const QString& datePattern, const QString& timePattern, FileTime t);

struct ListingOptions;

// The same, by the format options of a listing.
AmNumberFormat NumberFormatOf(const ListingOptions& options);
QString FormatNumber(const ListingOptions& options, int64_t value, int decimals, const QString& suffix);
QString FormatSize(const ListingOptions& options, uint64_t value, int unit, int decimals, bool appendB);
QString FormatLength(const ListingOptions& options, uint64_t milliseconds);
// The date text, a blank and the time text of t by the options' patterns.
QString FormatListingDateTime(const ListingOptions& options, FileTime t);
