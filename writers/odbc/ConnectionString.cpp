#include "writers/odbc/ConnectionString.h"

namespace {

bool IsPasswordKey(const QString& key) {
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

} // namespace

CAmConnectionString::CAmConnectionString(const QString& text) : m_text(text) {
    qsizetype at = 0;
    const qsizetype n = text.size();
    while (at < n) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), at);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A part without "=" (such as a leading "ODBC"): no key of its own.
            at = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        Pair pair;
        pair.key = text.mid(at, equals - at).trimmed();
        qsizetype start = equals + 1;
        qsizetype end = start;
        if (start < n && text[start] == QLatin1Char('{')) {
            // A braced value runs to its closing brace; "}}" stands for one brace.
            end = start + 1;
            while (end < n) {
                if (text[end] == QLatin1Char('}')) {
                    if (end + 1 < n && text[end + 1] == QLatin1Char('}')) {
                        pair.value += QLatin1Char('}');
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                pair.value += text[end];
                ++end;
            }
            const qsizetype next = text.indexOf(QLatin1Char(';'), end);
            pair.valueStart = start;
            pair.valueLength = end - start;
            at = next < 0 ? n : next + 1;
        } else {
            end = text.indexOf(QLatin1Char(';'), start);
            if (end < 0)
                end = n;
            pair.value = text.mid(start, end - start).trimmed();
            pair.valueStart = start;
            pair.valueLength = end - start;
            at = end + 1;
        }
        m_pairs.append(pair);
    }
}

QString CAmConnectionString::WithoutOdbcPrefix(const QString& text) {
    if (text.size() > 5 && text.left(5).compare(QLatin1String("ODBC;"), Qt::CaseInsensitive) == 0)
        return text.mid(5);
    return text;
}

QString CAmConnectionString::Value(const QString& key) const {
    for (const Pair& pair : m_pairs)
        if (pair.key.compare(key, Qt::CaseInsensitive) == 0)
            return pair.value;
    return QString();
}

QString CAmConnectionString::Refusal(const QStringList& registeredDrivers) const {
    for (const Pair& pair : m_pairs) {
        if (pair.key.compare(QLatin1String("LoadExt"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("the key \"%1\" would load code into the driver").arg(pair.key);
        if (pair.key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) != 0)
            continue;
        if (pair.value.contains(QLatin1Char('/')))
            return QStringLiteral("the driver is given as a library path");
        bool registered = false;
        for (const QString& name : registeredDrivers)
            registered = registered || name.compare(pair.value, Qt::CaseInsensitive) == 0;
        if (!registered)
            return QStringLiteral("the driver \"%1\" is not registered").arg(pair.value);
    }
    return QString();
}

QString CAmConnectionString::Masked() const {
    QString text = m_text;
    // From the end, so that earlier positions stay valid.
    for (qsizetype k = m_pairs.size() - 1; k >= 0; --k) {
        const Pair& pair = m_pairs[k];
        if (IsPasswordKey(pair.key))
            text.replace(pair.valueStart, pair.valueLength, QStringLiteral("***"));
    }
    return text;
}
