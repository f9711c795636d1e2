/*
 * Escapes text for each place an HTML listing puts it: element text, attribute values, script and
 * CSS string literals, raw script or style contents, and URL paths. Every function except the
 * raw-text and URL ones first passes the text through ShowUndecodableBytes. EncodeUrlPath instead
 * turns the lone surrogates that carry undecodable bytes into percent escapes. EscapeHtmlText
 * first searches for the first unit that must change, using SSE2 when the compiler offers it, and
 * returns its input unchanged when there is none.
 */
#include "writers/html/HtmlEscape.h"

#include "platform/FileNameCodec.h"
#include "writers/MarkupEscape.h"

#include <QRegularExpression>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Upper-case hex, zero-padded to at least width digits: Hex(0x3C, 2) gives "3C" and Hex(0xA, 1)
// gives "A".
QString Hex(uint value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

// The first unit that element text changes: an attribute character, or a blank followed by a blank;
// n when there is none.
qsizetype FirstUnitOfText(const char16_t* s, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi16(static_cast<short>(u' '));
    // Each step compares 8 units and also loads the 8 units that start one later, so it reads up
    // to s[i + 8]. The test i + 9 <= n keeps that read inside the text. For n = 20 the vector
    // steps cover i = 0 and 8, and the scalar loop finishes units 16 to 19.
    for (; i + 9 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        // A blank is marked only when the unit after it is also a blank. The vector path tests the
        // five characters directly, while the scalar path below asks MarkupEntity.
        __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(v, blank), _mm_cmpeq_epi16(next, blank));
        for (const char16_t c : {u'&', u'"', u'\'', u'<', u'>'})
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c))));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < n; ++i)
        if (MarkupEntity(s[i]) != nullptr || (s[i] == u' ' && i + 1 < n && s[i + 1] == u' '))
            return i;
    return n;
}

} // namespace

QString EscapeHtmlText(const QString& given) {
    const QString text = ShowUndecodableBytes(given);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    const qsizetype first = FirstUnitOfText(units, n);
    if (first == n)
        return text; // nothing to escape: shared, not copied
    QString out;
    // The reserve leaves about a quarter more room for entities. The copy before first takes the
    // untouched prefix in one append.
    out.reserve(n + n / 4 + 12);
    out.append(QStringView(units, first));
    for (qsizetype i = first; i < n; ++i) {
        const char16_t u = units[i];
        if (u == u' ' && i + 1 < n && units[i + 1] == u' ') {
            out += QLatin1String("&nbsp;&nbsp;");
            // The second blank of a pair is consumed here, so three blanks give "&nbsp;&nbsp; "
            // and the third stays a plain blank.
            ++i;
        } else if (const char* entity = MarkupEntity(u)) {
            out += QLatin1String(entity);
        } else {
            out += QChar(u);
        }
    }
    return out;
}

QString EscapeHtmlAttribute(const QString& text) {
    return EscapeMarkup(text, MarkupCharacters::Any);
}

QString EscapeScriptString(const QString& given) {
    // Shown first, so that the script reads the escape's own backslash.
    const QString text = ShowUndecodableBytes(given);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '<':
        case '>':
        case '&':
            // With these as hex escapes, no "</script", "<!--" or "&" reaches the page: '<'
            // becomes "\x3C".
            out += QLatin1String("\\x") + Hex(u, 2);
            break;
        case 0x2028:
        case 0x2029:
            out += QLatin1String("\\u") + Hex(u, 4);
            break;
        default:
            if (u < 0x20 || u == 0x7F)
                out += QLatin1String("\\x") + Hex(u, 2);
            else
                out += c;
        }
    }
    return out;
}

QString EscapeCssString(const QString& given) {
    const QString text = ShowUndecodableBytes(given);
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '"' || u == '\'' || u == '<' || u == '>' || u == '&' || u < 0x20 || u == 0x7F)
            out += QLatin1Char('\\') + Hex(u, 1) + QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

QString NeutraliseRawText(const QString& text, const QString& elementName) {
    // The lookahead keeps the element name out of the match, so only "</" is replaced. The name is
    // regex-escaped so that it matches literally. "</Script>" becomes "<\/Script>".
    const QRegularExpression closing(QStringLiteral("</(?=") + QRegularExpression::escape(elementName) +
                                         QLatin1Char(')'),
                                     QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(closing, QStringLiteral("<\\/"));
    return out;
}

QString EncodeUrlPath(const QString& path) {
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t u = path.at(i).unicode();
        // A valid surrogate pair is copied as it stands, so non-ASCII characters stay unencoded. A
        // high surrogate with no low one after it falls through to the tests below.
        const bool pairedHigh = QChar::isHighSurrogate(u) && i + 1 < path.size() &&
                                QChar::isLowSurrogate(path.at(i + 1).unicode());
        if (pairedHigh) {
            out += path.at(i);
            out += path.at(++i);
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // A byte of a name that is not UTF-8: the URL carries the byte itself.
            out += QLatin1Char('%') + Hex(u & 0xFF, 2);
        } else if (u == '%' || u == '#' || u == '?' || u == '\\' || u < 0x20 || u == 0x7F) {
            // '%' becomes "%25" and '#' becomes "%23". Other printable characters, blanks
            // included, pass unchanged.
            out += QLatin1Char('%') + Hex(u, 2);
        } else {
            out += path.at(i);
        }
    }
    return out;
}
