/*
 * Turns eight-bit text from media files into a QString, trying UTF-8 first and falling back to
 * Windows-1252 byte by byte.
 */
#include "media/AnsiText.h"

#include <QStringDecoder>

#include <cstring>

namespace {

// Windows-1252 at 0x80-0x9F; 0 where the code page leaves a byte undefined (read as U+FFFD).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

QString DecodeAnsiText(const char* data, size_t size) {
    if (data == nullptr || size == 0)
        return QString();
    // The text stops at the first NUL, so the bytes a, b, NUL, c decode as two characters.
    if (const void* nul = std::memchr(data, 0, size))
        size = static_cast<size_t>(static_cast<const char*>(nul) - data);
    // A stateless decoder reports invalid bytes as an error, including a sequence cut off at the
    // end, so any such sequence sends the whole text to the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (!utf8.hasError())
        return text;
    text.resize(static_cast<qsizetype>(size));
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        char16_t c = byte;
        // Bytes below 0x80 and from 0xA0 upward map to the same code point, so only 0x80 to 0x9F
        // need the table.
        if (byte >= 0x80 && byte < 0xA0)
            c = kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : char16_t(0xFFFD);
        text[static_cast<qsizetype>(i)] = QChar(c);
    }
    return text;
}
