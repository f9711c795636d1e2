#include "engine/db/Collations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/ucol.h>

#include <clocale>

namespace {

constexpr char16_t kSeparator = u'/';

UCollator* OpenCollator(const QByteArray& locale, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.constData(), &status);
    if (U_FAILURE(status)) {
        if (collator)
            ucol_close(collator);
        return nullptr;
    }
    // Secondary strength tells accents apart but not letter case.
    ucol_setStrength(collator, UCOL_SECONDARY);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return nullptr;
    }
    return collator;
}

// The number of leading code units the texts share, compared four at a time while they match.
size_t CommonPrefixLength(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    constexpr size_t kChunk = sizeof(uint64_t) / sizeof(char16_t);
    size_t i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

int CompareCodeUnits(std::u16string_view a, std::u16string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

CAmCollations::CAmCollations() : CAmCollations(ProcessCollationLocale()) {}

CAmCollations::CAmCollations(const QByteArray& icuLocale)
    : m_plain(OpenCollator(icuLocale, false)), m_numeric(OpenCollator(icuLocale, true)) {}

CAmCollations::~CAmCollations() {
    if (m_plain)
        ucol_close(m_plain);
    if (m_numeric)
        ucol_close(m_numeric);
}

QByteArray CAmCollations::IcuLocaleFor(const char* posixLocale) {
    QByteArray name = posixLocale ? QByteArray(posixLocale) : QByteArray();
    const qsizetype cut = name.indexOf('.') >= 0 ? name.indexOf('.') : name.indexOf('@');
    if (cut >= 0)
        name.truncate(cut);
    if (name == "C" || name == "POSIX")
        name.clear();
    return name;
}

QByteArray CAmCollations::ProcessCollationLocale() {
    return IcuLocaleFor(std::setlocale(LC_COLLATE, nullptr));
}

int CAmCollations::CompareWith(const UCollator* collator, std::u16string_view a, std::u16string_view b) {
    // Identical texts are equal to ICU and in their code units alike: the common case of an index
    // search (a name or path segment met again) needs no collator call.
    if (a == b)
        return 0;
    if (collator) {
        const UCollationResult r = ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()));
        if (r != UCOL_EQUAL)
            return r == UCOL_LESS ? -1 : 1;
    }
    return CompareCodeUnits(a, b);
}

QByteArray CAmCollations::TextKey(std::u16string_view text) const {
    const auto length = static_cast<int32_t>(text.size());
    QByteArray key;
    qsizetype icuBytes = 0;
    if (const UCollator* collator = m_recognizeNumbers ? m_numeric : m_plain) {
        // The ICU key ends with its only zero byte, so a key never is a prefix of a different one and
        // the code units only decide between texts that ICU calls equal.
        uint8_t small[256];
        const int32_t n = ucol_getSortKey(collator, text.data(), length, small, sizeof small);
        if (n > static_cast<int32_t>(sizeof small)) {
            key.resize(n + 2 * static_cast<qsizetype>(length));
            ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t*>(key.data()), n);
            icuBytes = n;
        } else if (n > 0) {
            key.resize(n + 2 * static_cast<qsizetype>(length));
            std::memcpy(key.data(), small, static_cast<size_t>(n));
            icuBytes = n;
        }
    }
    if (icuBytes == 0)
        key.resize(2 * static_cast<qsizetype>(length));
    char* out = key.data() + icuBytes;
    for (const char16_t u : text) {
        *out++ = static_cast<char>(u >> 8);
        *out++ = static_cast<char>(u & 0xFF);
    }
    return key;
}

int CAmCollations::CompareText(std::u16string_view a, std::u16string_view b) const {
    return CompareWith(m_recognizeNumbers ? m_numeric : m_plain, a, b);
}

int CAmCollations::CompareNaturalText(std::u16string_view a, std::u16string_view b) const {
    return CompareWith(m_numeric, a, b);
}

int CAmCollations::CompareSegment(std::u16string_view a, std::u16string_view b) const {
    return CompareText(a, b);
}

// Segment by segment, so that a folder sorts directly before everything below it:
// "/a" < "/a/b" < "/a b".
int CAmCollations::ComparePath(std::u16string_view a, std::u16string_view b) const {
    // Identical segments compare equal: the comparison starts at the segment where the paths first differ.
    const size_t lastCommonSeparator = a.substr(0, CommonPrefixLength(a, b)).rfind(kSeparator);
    if (lastCommonSeparator != std::u16string_view::npos) {
        a.remove_prefix(lastCommonSeparator + 1);
        b.remove_prefix(lastCommonSeparator + 1);
    }
    for (;;) {
        const size_t ea = a.find(kSeparator);
        const size_t eb = b.find(kSeparator);
        const int c = CompareSegment(a.substr(0, ea), b.substr(0, eb));
        if (c != 0)
            return c;
        if (ea == std::u16string_view::npos)
            return eb == std::u16string_view::npos ? 0 : -1;
        if (eb == std::u16string_view::npos)
            return 1;
        a.remove_prefix(ea + 1);
        b.remove_prefix(eb + 1);
    }
}
