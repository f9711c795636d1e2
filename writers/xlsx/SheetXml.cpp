#include "writers/xlsx/SheetXml.h"

#include <algorithm>

namespace {

constexpr int64_t kTicksPerDay = 864000000000LL;
// 1899-12-30, the day before day 1 of the spreadsheet calendar, as a file time.
constexpr int64_t kDayZero = 109205LL * kTicksPerDay;
constexpr int kSerialDecimals = 12;

bool AllowedInXml(char32_t c) {
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace

QString EscapeSheetText(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += AllowedInXml(c.unicode()) ? c : QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

QString FormatDaySerial(FileTime utc) {
    SystemTime local;
    FileTime localTime = 0;
    if (!FileTimeToLocalSystemTime(utc, local) || !UtcSystemTimeToFileTime(local, localTime))
        localTime = utc;
    const int64_t d = localTime - kDayZero;
    const double serial = static_cast<double>(d / kTicksPerDay) +
                          static_cast<double>(d % kTicksPerDay) / static_cast<double>(kTicksPerDay);
    // Twelve decimals keep the nearest double: spreadsheet programs cut times off at the displayed
    // second, so a value rounded below the exact time would show the second before.
    return QString::number(serial, 'f', kSerialDecimals);
}

QString BuildColumnElement(int n, int w) {
    const double width = (7.0 * w + 5.0) / 7.0;
    return QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" bestFit=\"1\" customWidth=\"1\"/>")
        .arg(n)
        .arg(QString::number(width, 'f', 6));
}

QString SheetColumnName(int n) {
    QString letters;
    for (; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString BuildDimension(uint32_t rows, int columns) {
    const QString last = SheetColumnName(std::max(columns, 1)) + QString::number(std::max<uint32_t>(rows, 1));
    const QString ref = last == QLatin1String("A1") ? last : QStringLiteral("A1:") + last;
    return QStringLiteral("<dimension ref=\"%1\"/>").arg(ref);
}
