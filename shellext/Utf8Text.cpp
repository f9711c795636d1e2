/*
 * Turns bytes into valid UTF-8 by replacing each byte that starts no valid sequence with U+FFFD;
 * Label also replaces control bytes. SequenceLength decides validity from the lead byte, a range
 * for the second byte and the continuation bytes.
 */
#include "shellext/Utf8Text.h"

namespace Utf8Text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at pos, or 0 when none starts there.
size_t SequenceLength(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(pos);
    if (first < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // 0xC0 and 0xC1 are left out: they could only start overlong forms.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0)
            low = 0xA0; // no overlong forms
        else if (first == 0xED)
            high = 0x9F; // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (pos + length > text.size())
        return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

std::string Convert(std::string_view bytes, bool replaceControls) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t length = SequenceLength(bytes, pos);
        const unsigned char c = static_cast<unsigned char>(bytes[pos]);
        // Only one byte is replaced before the next is tried: "\xE2\x82" becomes two replacement
        // characters, and in Label a tab becomes one.
        if (length == 0 || (replaceControls && (c < 0x20 || c == 0x7F))) {
            out += kReplacement;
            ++pos;
            continue;
        }
        out.append(bytes.substr(pos, length));
        pos += length;
    }
    return out;
}

} // namespace

std::string Valid(std::string_view bytes) {
    return Convert(bytes, false);
}

std::string Label(std::string_view bytes) {
    return Convert(bytes, true);
}

} // namespace Utf8Text
