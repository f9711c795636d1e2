#include "media/Id3Tag.h"

#include "media/AnsiText.h"
#include "media/MpegAudioNames.h"
#include "model/DocumentProperties.h"
#include "model/MusicTagInfo.h"
#include "model/PropertyRecords.h"
#include "platform/ByteOrder.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxFrames = 200;
// Larger frames (pictures, mostly) are not read.
constexpr uint32_t kMaxFrameSize = 0xFFFFF;
// A tag unsynchronised as a whole is read into memory up to this size.
constexpr uint32_t kMaxUnsynchronisedTag = 16 << 20;

uint32_t SyncSafe(const uint8_t* p) {
    return ((((static_cast<uint32_t>(p[0]) << 7) | p[1]) << 7 | p[2]) << 7) | p[3];
}

// Removes the 00 byte that unsynchronisation put after every FF.
void Resynchronise(std::vector<uint8_t>& bytes) {
    size_t out = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] == 0 && k > 0 && bytes[k - 1] == 0xFF)
            continue;
        bytes[out] = bytes[k];
        ++out;
    }
    bytes.resize(out);
}

bool Wide(uint8_t encoding) {
    return encoding == 1 || encoding == 2;
}

// Offset of the zero byte, or of the zero unit at an even distance from from, that ends a value; size when
// there is none.
size_t TerminatorAt(const uint8_t* data, size_t size, size_t from, bool wide) {
    if (wide) {
        for (size_t i = from; i + 1 < size; i += 2) {
            if (data[i] == 0 && data[i + 1] == 0)
                return i;
        }
        return size;
    }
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
        if (encoding == 1 && size >= 2 &&
            ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
            bigEndian = data[0] == 0xFE;
            data += 2;
            size -= 2;
        }
        QString text;
        text.reserve(static_cast<qsizetype>(size / 2));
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

// The values of a text frame's content (encoding byte first), each trimmed, empty ones left out. An
// unknown encoding byte is taken for the first character of one eight-bit text.
QStringList TextValues(const std::vector<uint8_t>& content) {
    QStringList values;
    if (content.empty())
        return values;
    const uint8_t encoding = content[0];
    if (encoding > 3) {
        values.append(
            DecodeAnsiText(reinterpret_cast<const char*>(content.data()), content.size()).trimmed());
        values.removeAll(QString());
        return values;
    }
    const uint8_t* data = content.data();
    const size_t size = content.size();
    size_t from = 1;
    while (from < size) {
        const size_t end = TerminatorAt(data, size, from, Wide(encoding));
        const QString value = DecodeValue(encoding, data + from, end - from).trimmed();
        if (!value.isEmpty())
            values.append(value);
        from = end + (Wide(encoding) ? 2 : 1);
    }
    return values;
}

// The text of a comment frame without a description (language and description before the text); empty for
// one with a description, such as the numbers iTunes keeps in comments.
QString CommentText(const std::vector<uint8_t>& content) {
    if (content.size() < 4 || content[0] > 3)
        return QString();
    const uint8_t encoding = content[0];
    const uint8_t* data = content.data();
    const size_t size = content.size();
    const size_t descriptionEnd = TerminatorAt(data, size, 4, Wide(encoding));
    if (!DecodeValue(encoding, data + 4, descriptionEnd - 4).isEmpty())
        return QString();
    const size_t from = descriptionEnd + (Wide(encoding) ? 2 : 1);
    if (from >= size)
        return QString();
    const size_t end = TerminatorAt(data, size, from, Wide(encoding));
    return DecodeValue(encoding, data + from, end - from).trimmed();
}

// The genres of one TCON value: an ID3v1 number, alone or in brackets ("3", "(3)" and "(3)Dance" are
// Dance), becomes its name; text after the bracketed numbers refines them and is kept when it differs.
QStringList GenreValues(const QString& value) {
    bool number = false;
    const int genre = value.toInt(&number);
    if (number && !value.startsWith(u'+') && !value.startsWith(u'-'))
        return QStringList(GenreName(genre));
    QStringList genres;
    qsizetype at = 0;
    // "((" begins a refinement that itself begins with "(".
    while (at + 2 < value.size() && value[at] == u'(' && value[at + 1] != u'(') {
        const qsizetype close = value.indexOf(u')', at + 1);
        bool ok = false;
        const int n = close < 0 ? -1 : value.mid(at + 1, close - at - 1).toInt(&ok);
        if (!ok || n < 0)
            break;
        genres.append(GenreName(n));
        at = close + 1;
    }
    QString refinement = value.mid(at);
    if (refinement.startsWith(QLatin1String("((")))
        refinement.remove(0, 1);
    if (!refinement.isEmpty() && !genres.contains(refinement))
        genres.append(refinement);
    genres.removeAll(QString());
    return genres;
}

QString Joined(const QStringList& values) {
    QString text = values.join(QLatin1String(" / "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Where the frames of each id go, with the id of version 2.2.
struct Target {
    const char* id;
    const char* id22;
    QString Id3Values::*field;
};
constexpr Target kTargets[] = {
    {"TIT2", "TT2", &Id3Values::title},    {"TPE1", "TP1", &Id3Values::artist},
    {"TALB", "TAL", &Id3Values::album},    {"TDRC", "", &Id3Values::year},
    {"TYER", "TYE", &Id3Values::year},     {"TRCK", "TRK", &Id3Values::track},
    {"TCON", "TCO", &Id3Values::genre},    {"COMM", "COM", &Id3Values::comment},
    {"TCOM", "TCM", &Id3Values::composer}, {"TIT3", "TT3", &Id3Values::subtitle},
};

const Target* TargetOf(const QString& id) {
    for (const Target& t : kTargets) {
        if (id == QLatin1String(t.id) || (id.size() == 3 && id == QLatin1String(t.id22)))
            return &t;
    }
    return nullptr;
}

bool IsFrameId(const uint8_t* bytes, int length) {
    return std::all_of(bytes, bytes + length,
                       [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

} // namespace

void Id3Values::FillEmpty(const Id3Values& other) {
    for (QString Id3Values::*field :
         {&Id3Values::title, &Id3Values::artist, &Id3Values::album, &Id3Values::year, &Id3Values::track,
          &Id3Values::genre, &Id3Values::comment, &Id3Values::composer, &Id3Values::subtitle}) {
        if ((this->*field).isEmpty())
            this->*field = other.*field;
    }
}

void FillEmptyFields(const Id3Values& values, const CAmPropertyRecords& records) {
    const std::pair<QString*, const QString*> pairs[] = {{&records.document->m_strTitle, &values.title},
                                                         {&records.tags->m_strArtist, &values.artist},
                                                         {&records.tags->m_strAlbum, &values.album},
                                                         {&records.tags->m_strYear, &values.year},
                                                         {&records.tags->m_strTrack, &values.track},
                                                         {&records.tags->m_strGenre, &values.genre},
                                                         {&records.document->m_strComments, &values.comment},
                                                         {&records.document->m_strSubject, &values.subtitle}};
    for (const auto& [target, value] : pairs) {
        if (target->isEmpty())
            *target = *value;
    }
}

bool DecodeId3v1(const uint8_t tag[kId3v1Size], Id3Values& values) {
    if (std::memcmp(tag, "TAG", 3) != 0)
        return false;
    auto field = [&](int from, int length) {
        return DecodeAnsiText(reinterpret_cast<const char*>(tag + from), static_cast<size_t>(length))
            .trimmed();
    };
    values.title = field(3, 30);
    values.artist = field(33, 30);
    values.album = field(63, 30);
    values.year = field(93, 4);
    values.comment = field(97, 29);
    // ID3v1.1 keeps the track in the comment's last byte, after a zero.
    if (tag[125] == 0 && tag[126] != 0)
        values.track = QString::number(tag[126]);
    values.genre = GenreName(tag[127]);
    return true;
}

bool ParseId3v2Header(const uint8_t bytes[10], const char marker[3], Id3v2Header& header) {
    if (std::memcmp(bytes, marker, 3) != 0 || bytes[6] >= 0x80 || bytes[7] >= 0x80 || bytes[8] >= 0x80 ||
        bytes[9] >= 0x80)
        return false;
    header.majorVersion = bytes[3];
    header.flags = bytes[5];
    header.size = SyncSafe(bytes + 6);
    return true;
}

uint32_t CId3v2Reader::ReadAt(uint64_t offset, uint8_t* destination, uint32_t count) {
    if (!m_file.SeekNear(static_cast<int64_t>(offset)))
        return 0;
    uint32_t delivered = count;
    m_file.Read(destination, delivered);
    return delivered;
}

CId3v2Reader::Frame CId3v2Reader::ParseFrameHeader(const uint8_t* bytes) const {
    Frame frame;
    if (m_header.majorVersion == 2) {
        frame.id = QString::fromLatin1(reinterpret_cast<const char*>(bytes), 3);
        frame.size = Be24(bytes + 3);
        return frame;
    }
    frame.id = QString::fromLatin1(reinterpret_cast<const char*>(bytes), 4);
    const uint8_t format = bytes[9];
    if (m_header.majorVersion == 3) {
        frame.size = Be32(bytes + 4);
        // Compression, encryption, grouping.
        frame.skipped = (format & 0xC0) != 0;
        frame.prefix = (format & 0x20) ? 1 : 0;
        return frame;
    }
    frame.size = SyncSafe(bytes + 4);
    // Grouping, compression, encryption, unsynchronisation, data length.
    frame.skipped = (format & 0x0C) != 0;
    frame.unsynchronised = (format & 0x02) != 0 || (m_header.flags & 0x80) != 0;
    frame.prefix = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
    return frame;
}

bool CId3v2Reader::Read(uint64_t offset, Id3Values& values) {
    uint8_t bytes[10];
    if (ReadAt(offset, bytes, 10) != 10 || !ParseId3v2Header(bytes, "ID3", m_header) ||
        m_header.majorVersion < 2 || m_header.majorVersion > 4)
        return false;
    // Version 2.2 defines no compression of a whole tag: such a tag is not read.
    if (m_header.majorVersion == 2 && (m_header.flags & 0x40))
        return true;

    // The frames, read from the file, or from memory when the whole tag was unsynchronised.
    const uint64_t bodyStart = offset + 10;
    std::vector<uint8_t> memory;
    const bool inMemory = m_header.majorVersion < 4 && (m_header.flags & 0x80);
    uint64_t end = m_header.size;
    if (inMemory) {
        memory.resize(std::min(m_header.size, kMaxUnsynchronisedTag));
        memory.resize(ReadAt(bodyStart, memory.data(), static_cast<uint32_t>(memory.size())));
        Resynchronise(memory);
        end = memory.size();
    }
    auto readBody = [&](uint64_t at, uint8_t* destination, uint32_t count) -> uint32_t {
        if (!inMemory)
            return at < end ? ReadAt(bodyStart + at, destination,
                                     static_cast<uint32_t>(std::min<uint64_t>(count, end - at)))
                            : 0;
        if (at >= end)
            return 0;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, end - at));
        std::memcpy(destination, memory.data() + at, n);
        return n;
    };

    uint64_t position = 0;
    if (m_header.majorVersion > 2 && (m_header.flags & 0x40)) {
        // The extended header's size: of what follows it in version 2.3, of all of it in version 2.4.
        uint8_t size[4];
        if (readBody(0, size, 4) != 4)
            return true;
        position = m_header.majorVersion == 3 ? 4 + uint64_t{Be32(size)} : uint64_t{SyncSafe(size)};
    }
    const uint32_t headerLength = m_header.majorVersion == 2 ? 6 : 10;
    const int idLength = m_header.majorVersion == 2 ? 3 : 4;
    for (int i = 0; i < kMaxFrames && position + headerLength <= end; ++i) {
        uint8_t header[10] = {};
        // Padding, or bytes that are no frame, end the frames.
        if (readBody(position, header, headerLength) != headerLength || !IsFrameId(header, idLength))
            break;
        const Frame frame = ParseFrameHeader(header);
        position += headerLength;
        const uint64_t next = position + frame.size;
        const Target* target = TargetOf(frame.id);
        if (target && !frame.skipped && frame.size <= kMaxFrameSize && frame.size > frame.prefix &&
            (values.*target->field).isEmpty()) {
            std::vector<uint8_t> content(frame.size - frame.prefix);
            content.resize(
                readBody(position + frame.prefix, content.data(), static_cast<uint32_t>(content.size())));
            if (frame.unsynchronised)
                Resynchronise(content);
            if (target->field == &Id3Values::comment) {
                values.comment = Joined(QStringList(CommentText(content)));
            } else if (target->field == &Id3Values::genre) {
                QStringList genres;
                for (const QString& value : TextValues(content))
                    genres += GenreValues(value);
                values.genre = Joined(genres);
            } else {
                values.*target->field = Joined(TextValues(content));
            }
        }
        position = next;
    }
    return true;
}
