/*
 * Turns numbers, sizes, media lengths and file times into listing text. Numbers and sizes go
 * through ApplyNumberFormat, which rounds a plain decimal text, groups its thousands and brackets
 * negatives. Whole non-negative values take the shorter GroupedInteger path instead. Times are
 * converted to local calendar fields once, then written by WriteFormatted into a stack buffer, or
 * into a heap buffer for long patterns. The ListingOptions overloads only take the separators, the
 * length format and the patterns from the options.
 */
#include "model/ValueFormatting.h"

#include "model/ListingOptions.h"
#include "platform/Paths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

QString FixedText(double value) {
    char buffer[400];
    // Fixed notation with six decimals, like printf's %f; an empty text when the result does not
    // fit the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

template <typename T> QString IntegerText(T value) {
    // 32 characters hold any 64-bit integer with its sign, which has at most 20 digits.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString Padded(uint64_t value, int digits) {
    QString text = IntegerText(value);
    // Only pads and never cuts: Padded(123, 2) is "123".
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    return text;
}

// A whole number with the listing's thousand separator, as ApplyNumberFormat gives it without decimals.
QString GroupedInteger(const AmNumberFormat& format, uint64_t value) {
    char16_t buffer[48];
    char16_t* const end = buffer + 48;
    char16_t* at = end;
    const bool grouped = !format.thousandSeparator.isNull();
    const char16_t separator = format.thousandSeparator.unicode();
    int run = 0;
    do {
        // A separator goes in before each fourth digit counted from the right: 1234567 with ','
        // gives "1,234,567". The do-while writes "0" for 0. The 48 units hold 20 digits and 6
        // separators.
        if (grouped && run == 3) {
            *--at = separator;
            run = 0;
        }
        *--at = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
        ++run;
    } while (value != 0);
    return QString(reinterpret_cast<const QChar*>(at), end - at);
}

// "%f" of value / divisor with the listing's separators and decimals, then the suffix.
QString FormatScaled(const AmNumberFormat& format, double value, int decimals, const char* suffix) {
    const QString raw = FixedText(value);
    QString text = ApplyNumberFormat(format, raw, decimals);
    // Falls back to the unformatted text when ApplyNumberFormat rejects it, for example "inf".
    if (text.isEmpty())
        text = raw;
    return text + QLatin1String(suffix);
}

} // namespace

