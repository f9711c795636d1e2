/*
 * Turns ID3v2 frame contents into text. The first byte picks one of four encodings: 0 is eight-bit
 * text through DecodeAnsiText, 1 is UTF-16 with an optional byte-order mark, 2 is big-endian
 * UTF-16 and 3 is UTF-8. TerminatorAt finds where each value ends, and DecodeValue turns each byte
 * range into text. Id3TextValues and Id3CommentText use both of them. Id3GenreValues maps one
 * decoded TCON value to genre names through GenreName, and Id3Joined makes one line of several
 * values.
 */
#include "media/Id3FrameText.h"

#include "media/AnsiText.h"
#include "media/MpegAudioNames.h"

#include <cstring>

namespace {

// Encodings 1 and 2 are UTF-16, whose terminator, and the step past it, is two bytes.
bool Wide(uint8_t encoding) {
    return encoding == 1 || encoding == 2;
}

// Offset of the zero byte, or of the zero unit at an even distance from from, that ends a value; size when
// there is none.
size_t TerminatorAt(const uint8_t* data, size_t size, size_t from, bool wide) {
    if (wide) {
        // Only pairs at an even distance from from are tested, so a zero high byte next to a zero
        // low byte is not taken for the end: for 41 00 00 42 00 00 from 0 the result is 4, not 1.
        // An odd byte left at the end never ends a value.
        for (size_t i = from; i + 1 < size; i += 2) {
            if (data[i] == 0 && data[i + 1] == 0)
                return i;
        }
        return size;
    }
    // A from equal to size searches no bytes and gives size, an empty value.
    const void* zero = std::memchr(data + from, 0, size - from);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
}

// One value of a text frame, terminator excluded.
QString DecodeValue(uint8_t encoding, const uint8_t* data, size_t size) {
    switch (encoding) {
    case 0:
        return DecodeAnsiText(reinterpret_cast<const char*>(data), size);
    case 1:
    case 2: {
        // UTF-16: with its byte-order mark (little-endian without one), or big-endian without a mark.
        bool bigEndian = encoding == 2;
        // For example, FE FF 00 41 gives "A", and FF FE 41 00 gives "A" as well.
        if (encoding == 1 && size >= 2 &&
            ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
            bigEndian = data[0] == 0xFE;
            data += 2;
            size -= 2;
        }
        QString text;
        text.reserve(static_cast<qsizetype>(size / 2));
        // An odd last byte is dropped; surrogate pairs are appended unit by unit and so stay
        // intact.
        for (size_t i = 0; i + 1 < size; i += 2) {
            const char16_t unit = bigEndian ? static_cast<char16_t>((data[i] << 8) | data[i + 1])
                                            : static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            text.append(QChar(unit));
        }
        return text;
    }
    case 3:
        return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    default:
        return QString();
    }
}

} // namespace

QStringList Id3TextValues(const std::vector<uint8_t>& content) {
    QStringList values;
    if (content.empty())
        return values;
    const uint8_t encoding = content[0];
    // The whole content, the first byte included, becomes one text; an empty result leaves the
    // list empty.
    if (encoding > 3) {
        values.append(
            DecodeAnsiText(reinterpret_cast<const char*>(content.data()), content.size()).trimmed());
        values.removeAll(QString());
        return values;
    }
    const uint8_t* data = content.data();
    const size_t size = content.size();
    size_t from = 1;
    // Each pass decodes up to the next terminator, or to size when there is none, and steps past
    // it. For encoding 0 and bytes 00 'A' 00 'B' the values are "A" and "B"; empty values from
    // repeated terminators are skipped.
    while (from < size) {
        const size_t end = TerminatorAt(data, size, from, Wide(encoding));
        const QString value = DecodeValue(encoding, data + from, end - from).trimmed();
        if (!value.isEmpty())
            values.append(value);
        from = end + (Wide(encoding) ? 2 : 1);
    }
    return values;
}

QString Id3CommentText(const std::vector<uint8_t>& content) {
    // The content is the encoding byte, three bytes of language, then the description and the
    // text, each ended by a terminator.
    if (content.size() < 4 || content[0] > 3)
        return QString();
    const uint8_t encoding = content[0];
    const uint8_t* data = content.data();
    const size_t size = content.size();
    const size_t descriptionEnd = TerminatorAt(data, size, 4, Wide(encoding));
    // The description is not trimmed, so even a blank one keeps the text out.
    if (!DecodeValue(encoding, data + 4, descriptionEnd - 4).isEmpty())
        return QString();
    const size_t from = descriptionEnd + (Wide(encoding) ? 2 : 1);
    // A description that runs to the end of the content leaves no text.
    if (from >= size)
        return QString();
    const size_t end = TerminatorAt(data, size, from, Wide(encoding));
    return DecodeValue(encoding, data + from, end - from).trimmed();
}

QStringList Id3GenreValues(const QString& value) {
    bool number = false;
    const int genre = value.toInt(&number);
    // A plain number such as "3" is a genre index, while a signed one such as "-1" is kept as
    // text; an index GenreName has no name for gives an empty list.
    if (number && !value.startsWith(u'+') && !value.startsWith(u'-')) {
        const QString name = GenreName(genre);
        return name.isEmpty() ? QStringList() : QStringList(name);
    }
    QStringList genres;
    qsizetype at = 0;
    // "((" begins a refinement that itself begins with "(".
    while (at + 2 < value.size() && value[at] == u'(' && value[at + 1] != u'(') {
        const qsizetype close = value.indexOf(u')', at + 1);
        bool ok = false;
        // A missing ")" gives -1, and non-numeric content such as "(RX)" fails toInt. Either way
        // the loop stops and the rest becomes the refinement.
        const int n = close < 0 ? -1 : value.mid(at + 1, close - at - 1).toInt(&ok);
        if (!ok || n < 0)
            break;
        genres.append(GenreName(n));
        at = close + 1;
    }
    QString refinement = value.mid(at);
    // For "(3)((Live)" the loop stops at "((", and the refinement becomes "(Live)".
    if (refinement.startsWith(QLatin1String("((")))
        refinement.remove(0, 1);
    if (!refinement.isEmpty() && !genres.contains(refinement))
        genres.append(refinement);
    // Unknown bracketed numbers give empty names, which are dropped here.
    genres.removeAll(QString());
    return genres;
}

// Each of "\r" and "\n" becomes a blank, so "\r\n" gives two blanks.
QString Id3Joined(const QStringList& values) {
    QString text = values.join(QLatin1String(" / "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}
