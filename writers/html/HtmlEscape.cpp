#include "writers/html/HtmlEscape.h"

#include <QRegularExpression>

namespace {

QString Hex(uint value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString EscapeHtmlText(const QString& text) {
    QString out = EscapeHtmlAttribute(text);
    const QChar* units = out.constData();
    const qsizetype n = out.size();
    for (qsizetype i = 1; i < n; ++i) {
        if (units[i] == QLatin1Char(' ') && units[i - 1] == QLatin1Char(' ')) {
            out.replace(QLatin1String("  "), QLatin1String("&nbsp;&nbsp;"));
            break;
        }
    }
    return out;
}

QString EscapeHtmlAttribute(const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype plain = 0;
    while (plain < n && units[plain] != u'&' && units[plain] != u'"' && units[plain] != u'\'' &&
           units[plain] != u'<' && units[plain] != u'>')
        ++plain;
    if (plain == n)
        return text; // nothing to escape: shared, not copied
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString EscapeScriptString(const QString& text) {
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

QString EscapeCssString(const QString& text) {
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
        const bool pairedHigh = QChar::isHighSurrogate(u) && i + 1 < path.size() &&
                                QChar::isLowSurrogate(path.at(i + 1).unicode());
        if (pairedHigh) {
            out += path.at(i);
            out += path.at(++i);
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // A byte of a name that is not UTF-8: the URL carries the byte itself.
            out += QLatin1Char('%') + Hex(u & 0xFF, 2);
        } else if (u == '%' || u == '#' || u == '?' || u == '\\' || u < 0x20 || u == 0x7F) {
            out += QLatin1Char('%') + Hex(u, 2);
        } else {
            out += path.at(i);
        }
    }
    return out;
}
