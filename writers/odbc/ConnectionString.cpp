/*
 * Splits ODBC connection strings into key/value pairs in two ways, as the driver manager does and
 * at every semicolon, and each Pair records where its value lies in the text. The constructor
 * keeps the driver-manager pairs for Value. Masked parses the text both ways so that any span a
 * reader could take as a password value is replaced. ManagerTarget picks the DSN or DRIVER that
 * the manager would connect through.
 */
#include "writers/odbc/ConnectionString.h"

#include <algorithm>
#include <utility>

namespace {

bool IsPasswordKey(const QString& key) {
    const QString name = key.trimmed();
    return name.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

// White space as the C library's isspace() sees it in the "C" locale.
bool IsCSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

QList<CAmConnectionString::Pair> DriverManagerPairs(const QString& text) {
    QList<CAmConnectionString::Pair> pairs;
    const qsizetype n = text.size();
    qsizetype at = 0;
    for (;;) {
        // Blanks and semicolons before a key are skipped, but any after it stay in the key, which
        // is why Value trims the key and IsManagerKey does not.
        while (at < n && (IsCSpace(text[at]) || text[at] == u';'))
            ++at;
        const qsizetype keyStart = at;
        while (at < n && text[at] != u'=')
            ++at;
        if (at >= n)
            break; // a key without "=" ends the string
        CAmConnectionString::Pair pair;
        pair.key = text.mid(keyStart, at - keyStart);
        pair.valueStart = ++at;
        if (at < n && text[at] == u'{') {
            // To the brace that is not doubled; "}}" stands for one brace. What follows the closing brace
            // starts the next key at once.
            ++at;
            // A "}" followed by another "}" adds one brace and goes on, and the first lone "}"
            // ends the value. "PWD={a}}b};UID=u" gives the value "a}b" with valueLength 6,
            // covering "{a}}b}". An unclosed brace runs to the end of the text.
            while (at < n && (text[at] != u'}' || (at + 1 < n && text[at + 1] == u'}'))) {
                if (text[at] == u'}')
                    ++at;
                pair.value += text[at];
                ++at;
            }
            if (at < n)
                ++at;
        } else {
            while (at < n && text[at] != u';')
                ++at;
            pair.value = text.mid(pair.valueStart, at - pair.valueStart);
        }
        pair.valueLength = at - pair.valueStart;
        pairs.append(pair);
    }
    return pairs;
}

QList<CAmConnectionString::Pair> SemicolonPairs(const QString& text) {
    QList<CAmConnectionString::Pair> pairs;
    qsizetype start = 0;
    // The <= lets a text ending in ";" try one empty last part, which has no "=" and adds nothing;
    // an empty text yields no pairs.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u';', start);
        if (end < 0)
            end = text.size();
        const qsizetype equals = text.indexOf(u'=', start);
        // An "=" found past the next ";" belongs to a later part, so this part is no pair.
        if (equals >= 0 && equals < end) {
            CAmConnectionString::Pair pair;
            pair.key = text.mid(start, equals - start);
            pair.valueStart = equals + 1;
            pair.valueLength = end - pair.valueStart;
            pair.value = text.mid(pair.valueStart, pair.valueLength);
            pairs.append(pair);
        }
        start = end + 1;
    }
    return pairs;
}

// A key compared as the driver manager compares it (strcasecmp in the "C" locale).
bool IsManagerKey(const QString& key, QLatin1String name) {
    if (key.size() != name.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char16_t c = key[i].unicode();
        // Only ASCII a to z are folded, so name must be upper case, and the key is not trimmed: "
        // DSN" does not match.
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != name[i].unicode())
            return false;
    }
    return true;
}

} // namespace

CAmConnectionString::Target CAmConnectionString::ManagerTarget(const QString& text) {
    Target target;
    for (const Pair& pair : DriverManagerPairs(text)) {
        const Target::Kind kind = IsManagerKey(pair.key, QLatin1String("DSN"))      ? Target::Kind::DataSource
                                  : IsManagerKey(pair.key, QLatin1String("DRIVER")) ? Target::Kind::Driver
                                                                                    : Target::Kind::None;
        // The first DSN or DRIVER key fixes the kind, later keys of that kind replace the name,
        // and keys of the other kind are ignored: "DRIVER=a;DSN=b;DRIVER=c" gives Driver "c".
        if (kind == Target::Kind::None || (target.kind != Target::Kind::None && kind != target.kind))
            continue;
        target = {kind, pair.value};
    }
    return target;
}

QList<CAmConnectionString::Pair> CAmConnectionString::Pairs(const QString& text, Reading reading) {
    return reading == Reading::DriverManager ? DriverManagerPairs(text) : SemicolonPairs(text);
}

CAmConnectionString::CAmConnectionString(const QString& text)
    : m_text(text), m_pairs(DriverManagerPairs(text)) {}

QString CAmConnectionString::WithoutOdbcPrefix(const QString& text) {
    // The size test > 5 leaves a bare "ODBC;" unchanged.
    if (text.size() > 5 && text.left(5).compare(QLatin1String("ODBC;"), Qt::CaseInsensitive) == 0)
        return text.mid(5);
    return text;
}

QString CAmConnectionString::Value(const QString& key) const {
    // A repeated key: the driver manager keeps the last value.
    for (qsizetype k = m_pairs.size() - 1; k >= 0; --k)
        if (m_pairs[k].key.trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return m_pairs[k].value;
    return QString();
}

QString CAmConnectionString::Masked() const {
    // A password is hidden however a reader splits the text: the spans of both readings, merged.
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (const Reading reading : {Reading::DriverManager, Reading::EverySemicolon})
        for (const Pair& pair : Pairs(m_text, reading))
            if (IsPasswordKey(pair.key))
                spans.append({pair.valueStart, pair.valueStart + pair.valueLength});
    std::sort(spans.begin(), spans.end());
    QString text;
    qsizetype copied = 0;
    for (qsizetype k = 0; k < spans.size();) {
        const qsizetype start = spans[k].first;
        qsizetype end = spans[k].second;
        // Spans that overlap or touch are merged into one. For "PWD={a;b}" the manager's span
        // covers "{a;b}" and the semicolon reading's span covers "{a"; merged, the text becomes
        // "PWD=***". An empty value still gets "***".
        for (++k; k < spans.size() && spans[k].first <= end; ++k)
            end = std::max(end, spans[k].second);
        text += m_text.mid(copied, start - copied);
        text += QStringLiteral("***");
        copied = end;
    }
    return text + m_text.mid(copied);
}
