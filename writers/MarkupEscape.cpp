/*
 * Escapes text for HTML or for XML in two steps. First it scans for the first unit that needs work
 * and returns the input itself if there is none. Otherwise it copies that plain prefix and handles
 * each later unit: it keeps it, keeps a surrogate pair, writes an entity, shows a lone surrogate,
 * or replaces it with U+FFFD. For example, "a<b" keeps "a", writes "&lt;", then keeps "b".
 */
#include "writers/MarkupEscape.h"

#include "platform/FileNameCodec.h"

#include <QStringView>

namespace {

// Follows the XML 1.0 character rules; surrogates are allowed only as pairs, and the caller keeps
// those before asking here.
bool AllowedInXml(char16_t unit) {
    if (unit < 0x20)
        return unit == 0x09 || unit == 0x0A || unit == 0x0D;
    if (QChar::isSurrogate(unit))
        return false;
    return unit != 0xFFFE && unit != 0xFFFF;
}

} // namespace

const char* MarkupEntity(char16_t unit) {
    switch (unit) {
    case u'&':
        return "&amp;";
    case u'"':
        return "&quot;";
    case u'\'':
        return "&#39;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    default:
        return nullptr;
    }
}

QString EscapeMarkup(const QString& text, MarkupCharacters characters) {
    const bool xml = characters == MarkupCharacters::Xml;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // How many units at i stay as they are (2 for a surrogate pair); 0 when the unit at i is escaped,
    // shown or replaced.
    const auto kept = [&](qsizetype i) -> qsizetype {
        const char16_t unit = units[i];
        if (MarkupEntity(unit))
            return 0;
        // Pairs are checked before lone surrogates, so a valid pair is kept even for XML, although
        // each half alone would be rejected.
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]))
            return 2;
        if (QChar::isSurrogate(unit))
            return 0;
        return !xml || AllowedInXml(unit) ? 1 : 0;
    };
    qsizetype plain = 0;
    // Stops at the first unit that is escaped, shown or replaced, or at the end.
    for (qsizetype count = 0; plain < n && (count = kept(plain)) != 0;)
        plain += count;
    if (plain == n)
        return text;
    QString out;
    // An eighth of the length as headroom lets a few entities fit without reallocating.
    out.reserve(n + n / 8);
    out.append(QStringView(units, plain));
    for (qsizetype i = plain; i < n;) {
        const qsizetype count = kept(i);
        if (count == 1) {
            out += QChar(units[i]);
        } else if (count == 2) {
            out.append(QStringView(units + i, 2));
        } else if (const char* entity = MarkupEntity(units[i])) {
            out += QLatin1String(entity);
        } else if (QChar::isSurrogate(units[i])) {
            out += ShownLoneSurrogate(units[i]);
        } else {
            out += QChar(QChar::ReplacementCharacter);
        }
        // An escaped, shown or replaced unit consumes exactly one unit, so a lone surrogate is
        // never paired with what follows.
        i += count ? count : 1;
    }
    return out;
}
