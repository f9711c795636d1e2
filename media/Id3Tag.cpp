#include "media/Id3Tag.h"

#include "media/AnsiText.h"
#include "media/Id3FrameText.h"
#include "media/MpegAudioNames.h"
#include "model/DocumentProperties.h"
#include "model/MusicTagInfo.h"
#include "model/PropertyRecords.h"
#include "platform/ByteOrder.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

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

// What a frame holds: a field of its own, or a part of the recording date.
enum class Slot {
    kTitle,
    kArtist,
    kAlbum,
    kTrack,
    kGenre,
    kComment,
    kSubtitle,
    kRecorded,
    kYear,
    kDayMonth,
    kTime
};
constexpr size_t kTextSlots = 7;

constexpr QString Id3Values::*kTextFields[kTextSlots] = {
    &Id3Values::title, &Id3Values::artist,  &Id3Values::album,   &Id3Values::track,
    &Id3Values::genre, &Id3Values::comment, &Id3Values::subtitle};

// The frames of each slot, with the id of version 2.2.
struct Target {
    const char* id;
    const char* id22;
    Slot slot;
};
constexpr Target kTargets[] = {
    {"TIT2", "TT2", Slot::kTitle},    {"TPE1", "TP1", Slot::kArtist}, {"TALB", "TAL", Slot::kAlbum},
    {"TRCK", "TRK", Slot::kTrack},    {"TCON", "TCO", Slot::kGenre},  {"COMM", "COM", Slot::kComment},
    {"TIT3", "TT3", Slot::kSubtitle}, {"TDRC", "", Slot::kRecorded},  {"TYER", "TYE", Slot::kYear},
    {"TDAT", "TDA", Slot::kDayMonth}, {"TIME", "TIM", Slot::kTime},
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

bool FourDigits(const QString& text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// The values of a tag's frames, gathered frame by frame: the texts of all the frames of one field, and the
// last value of each part of the date.
class CGatheredValues {
public:
    void Add(Slot slot, const std::vector<uint8_t>& content) {
        const size_t index = static_cast<size_t>(slot);
        if (slot == Slot::kComment) {
            m_texts[index].append(Id3CommentText(content));
        } else if (slot == Slot::kGenre) {
            for (const QString& value : Id3TextValues(content))
                m_texts[index] += Id3GenreValues(value);
        } else if (index < kTextSlots) {
            m_texts[index] += Id3TextValues(content);
        } else {
            const QString date = Id3Joined(Id3TextValues(content));
            if (!date.isEmpty())
                m_dates[index - kTextSlots] = date;
        }
    }

    void FillEmpty(Id3Values& values) {
        for (size_t i = 0; i < kTextSlots; ++i) {
            m_texts[i].removeAll(QString());
            if ((values.*kTextFields[i]).isEmpty())
                values.*kTextFields[i] = Id3Joined(m_texts[i]);
        }
        if (values.year.isEmpty())
            values.year = RecordingDate();
    }

private:
    const QString& Date(Slot slot) const { return m_dates[static_cast<size_t>(slot) - kTextSlots]; }

    // TDRC; else TYER, with the day and month of TDAT (DDMM) and the time of TIME (HHMM) as version 2.3
    // keeps them apart.
    QString RecordingDate() const {
        if (!Date(Slot::kRecorded).isEmpty())
            return Date(Slot::kRecorded);
        QString date = Date(Slot::kYear);
        const QString& dayMonth = Date(Slot::kDayMonth);
        if (date.isEmpty() || !FourDigits(dayMonth))
            return date;
        date += u'-' + dayMonth.mid(2, 2) + u'-' + dayMonth.left(2);
        const QString& time = Date(Slot::kTime);
        if (FourDigits(time))
            date += u' ' + time.left(2) + u':' + time.mid(2, 2);
        return date;
    }

    std::array<QStringList, kTextSlots> m_texts;
    std::array<QString, 4> m_dates;
};

} // namespace

void Id3Values::FillEmpty(const Id3Values& other) {
    for (QString Id3Values::*field :
         {&Id3Values::title, &Id3Values::artist, &Id3Values::album, &Id3Values::year, &Id3Values::track,
          &Id3Values::genre, &Id3Values::comment, &Id3Values::subtitle}) {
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

    // The frames, read from the file, or from memory when the whole tag was unsynchronised; either way no
    // further than the file reaches, whatever size the header claims.
    const uint64_t bodyStart = offset + 10;
    const uint64_t fileSize = static_cast<uint64_t>(std::max<int64_t>(m_file.Size(), 0));
    uint64_t end = std::min<uint64_t>(m_header.size, fileSize > bodyStart ? fileSize - bodyStart : 0);
    std::vector<uint8_t> memory;
    const bool inMemory = m_header.majorVersion < 4 && (m_header.flags & 0x80);
    if (inMemory) {
        memory.resize(std::min<uint64_t>(end, kMaxUnsynchronisedTag));
        memory.resize(ReadAt(bodyStart, memory.data(), static_cast<uint32_t>(memory.size())));
        Resynchronise(memory);
        end = memory.size();
    }
    auto readBody = [&](uint64_t at, uint8_t* destination, uint32_t count) -> uint32_t {
        if (at >= end)
            return 0;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, end - at));
        if (!inMemory)
            return ReadAt(bodyStart + at, destination, n);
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
    CGatheredValues gathered;
    // Every frame header moves the position on: the frames end with the tag's bytes.
    while (position + headerLength <= end) {
        uint8_t header[10] = {};
        // Padding, or bytes that are no frame, end the frames.
        if (readBody(position, header, headerLength) != headerLength || !IsFrameId(header, idLength))
            break;
        const Frame frame = ParseFrameHeader(header);
        position += headerLength;
        const uint64_t next = position + frame.size;
        const Target* target = TargetOf(frame.id);
        if (target && !frame.skipped && frame.size <= kMaxFrameSize && frame.size > frame.prefix &&
            position + frame.prefix < end) {
            std::vector<uint8_t> content(
                std::min<uint64_t>(frame.size - frame.prefix, end - position - frame.prefix));
            content.resize(
                readBody(position + frame.prefix, content.data(), static_cast<uint32_t>(content.size())));
            if (frame.unsynchronised)
                Resynchronise(content);
            gathered.Add(target->slot, content);
        }
        position = next;
    }
    gathered.FillEmpty(values);
    return true;
}
