#include "app/window/preview/XlsxPartEncoding.h"

#include <algorithm>

namespace {

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The pseudo-attributes of an XML declaration, read in the one order the grammar allows.
class Declaration {
public:
    explicit Declaration(QStringView text) : m_text(text) {}

    // "name = 'value'" after at least one blank; false (and nothing taken) when another name stands there.
    bool Take(QStringView name, QStringView& value) {
        qsizetype at = m_at;
        if (at >= m_text.size() || !IsSpace(m_text[at]))
            return false;
        while (at < m_text.size() && IsSpace(m_text[at]))
            ++at;
        if (!m_text.sliced(at).startsWith(name))
            return false;
        at += name.size();
        while (at < m_text.size() && IsSpace(m_text[at]))
            ++at;
        if (at >= m_text.size() || m_text[at] != u'=')
            return false;
        ++at;
        while (at < m_text.size() && IsSpace(m_text[at]))
            ++at;
        if (at >= m_text.size() || (m_text[at] != u'"' && m_text[at] != u'\''))
            return false;
        const qsizetype close = m_text.indexOf(m_text[at], at + 1);
        if (close < 0)
            return false;
        value = m_text.sliced(at + 1, close - at - 1);
        m_at = close + 1;
        return true;
    }

    // Blanks and "?>" end the declaration here.
    bool Ends() {
        while (m_at < m_text.size() && IsSpace(m_text[m_at]))
            ++m_at;
        return m_text.sliced(m_at).startsWith(u"?>");
    }

private:
    QStringView m_text;
    qsizetype m_at = 5; // past "<?xml"
};

bool IsVersion(QStringView v) {
    return v.size() >= 3 && v.startsWith(u"1.") &&
           std::all_of(v.begin() + 2, v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsEncodingName(QStringView v) {
    return !v.isEmpty() && IsAsciiLetter(v[0]) && std::all_of(v.begin(), v.end(), [](QChar c) {
        return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
    });
}

// The encodings a name stands for that agree with what the first bytes showed.
bool NameAgrees(QStringView name, QStringDecoder::Encoding shown) {
    const bool utf16 = shown == QStringDecoder::Utf16LE || shown == QStringDecoder::Utf16BE;
    if (name.compare(u"UTF-8", Qt::CaseInsensitive) == 0)
        return !utf16;
    if (name.compare(u"UTF-16", Qt::CaseInsensitive) == 0)
        return utf16;
    if (name.compare(u"UTF-16LE", Qt::CaseInsensitive) == 0)
        return shown == QStringDecoder::Utf16LE;
    if (name.compare(u"UTF-16BE", Qt::CaseInsensitive) == 0)
        return shown == QStringDecoder::Utf16BE;
    return false;
}

} // namespace

XlsxPartEncoding XlsxPartEncoding::Read(QByteArrayView head) {
    const auto refuse = [](const char* why) {
        XlsxPartEncoding result;
        result.refusal = QString::fromLatin1(why);
        return result;
    };
    // UTF-16 shows in its byte-order mark or in a first "<" written in two bytes; all else is UTF-8 (whose
    // byte-order mark the decoder drops).
    QStringDecoder::Encoding shown = QStringDecoder::Utf8;
    if (head.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(head[0]);
        const auto b1 = static_cast<unsigned char>(head[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0))
            shown = QStringDecoder::Utf16LE;
        else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<'))
            shown = QStringDecoder::Utf16BE;
    }
    QStringDecoder decoder(shown);
    const QString text = decoder(head);
    XlsxPartEncoding plain;
    plain.encoding = shown;
    if (!text.startsWith(u"<?xml") || (text.size() > 5 && !IsSpace(text[5])))
        return plain; // no declaration (or a processing instruction whose name starts so)
    const qsizetype close = text.indexOf(u"?>");
    if (close < 0)
        return refuse("Its XML declaration does not end where a workbook's does.");
    Declaration declaration(QStringView(text).first(close + 2));
    QStringView version;
    QStringView name;
    QStringView standalone;
    if (!declaration.Take(u"version", version) || !IsVersion(version))
        return refuse("Its XML declaration is not written as a workbook's is.");
    const bool named = declaration.Take(u"encoding", name);
    if ((named && !IsEncodingName(name)) ||
        (declaration.Take(u"standalone", standalone) && standalone != u"yes" && standalone != u"no") ||
        !declaration.Ends())
        return refuse("Its XML declaration is not written as a workbook's is.");
    if (named && !NameAgrees(name, shown))
        return refuse("It is not written in UTF-8 or UTF-16 as its first bytes show.");
    return plain;
}
