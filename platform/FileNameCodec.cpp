/*
 * Converts file-name bytes to UTF-16 text and back without loss. Decoding accepts only strict
 * UTF-8 and turns each other byte into a lone low surrogate that carries it. Encoding restores
 * those bytes and writes every other character as UTF-8. ValidSequenceLength and AppendUtf8 are
 * the UTF-8 reader and writer both directions share. ShowUndecodableBytes and ShownLoneSurrogate
 * make the same surrogates visible as \x escapes.
 */
#include "platform/FileNameCodec.h"

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte does not start one.
size_t ValidSequenceLength(std::string_view s, size_t i, char32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t n;
    char32_t min;
    // 0xC0 and 0xC1 are excluded because they can only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below the minimum 0x800), values past U+10FFFF and
    // surrogate code points. So each accepted sequence is the only one for its value, and
    // re-encoding reproduces the same bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

QString DecodeFileName(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const size_t n = ValidSequenceLength(bytes, i, cp);
        if (n == 0) {
            // ASCII always decodes, so a byte that lands here is 0x80..0xFF: 0xFF becomes U+DCFF,
            // inside the U+DC80..U+DCFF range that encoding restores.
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Example: U+1F600 gives v = 0xF600, high unit 0xD800 + 0x3D = 0xD83D, low unit 0xDC00
            // + 0x200 = 0xDE00.
            const char32_t v = cp - 0x10000;
            out += QChar(static_cast<char16_t>(0xD800 + (v >> 10)));
            out += QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string EncodeFileName(const QString& name) {
    std::string out;
    out.reserve(static_cast<size_t>(name.size()));
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name[i].unicode();
        // A proper pair becomes one four-byte sequence. A high surrogate not followed by a low one
        // falls through to U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char16_t l = name[i + 1].unicode();
            if (l >= 0xDC00 && l <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (l - 0xDC00));
                ++i;
                continue;
            }
        }
        // U+DC00..U+DC7F are not restored: decoding never produces them, and turning them into
        // bytes below 0x80 would not round-trip.
        if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00); // an undecodable byte, restored
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD); // a lone surrogate no byte decodes to
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

QString ShownLoneSurrogate(char16_t unit) {
    if (unit < 0xDC80 || unit > 0xDCFF)
        return QString(QChar::ReplacementCharacter);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Example: U+DCFF is shown as \xFF, from the unit's low byte.
    const char shown[] = {'\\', 'x', kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
    return QString::fromLatin1(shown, 4);
}

QString ShowUndecodableBytes(const QString& text) {
    // Most texts hold no surrogate at all: they are shared, not copied.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype first = 0;
    // Finds the first surrogate; everything before it is appended in one piece below.
    while (first < n && !QChar::isSurrogate(units[first]))
        ++first;
    if (first == n)
        return text;
    QString out;
    out.reserve(n + 8);
    out.append(QStringView(units, first));
    for (qsizetype i = first; i < n; ++i) {
        const char16_t u = units[i];
        // A proper pair is a real character beyond U+FFFF and is kept as it is.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            out.append(QStringView(units + i, 2));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out += ShownLoneSurrogate(u);
        } else {
            out += QChar(u);
        }
    }
    return out;
}
