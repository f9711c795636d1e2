/*
 * Turns the raw bytes and number texts of PDF tokens into values. DecodePdfStringBytes chooses
 * between UTF-16BE, UTF-8 and a byte-by-byte Windows-1252 reading. PdfDecimal reads a leading
 * decimal the way atoi does. PdfObjectNumber checks that the first word of a reference is all
 * digits and then reads it with PdfDecimal.
 */
#include "documents/pdf/PdfText.h"

#include <QStringDecoder>

#include <limits>

namespace {

// Windows-1252 at 0x80-0x9F; 0 where the code page leaves a byte undefined (read as U+FFFD).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

QString DecodePdfStringBytes(const QByteArray& bytes) {
    if (bytes.startsWith("\xFE\xFF")) {
        QString text;
        // Bytes are taken in pairs from index 2, high byte first; an odd last byte is dropped, and
        // a 0 unit ends the text. Surrogate pairs pass through as two units.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) |
                                                        static_cast<uint8_t>(bytes[i + 1]));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    }
    // Only the bytes before the first NUL are decoded: a, b, NUL, c gives "ab".
    qsizetype size = bytes.indexOf('\0');
    if (size < 0)
        size = bytes.size();
    const QByteArrayView view(bytes.constData(), size);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    // hasError reports any invalid sequence in the whole view, and that one sequence discards the
    // UTF-8 reading.
    if (!utf8.hasError())
        return text;
    text.resize(size);
    // Fallback with one character per byte: bytes below 0x80 and from 0xA0 up keep their own code
    // point, so E9 gives é, while 0x80 to 0x9F go through the table, and its 0 entries give
    // U+FFFD.
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<uint8_t>(view[i]);
        char16_t c = byte;
        if (byte >= 0x80 && byte < 0xA0)
            c = kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : char16_t(0xFFFD);
        text[i] = QChar(c);
    }
    return text;
}

int64_t PdfDecimal(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || (text[i] >= QChar(9) && text[i] <= QChar(13))))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const int digit = text[i].unicode() - '0';
        // The overflow is tested before multiplying. With value 922337203685477580 and digit 8,
        // (kMax - 8) / 10 is 922337203685477579, so the value pins at kMax and later digits are
        // still consumed. A minus sign then gives -kMax.
        if (value > (kMax - digit) / 10) {
            value = kMax;
            continue;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int64_t PdfObjectNumber(const QString& reference) {
    const qsizetype blank = reference.indexOf(QLatin1Char(' '));
    // No blank, or a blank in first place, gives -1. Only plain digits count, so "-3 0 R" and "12a
    // 0 R" give -1.
    if (blank <= 0)
        return -1;
    const QString number = reference.left(blank);
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return PdfDecimal(number);
}
