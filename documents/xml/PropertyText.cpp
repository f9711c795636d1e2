/*
 * Turns property texts into numbers: TextToInt reads the leading signed decimal of a text into an
 * optional int32, and ParseIsoDuration folds an ISO 8601 duration into seconds. Both build 64-bit
 * values that are capped digit by digit, so no run of digits can overflow before the final hold to
 * the int32 range.
 */
#include "documents/xml/PropertyText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();

bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// Reads digits from position i on; the value is held at limit.
int64_t ReadDigits(const QString& text, qsizetype& i, int64_t limit) {
    int64_t value = 0;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        value = std::min<int64_t>(value * 10 + (text.at(i).unicode() - u'0'), limit);
        ++i;
    }
    return value;
}

int64_t Held(int64_t value) {
    return std::clamp(value, kIntMin, kIntMax);
}

} // namespace

bool TextToInt(const QString& text, OptionalInt32& target) {
    if (text.isEmpty()) {
        target.Clear();
        return false;
    }
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // The limit kIntMax + 1 lets "-2147483648" reach kIntMin exactly after negation, while
    // "+2147483648" is held to 2147483647. A text with no digits, such as "abc" or "  -", sets 0
    // and still counts as present.
    const int64_t magnitude = ReadDigits(text, i, kIntMax + 1);
    target.Set(static_cast<int32_t>(Held(negative ? -magnitude : magnitude)));
    return true;
}

bool ParseIsoDuration(const QString& text, int32_t& seconds) {
    if (text.isEmpty()) {
        seconds = 0;
        return false;
    }
    if (text.at(0) != u'P')
        return false;
    constexpr int64_t kComponentLimit = kIntMax;
    int64_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, secs = 0;
    bool timePart = false;
    int64_t run = 0;
    bool inFraction = false; // digits after "." or "," belong to the fraction of the pending run
    qsizetype i = 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            // Fraction digits are read past but dropped, so "PT1.5S" sets secs to 1.
            if (!inFraction)
                run = std::min<int64_t>(run * 10 + (c.unicode() - u'0'), kComponentLimit);
            ++i;
            continue;
        }
        ++i;
        switch (c.unicode()) {
        case u'Y':
            years = run;
            break;
        case u'M':
            (timePart ? minutes : months) = run;
            break;
        case u'D':
            days = run;
            break;
        case u'H':
            hours = run;
            break;
        case u'S':
            secs = run;
            break;
        case u'T':
            timePart = true;
            break;
        case u'.':
        case u',':
            inFraction = true;
            continue; // the run waits for its letter
        // A letter this switch does not know drops the pending run.
        default:
            break;
        }
        run = 0;
        inFraction = false;
    }
    // Each component is at most kIntMax, so even the largest total stays below about 8e16 and fits
    // in int64. For example, "P1DT2H3M4S" gives 86400 + 7200 + 180 + 4 = 93784.
    const int64_t totalDays = years * 365 + months * 30 + days;
    const int64_t total = ((totalDays * 24 + hours) * 60 + minutes) * 60 + secs;
    // Every component is non-negative, so only the upper bound needs holding.
    seconds = static_cast<int32_t>(std::min(total, kIntMax));
    return true;
}
