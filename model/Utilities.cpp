/*
 * Small helpers for text, sums and times: additions held at their type's range, ASCII
 * lower-casing, splitting at a separator, archive kind by extension, and conversion of ISO 8601
 * texts to UTC file times. ParseIsoDateTime reads its fields at fixed positions through
 * LeadingInteger. It hands date-only texts to LocalMidnight and full ones to LocalTimeToUtc, which
 * checks ranges and converts its result back as a test.
 */
#include "model/Utilities.h"

namespace {

// The decimal integer at the start of text: leading white space and a sign allowed, reading up to
// the first other character; 0 without digits.
long LeadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Once the value exceeds one billion, the remaining digits are not read.
        if (value > 1000000000L)
            break;
    }
    return negative ? -value : value;
}

uint16_t Field(const QString& text, qsizetype pos, qsizetype len) {
    // Reads only the len characters at pos; a position past the end gives an empty text and so 0.
    return static_cast<uint16_t>(LeadingInteger(text.mid(pos, len)));
}

FileTime LocalMidnight(uint16_t year, uint16_t month, uint16_t day) {
    SystemTime st;
    st.year = year;
    st.month = month;
    st.day = day;
    FileTime ft = 0;
    // 0 when the conversion fails or gives a time before the file-time epoch.
    return LocalSystemTimeToFileTime(st, ft) && ft >= 0 ? ft : 0;
}

} // namespace

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // Overflow can only go toward the sign of b, so a positive b saturates high: INT64_MAX + 1
    // gives INT64_MAX.
    return b > 0 ? INT64_MAX : INT64_MIN;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

QString AsciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

bool SplitString(const QString& text, QString& before, QString& after, QChar separator, bool fromEnd) {
    const QString source = text; // the outputs may alias the input
    const qsizetype k = fromEnd ? source.lastIndexOf(separator) : source.indexOf(separator);
    if (k < 0) {
        before = source;
        after.clear();
        return false;
    }
    before = source.left(k);
    after = source.mid(k + 1);
    return true;
}

int GetArchiveType(const QString& path) {
    // A path shorter than four characters is compared whole; "Maps.PK3" gives ".pk3" and so ZIP.
    const QString tail = AsciiLower(path.right(4));
    if (tail == u".rar")
        return ARCHIVE_RAR;
    if (tail == u".zip" || tail == u".pk3")
        return ARCHIVE_ZIP;
    return ARCHIVE_NONE;
}

FileTime LocalTimeToUtc(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                        uint16_t second, int32_t offsetMinutes) {
    if (year <= 1600 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return 0;
    SystemTime st;
    st.year = year;
    st.month = month;
    st.day = day;
    st.hour = hour;
    st.minute = minute;
    st.second = second;
    FileTime local = 0;
    if (!UtcSystemTimeToFileTime(st, local)) // refuses month 0, day 0 and days past the month's end
        return 0;
    // The fields were converted as if they were UTC, so taking off the offset gives real UTC:
    // 12:00 at offset +120 minutes becomes 10:00 UTC.
    const FileTime utc = local - static_cast<FileTime>(offsetMinutes) * 60 * kFileTimeTicksPerSecond;
    SystemTime check;
    // Refuses a result that the offset pushed before the epoch, or one that does not convert back
    // to a valid time.
    if (utc < 0 || !FileTimeToUtcSystemTime(utc, check) || !IsValidSystemTime(check))
        return 0;
    return utc;
}

FileTime ParseIsoDateTime(const QString& text) {
    if (text.isEmpty())
        return 0;
    const uint16_t year = Field(text, 0, 4);
    const uint16_t month = Field(text, 5, 2);
    const uint16_t day = Field(text, 8, 2);
    if (text.size() == 10)
        return LocalMidnight(year, month, day);
    // A four-character text is a year alone. A seven-character "YYYY-MM" falls through with day 0,
    // which LocalTimeToUtc refuses.
    if (text.size() == 4 && year != 0)
        return LocalMidnight(year, 1, 1);

    const uint16_t hour = Field(text, 11, 2);
    const uint16_t minute = Field(text, 14, 2);
    const uint16_t second = Field(text, 17, 2);
    int32_t offset = 0;
    if (text.size() > 19 && text[19] == u'Z') {
        offset = 0;
    } else {
        const QString zone = text.right(6);
        if (zone.startsWith(u'+') || zone.startsWith(u'-')) {
            const long hours = LeadingInteger(zone.left(3));
            // The sign is put before the last two characters so the minutes follow the sign of the
            // hours: "-05:30" gives -5 hours and -30 minutes, an offset of -330.
            const long minutes = LeadingInteger(zone.left(1) + text.right(2));
            offset = static_cast<int32_t>(hours * 60 + minutes);
        }
    }
    return LocalTimeToUtc(year, month, day, hour, minute, second, offset);
}
