/*
 * Turns listing values into the text forms a sheet's XML takes: escaped cell strings and their
 * reverse, day serial numbers for times, and the column width, column letter and dimension
 * elements. EscapeSheetText and UnescapeSheetText share EscapeAt, so the pattern the first
 * protects is exactly the one the second decodes. BuildDimension uses SheetColumnName for the last
 * column's letters.
 */
#include "writers/xlsx/SheetXml.h"

#include "writers/MarkupEscape.h"

#include <algorithm>

namespace {

constexpr int64_t kTicksPerDay = 864000000000LL;
// 1899-12-30, the day before day 1 of the spreadsheet calendar, as a file time.
constexpr int64_t kDayZero = 109205LL * kTicksPerDay;
constexpr int kSerialDecimals = 12;

constexpr char16_t kNonCharacter = 0xFFFE;
constexpr qsizetype kEscapeLength = 7; // _xHHHH_

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether an escape "_xHHHH_" begins at i.
bool EscapeAt(QStringView text, qsizetype i) {
    // The length test comes first, so indexing up to i + 6 stays inside the text.
    if (i + kEscapeLength > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!IsHexDigit(text[k].unicode()))
            return false;
    }
    return true;
}

} // namespace

QString EscapeSheetText(const QString& text) {
    // Text without U+FFFE or "_x" needs no spreadsheet escape and goes straight to markup
    // escaping.
    const bool plain = !text.contains(QChar(kNonCharacter)) && !text.contains(QLatin1String("_x"));
    if (plain)
        return EscapeMarkup(text, MarkupCharacters::Xml);
    QString marked;
    // Leaves room for two escapes beyond the text's own length.
    marked.reserve(text.size() + 2 * kEscapeLength);
    // Only the underscore of an escape pattern is replaced: "_x0041_" becomes "_x005F_x0041_",
    // which UnescapeSheetText reads back as "_" followed by "x0041_".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() == kNonCharacter)
            marked += QLatin1String("_xFFFE_");
        else if (EscapeAt(text, i))
            marked += QLatin1String("_x005F_");
        else
            marked += text[i];
    }
    return EscapeMarkup(marked, MarkupCharacters::Xml);
}

QString UnescapeSheetText(const QString& text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (EscapeAt(text, i)) {
            // EscapeAt has already checked the four hex digits, so the conversion cannot fail;
            // "_x005F_" gives "_".
            out += QChar(static_cast<char16_t>(QStringView(text).mid(i + 2, 4).toUShort(nullptr, 16)));
            i += kEscapeLength;
        } else {
            out += text[i++];
        }
    }
    return out;
}

QString FormatDaySerial(FileTime utc) {
    SystemTime local;
    FileTime localTime = 0;
    // Reading the local clock fields back as if they were UTC gives the local wall time as a
    // FileTime; if either step fails, the UTC time is used unchanged.
    if (!FileTimeToLocalSystemTime(utc, local) || !UtcSystemTimeToFileTime(local, localTime))
        localTime = utc;
    const int64_t d = localTime - kDayZero;
    // Whole days and the remainder are divided separately so the day count stays exact; 36526 days
    // and half a day past day zero give 36526.5.
    const double serial = static_cast<double>(d / kTicksPerDay) +
                          static_cast<double>(d % kTicksPerDay) / static_cast<double>(kTicksPerDay);
    // Twelve decimals keep the nearest double: spreadsheet programs cut times off at the displayed
    // second, so a value rounded below the exact time would show the second before.
    return QString::number(serial, 'f', kSerialDecimals);
}

QString BuildColumnElement(int n, int w) {
    // For w = 10 the width is 75 / 7, written as 10.714286.
    const double width = (7.0 * w + 5.0) / 7.0;
    return QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" bestFit=\"1\" customWidth=\"1\"/>")
        .arg(n)
        .arg(QString::number(width, 'f', 6));
}

QString SheetColumnName(int n) {
    QString letters;
    // Counts in base 26 with no zero digit: n = 28 gives B from 27 % 26, then n = 1 gives A, so
    // the result is "AB".
    for (; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString BuildDimension(uint32_t rows, int columns) {
    // Zero rows or columns count as one, so an empty sheet still gets "A1"; 3 rows of 2 columns
    // give "A1:B3".
    const QString last = SheetColumnName(std::max(columns, 1)) + QString::number(std::max<uint32_t>(rows, 1));
    const QString ref = last == QLatin1String("A1") ? last : QStringLiteral("A1:") + last;
    return QStringLiteral("<dimension ref=\"%1\"/>").arg(ref);
}
