/*
 * Turns a language file into a lookup table and applies it. Load reads the bytes, Decode picks
 * UTF-8 or UTF-16LE by the byte-order mark, and Parse splits the text into English-to-translation
 * pairs. TranslateText then replaces each "|"-separated part of a caption that the table holds.
 */
#include "app/core/LanguageFile.h"

#include "platform/UnicodeTextFile.h"

#include <QStringDecoder>

namespace LanguageFile {

QString Decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // Only the UTF-16LE mark is skipped; any other opening bytes are decoded as text.
    const qsizetype skip = bytes.startsWith("\xFF\xFE") ? 2 : 0;
    QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(bytes.constData() + skip, bytes.size() - skip));
}

Map Parse(const QString& text) {
    Map map;
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0)
            map.insert(line.left(equals).toString(), line.mid(equals + 1).toString());
        // CR LF ends one line; a lone CR or LF ends one too.
        start = end + 1;
        // For "x=1\r\ny=2", end stops at the CR (index 3) and start becomes 5, past the LF, so no
        // empty line is read between them.
        if (end + 1 < size && text.at(end) == u'\r' && text.at(end + 1) == u'\n')
            ++start;
    }
    return map;
}

bool Load(const QString& path, Map& map, QString* errorText) {
    map.clear();
    QByteArray bytes;
    if (!ReadRegularFile(path, bytes, errorText, kMaxProgramFileSize))
        return false;
    map = Parse(Decode(bytes));
    return true;
}

QString TranslateText(const QString& text, const Map& map) {
    QStringList parts = text.split(u'|');
    for (QString& part : parts) {
        auto it = map.constFind(part);
        if (it != map.constEnd())
            part = it.value();
    }
    // The replacement runs after the join, so a "%am" that comes from a translation is replaced as
    // well.
    return parts.join(u'|').replace(QStringLiteral("%am"), QStringLiteral("Ambrelon"));
}

} // namespace LanguageFile
