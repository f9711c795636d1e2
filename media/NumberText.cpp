/*
 * Parses the leading number of a string and clamps values into fixed-width integer types. Text is
 * cut down to its leading ASCII, parsed with std::from_chars, and any value outside the target
 * range saturates at that range's bound instead of failing. NaN becomes zero, and FixedText
 * renders a double with six decimals.
 */
#include "media/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The leading number of text as ASCII: blanks skipped, then an optional sign and what follows.
std::string LeadingAscii(const QString& text) {
    // Only the six ASCII whitespace characters are skipped.
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n' ||
                               text.at(i) == u'\r' || text.at(i) == u'\v' || text.at(i) == u'\f'))
        ++i;
    std::string out;
    // Copies at most 400 characters and stops at the first non-ASCII one; from_chars then stops at
    // the first character that is not part of the number.
    for (; i < text.size() && out.size() < 400; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80)
            break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

template <typename T> T Saturate(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

} // namespace

int32_t IntegerAtStart(const QString& text) {
    const std::string s = LeadingAscii(text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    bool negative = false;
    // The sign is taken here because the unsigned from_chars accepts none; for example, " -42px"
    // parses 42 and then negates it to -42.
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // No digits after the optional sign give 0.
    if (ptr == begin)
        return 0;
    // Anything above 2^31 saturates by sign. Exactly 2147483648 gives INT32_MIN when negative and
    // is clamped to INT32_MAX when positive.
    if (ec == std::errc::result_out_of_range || value > 0x80000000ull)
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return SaturateToInt32(signedValue);
}

double RealAtStart(const QString& text) {
    const std::string s = LeadingAscii(text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // A leading plus is skipped because from_chars for double rejects it; a minus is left for
    // from_chars to read.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ptr == begin)
        return 0;
    // An out-of-range result maps to HUGE_VAL with the text's sign.
    if (ec == std::errc::result_out_of_range)
        return (begin != end && *begin == '-') ? -HUGE_VAL : HUGE_VAL;
    return value;
}

int32_t SaturateToInt32(double value) {
    return Saturate<int32_t>(value);
}

int64_t SaturateToInt64(double value) {
    if (std::isnan(value))
        return 0;
    // The bounds are plus and minus 2^63; values at or past them saturate, so the cast below only
    // sees values that fit in int64.
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value);
}

uint32_t SaturateToUInt32(double value) {
    return Saturate<uint32_t>(value);
}

int32_t SaturateToInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int32_t SaturateToInt32(uint64_t value) {
    return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(value);
}

QString FixedText(double value) {
    char buffer[400];
    // Writes six decimals in fixed notation; 400 bytes cover the widest double (309 integer digits
    // plus sign, point and decimals). A conversion error yields an empty string.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, ptr - buffer);
}
