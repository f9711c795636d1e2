#include "writers/text/CsvField.h"

#include "platform/FileNameCodec.h"
#include "writers/OutputFile.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsSurrogate(char16_t u) {
    return (u & 0xF800) == 0xD800;
}

bool IsHighSurrogate(char16_t u) {
    return (u & 0xFC00) == 0xD800;
}

bool IsLowSurrogate(char16_t u) {
    return (u & 0xFC00) == 0xDC00;
}

bool NeedsLook(char16_t u, char16_t separator) {
    return u == u'"' || u == separator || u == u'\n' || u == u'\r' || IsSurrogate(u);
}

// The first unit a field has to look at (a quote, the separator's first unit, a line break or a
// surrogate); n when there is none.
qsizetype FirstUnitToLookAt(const char16_t* s, qsizetype n, char16_t separator) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(static_cast<short>(u'"'));
    const __m128i first = _mm_set1_epi16(static_cast<short>(separator));
    const __m128i lineFeed = _mm_set1_epi16(static_cast<short>(u'\n'));
    const __m128i carriageReturn = _mm_set1_epi16(static_cast<short>(u'\r'));
    const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, first)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lineFeed), _mm_cmpeq_epi16(v, carriageReturn)),
                         _mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    while (i < n && !NeedsLook(s[i], separator))
        ++i;
    return i;
}

// True for a lone surrogate at s[i]; a pair is skipped (i moves to its second unit).
bool IsLoneSurrogate(const char16_t* s, qsizetype n, qsizetype& i) {
    const char16_t u = s[i];
    if (!IsSurrogate(u))
        return false;
    if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
        ++i;
        return false;
    }
    return true;
}

struct FieldScan {
    qsizetype quotes = 0;
    bool needsQuotes = false;
    bool loneSurrogates = false;
    bool lineFeeds = false;
};

// What the units from `from` on ask for.
FieldScan ScanFrom(const char16_t* s, qsizetype n, qsizetype from, char16_t separator) {
    FieldScan scan;
    for (qsizetype i = from; i < n; ++i) {
        const qsizetype at = i;
        if (IsLoneSurrogate(s, n, i))
            scan.loneSurrogates = true;
        if (i != at)
            continue;
        const char16_t c = s[i];
        if (c == u'"')
            ++scan.quotes;
        else if (c == separator || c == u'\n' || c == u'\r')
            scan.needsQuotes = true;
        scan.lineFeeds = scan.lineFeeds || c == u'\n';
    }
    return scan;
}

char16_t LineFeedAs(CsvLineFeeds lineFeeds) {
    return lineFeeds == CsvLineFeeds::Marked ? CAmOutputFile::LineFeedMark() : u' ';
}

// Writes the value (without lone surrogates) with quotes doubled and line feeds as asked; the end.
char16_t* WriteRewritten(char16_t* out, const char16_t* s, qsizetype n, CsvLineFeeds lineFeeds) {
    const char16_t lineFeed = lineFeeds == CsvLineFeeds::AsData ? u'\n' : LineFeedAs(lineFeeds);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'"') {
            *out++ = u'"';
            *out++ = u'"';
        } else {
            *out++ = c == u'\n' ? lineFeed : c;
        }
    }
    return out;
}

} // namespace

void AppendCsvField(QString& out, const QString& separator, QStringView value, CsvLineFeeds lineFeeds) {
    const char16_t* s = value.utf16();
    const qsizetype n = value.size();
    // The quote stands in for the first unit of an empty separator: it never asks for quotes.
    const char16_t first = separator.isEmpty() ? u'"' : separator.front().unicode();
    const qsizetype look = FirstUnitToLookAt(s, n, first);
    const FieldScan scan = look < n ? ScanFrom(s, n, look, first) : FieldScan{};
    if (scan.loneSurrogates) {
        AppendCsvField(out, separator, ShowUndecodableBytes(value.toString()), lineFeeds);
        return;
    }
    const bool quoted = n > 0 && (separator.isEmpty() || scan.needsQuotes || scan.quotes > 0);
    const bool rewritten = scan.quotes > 0 || (scan.lineFeeds && lineFeeds != CsvLineFeeds::AsData);

    // Room for the longest field, cut back to what was written.
    const qsizetype start = out.size();
    out.resize(start + separator.size() + n + scan.quotes + 2);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* end =
        std::copy_n(reinterpret_cast<const char16_t*>(separator.utf16()), separator.size(), begin);
    if (lineFeeds != CsvLineFeeds::AsData)
        std::replace(begin, end, u'\n', LineFeedAs(lineFeeds));
    if (quoted)
        *end++ = u'"';
    end = rewritten ? WriteRewritten(end, s, n, lineFeeds) : std::copy_n(s, n, end);
    if (quoted)
        *end++ = u'"';
    out.resize(start + (end - begin));
}
