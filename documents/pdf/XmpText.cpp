/*
 * Reads up to kMaxRead characters in one pass, undoing escapes and tracking parenthesis depth;
 * every kept character goes through keep, which drops line breaks and caps the result, and a
 * leading U+00FE U+00FF then selects decoding from byte pairs.
 */
#include "documents/pdf/XmpText.h"

#include <algorithm>

namespace {

constexpr qsizetype kMaxRead = 16384;
constexpr qsizetype kMaxKept = 4096;
// The kept text stops at kMaxKept, so any text cut there is past this limit and comes back empty.
constexpr qsizetype kTooLong = 4094;

bool IsOctal(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('7');
}

} // namespace

QString XmpUnescape(const QString& text) {
    QString result;
    // Line breaks are dropped unless the result kept so far already starts with the marker.
    auto keep = [&result](QChar c) {
        if ((c == QLatin1Char('\r') || c == QLatin1Char('\n')) &&
            !result.startsWith(QStringLiteral(u"\u00FE\u00FF")))
            return;
        if (result.size() < kMaxKept)
            result.append(c);
    };
    int depth = 0;
    const qsizetype end = std::min(text.size(), kMaxRead);
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            if (++i >= end)
                break;
            const QChar e = text[i];
            if (IsOctal(e)) {
                int value = 0;
                int digits = 0;
                // Up to three octal digits: backslash 101 gives 65, the letter A; i is then moved
                // back one for the loop's own step.
                while (digits < 3 && i < end && IsOctal(text[i])) {
                    value = value * 8 + (text[i].unicode() - '0');
                    ++digits;
                    ++i;
                }
                --i;
                keep(QChar(static_cast<char16_t>(value)));
            } else if (e == QLatin1Char('n')) {
                keep(QLatin1Char('\n'));
            } else if (e == QLatin1Char('r')) {
                keep(QLatin1Char('\r'));
            } else if (e == QLatin1Char('t')) {
                keep(QLatin1Char('\t'));
            } else if (e == QLatin1Char('b')) {
                keep(QLatin1Char('\b'));
            } else if (e == QLatin1Char('f')) {
                keep(QLatin1Char('\f'));
            } else {
                keep(e);
            }
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // A closing parenthesis with none open ends the text, as it ends a literal string.
            if (depth == 0)
                break;
            --depth;
        }
        keep(c);
    }
    if (result.size() >= kTooLong)
        return QString();
    if (!result.startsWith(QStringLiteral(u"\u00FE\u00FF")))
        return result;
    QString decoded;
    // Low bytes of each pair, from after the marker; an odd last character is dropped: marker,
    // U+0000, U+0041 gives A.
    for (qsizetype i = 2; i + 1 < result.size(); i += 2)
        decoded.append(QChar(
            static_cast<char16_t>(((result[i].unicode() & 0xFF) << 8) | (result[i + 1].unicode() & 0xFF))));
    return decoded;
}