QString ApplyNumberFormat(const AmNumberFormat& format, const QString& raw, int decimals) {
    if (decimals < 0)
        decimals = 0;
    qsizetype pos = 0;
    bool negative = false;
    if (pos < raw.size() && (raw[pos] == QLatin1Char('-') || raw[pos] == QLatin1Char('+'))) {
        negative = raw[pos] == QLatin1Char('-');
        ++pos;
    }
    QString whole;
    QString fraction;
    while (pos < raw.size() && raw[pos].isDigit() && raw[pos].unicode() < 128)
        whole.append(raw[pos++]);
    if (pos < raw.size() && raw[pos] == QLatin1Char('.')) {
        ++pos;
        while (pos < raw.size() && raw[pos].isDigit() && raw[pos].unicode() < 128)
            fraction.append(raw[pos++]);
    }
    // Any character left after the digits, or no digits at all, means the text is no number.
    if (pos != raw.size() || (whole.isEmpty() && fraction.isEmpty()))
        return QString();

    // Round half away from zero on the digits, carrying into the whole part.
    QString digits = whole + fraction.left(decimals);
    if (fraction.size() < decimals)
        digits.append(QString(decimals - fraction.size(), QLatin1Char('0')));
    // Example: "9.996" at 2 decimals keeps "999" and sees '6'. The carry turns every 9 into 0 and
    // a 1 is prepended, giving "1000" and so "10.00".
    if (fraction.size() > decimals && fraction[decimals] >= QLatin1Char('5')) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    QString intPart = digits.left(digits.size() - decimals);
    const QString fracPart = digits.right(decimals);
    // Whole digits such as "007" lose their leading zeros but keep the last one.
    while (intPart.size() > 1 && intPart[0] == QLatin1Char('0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");

    QString grouped;
    if (format.thousandSeparator.isNull()) {
        grouped = intPart;
    } else {
        for (qsizetype i = 0; i < intPart.size(); ++i) {
            // A separator goes before each digit that leaves a multiple of three digits still to
            // write.
            if (i > 0 && (intPart.size() - i) % 3 == 0)
                grouped.append(format.thousandSeparator);
            grouped.append(intPart[i]);
        }
    }
    QString text = grouped;
    if (decimals > 0) {
        text.append(format.decimalSeparator);
        text.append(fracPart);
    }
    bool zero = true;
    for (QChar d : digits)
        zero = zero && d == QLatin1Char('0');
    // A value that rounds to zero gets no parentheses: "-0.004" at 2 decimals gives "0.00", while
    // "-1234.5" at 1 decimal with ',' gives "(1,234.5)".
    if (negative && !zero)
        text = QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

QString FormatNumber(const AmNumberFormat& format, int64_t value, int decimals, const QString& suffix) {
    // Non-negative whole values skip the round trip through a double and a text.
    if (decimals == 0 && value >= 0)
        return GroupedInteger(format, static_cast<uint64_t>(value)) + suffix;
    QString raw;
    // 12345 at 2 decimals gives "123.450000" here and "123.45" after formatting.
    if (decimals != 0)
        raw = FixedText(static_cast<double>(value) / std::pow(10.0, decimals));
    else
        raw = IntegerText(value);
    QString text = ApplyNumberFormat(format, raw, decimals);
    if (text.isEmpty())
        text = raw;
    return text + suffix;
}

QString FormatSize(const AmNumberFormat& format, uint64_t value, int unit, int decimals, bool appendB) {
    constexpr uint64_t kKilo = 1024ULL;
    constexpr uint64_t kMega = kKilo * 1024ULL;
    constexpr uint64_t kGiga = kMega * 1024ULL;
    constexpr uint64_t kTera = kGiga * 1024ULL;
    if (unit == SizeDynamic) {
        // Dynamic takes the largest binary unit the value reaches; below 1024 it shows bytes and
        // always adds " B". 1536 at one decimal gives "1.5 KB".
        if (value < kKilo) {
            unit = SizeBytes;
            appendB = true;
        } else if (value < kMega) {
            unit = SizeKilo;
        } else if (value < kGiga) {
            unit = SizeMega;
        } else if (value < kTera) {
            unit = SizeGiga;
        } else {
            unit = SizeTera;
        }
    }
    const double v = static_cast<double>(value);
    switch (unit) {
    case SizeBytes: {
        // Bytes ignore decimals and are shown as whole numbers.
        QString text = GroupedInteger(format, value);
        return appendB ? text + QLatin1String(" B") : text;
    }
    case SizeKilo:
        return FormatScaled(format, v / static_cast<double>(kKilo), decimals, " KB");
    case SizeMega:
        return FormatScaled(format, v / static_cast<double>(kMega), decimals, " MB");
    case SizeGiga:
        return FormatScaled(format, v / static_cast<double>(kGiga), decimals, " GB");
    default:
        return FormatScaled(format, v / static_cast<double>(kTera), decimals, " TB");
    }
}

QString FormatLength(uint64_t ms, int lengthFormat, QChar c) {
    // Rounded whole units, each from the one below it.
    const uint64_t seconds = static_cast<uint64_t>(static_cast<double>(ms) / 1000.0 + 0.5);
    // Each unit adds 0.5 before truncation, so halves round up: 1500 ms gives 2 s. Minutes come
    // from the rounded seconds, so 89,500 ms gives 90 s and then 2 minutes.
    const uint64_t minutes = static_cast<uint64_t>(static_cast<double>(seconds) / 60.0 + 0.5);
    const uint64_t hours = static_cast<uint64_t>(static_cast<double>(minutes) / 60.0 + 0.5);
    const QString sep(c);
    switch (lengthFormat) {
    case 0:
        // Formats 0, 4, 7 and 9 use the exact milliseconds; the others use the rounded units. With
        // '.', 3,723,456 ms gives "01:02:03.456" here.
        return Padded(ms / 3600000, 2) + u':' + Padded(ms / 60000 % 60, 2) + u':' +
               Padded(ms / 1000 % 60, 2) + sep + Padded(ms % 1000, 3);
    case 1:
        return Padded(seconds / 3600, 2) + u':' + Padded(seconds / 60 % 60, 2) + u':' +
               Padded(seconds % 60, 2);
    case 2:
        return Padded(minutes / 60, 2) + u':' + Padded(minutes % 60, 2);
    case 3:
        // The leading field never wraps, so 100 hours shows as "100".
        return Padded(hours, 2);
    case 4:
        return Padded(ms / 60000, 2) + u':' + Padded(ms / 1000 % 60, 2) + sep + Padded(ms % 1000, 3);
    case 5:
        return Padded(seconds / 60, 2) + u':' + Padded(seconds % 60, 2);
    case 6:
        return Padded(minutes, 2);
    case 7:
        return Padded(ms / 1000, 2) + sep + Padded(ms % 1000, 3);
    case 8:
        return Padded(seconds, 2);
    case 9:
        return Padded(ms, 3);
    default:
        return QString();
    }
}

namespace {

// Decimal digits of value, at least digits of them, written backwards ending before end; the first one.
char16_t* PaddedDigits(char16_t* end, uint64_t value, int digits) {
    char16_t* at = end;
    // The do-while writes at least one digit, so 0 with three digits gives "000".
    do {
        *--at = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
        --digits;
    } while (value != 0);
    for (; digits > 0; --digits)
        *--at = u'0';
    return at;
}

// The pattern with %Y %m %d %H %M %S %s replaced in one pass (the values hold no "%"), written from out
// on; the end of what was written. Each "%" and its letter give at most five characters (a year of five
// digits), so 3 * pattern.size() units are always enough.
char16_t* WriteFormatted(char16_t* out, const SystemTime& st, const QString& pattern) {
    const char16_t* units = reinterpret_cast<const char16_t*>(pattern.utf16());
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A '%' that ends the pattern is copied as plain text.
        if (units[i] != u'%' || i + 1 == n) {
            *out++ = units[i];
            continue;
        }
        uint64_t value = 0;
        int digits = 2;
        switch (units[i + 1]) {
        case u'Y':
            value = st.year;
            digits = 4;
            break;
        case u'm':
            value = st.month;
            break;
        case u'd':
            value = st.day;
            break;
        case u'H':
            value = st.hour;
            break;
        case u'M':
            value = st.minute;
            break;
        case u'S':
            value = st.second;
            break;
        case u's':
            value = st.milliseconds;
            digits = 3;
            break;
        // An unknown letter keeps its '%'; the letter itself is copied on the next pass.
        default:
            *out++ = units[i];
            continue;
        }
        char16_t number[8];
        const char16_t* first = PaddedDigits(number + 8, value, digits);
        out = std::copy(first, static_cast<const char16_t*>(number + 8), out);
        ++i;
    }
    return out;
}

SystemTime LocalTimeOf(FileTime t) {
    SystemTime st;
    // A time the system cannot convert falls back to SystemTime{}, so the pattern is still filled.
    if (!FileTimeToLocalSystemTime(t, st))
        st = SystemTime{};
    return st;
}

} // namespace

QString FormatFileTime(FileTime t, const QString& pattern) {
    const size_t needed = static_cast<size_t>(3 * pattern.size()) + 1;
    char16_t small[256];
    std::vector<char16_t> large;
    // Patterns of up to 85 units fit the 256-unit stack buffer (3 × 85 + 1 = 256); longer ones use
    // the vector.
    char16_t* const first = needed <= std::size(small) ? small : (large.resize(needed), large.data());
    const char16_t* end = WriteFormatted(first, LocalTimeOf(t), pattern);
    return QString(reinterpret_cast<const QChar*>(first), end - first);
}

QString FormatListingDateTime(const QString& datePattern, const QString& timePattern, FileTime t) {
    const SystemTime st = LocalTimeOf(t);
    // The extra unit is the blank placed between the date and the time.
    const size_t needed = static_cast<size_t>(3 * (datePattern.size() + timePattern.size())) + 1;
    char16_t small[256];
    std::vector<char16_t> large;
    char16_t* const first = needed <= std::size(small) ? small : (large.resize(needed), large.data());
    char16_t* end = WriteFormatted(first, st, datePattern);
    *end++ = u' ';
    end = WriteFormatted(end, st, timePattern);
    return QString(reinterpret_cast<const QChar*>(first), end - first);
}

AmNumberFormat NumberFormatOf(const ListingOptions& options) {
    AmNumberFormat format;
    // Separators are copied as they are, so a U+0000 thousand separator in the options turns
    // grouping off.
    format.thousandSeparator = options.m_chThousandSep;
    format.decimalSeparator = options.m_chDecimalSep;
    return format;
}

QString FormatNumber(const ListingOptions& options, int64_t value, int decimals, const QString& suffix) {
    return FormatNumber(NumberFormatOf(options), value, decimals, suffix);
}

QString FormatSize(const ListingOptions& options, uint64_t value, int unit, int decimals, bool appendB) {
    return FormatSize(NumberFormatOf(options), value, unit, decimals, appendB);
}

QString FormatLength(const ListingOptions& options, uint64_t milliseconds) {
    // The options' decimal separator goes between the seconds and the milliseconds in formats 0, 4
    // and 7.
    return FormatLength(milliseconds, options.m_nLengthFormat, options.m_chDecimalSep);
}

QString FormatListingDateTime(const ListingOptions& options, FileTime t) {
    return FormatListingDateTime(options.m_strDatePattern, options.m_strTimePattern, t);
}
