#include "media/Mp3Reader.h"

#include "media/AnsiText.h"
#include "media/MpegAudioHeader.h"
#include "media/MpegAudioNames.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ReadContext.h"
#include "platform/ByteOrder.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFrameBufferSize = 8192;
constexpr uint64_t kPollInterval = 1 << 20;
constexpr int32_t kSamplingRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

uint32_t SyncSafe(const uint8_t* p) {
    return ((((static_cast<uint32_t>(p[0]) << 7) | p[1]) << 7 | p[2]) << 7) | p[3];
}

// UTF-16 code units from data (size bytes, odd last byte ignored) up to the first zero unit.
QString Utf16Text(const uint8_t* data, size_t size, bool bigEndian) {
    QString text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>((data[i] << 8) | data[i + 1])
                                        : static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

// Offset just past the zero unit (two bytes, from even offsets) or zero byte that ends a text starting
// at from; size when there is none.
size_t PastTerminator(const uint8_t* data, size_t size, size_t from, bool wide) {
    if (wide) {
        for (size_t i = from; i + 1 < size; i += 2) {
            if (data[i] == 0 && data[i + 1] == 0)
                return i + 2;
        }
        return size;
    }
    for (size_t i = from; i < size; ++i) {
        if (data[i] == 0)
            return i + 1;
    }
    return size;
}

// The text of an ID3v2 text or comment frame by its encoding byte.
QString DecodeId3v2Text(const std::vector<uint8_t>& frame, bool comment) {
    const uint8_t* data = frame.data();
    const size_t size = frame.size();
    if (size == 0)
        return QString();
    const uint8_t encoding = data[0];
    if (encoding >= 4)
        return DecodeAnsiText(reinterpret_cast<const char*>(data), size);
    // A comment has a three-letter language and a description before its text.
    size_t from = 1;
    if (comment) {
        if (size < 4)
            return QString();
        from = 4;
    }
    switch (encoding) {
    case 0:
    case 3: {
        if (comment)
            from = PastTerminator(data, size, from, false);
        if (from >= size)
            return QString();
        if (encoding == 3)
            return QString::fromUtf8(
                reinterpret_cast<const char*>(data + from),
                static_cast<qsizetype>(std::find(data + from, data + size, 0) - (data + from)));
        return DecodeAnsiText(reinterpret_cast<const char*>(data + from), size - from);
    }
    case 1: {
        // UTF-16 with a little-endian byte-order mark.
        if (comment) {
            if (size < 5)
                return QString();
            from = PastTerminator(data, size, from, true);
        }
        if (from + 2 > size || data[from] != 0xFF || data[from + 1] != 0xFE)
            return QString();
        return Utf16Text(data + from + 2, size - from - 2, false);
    }
    case 2:
        if (comment)
            from = PastTerminator(data, size, from, true);
        if (from >= size)
            return QString();
        return Utf16Text(data + from, size - from, true);
    default:
        return QString();
    }
}

// The longer of two values; the first on equal length.
QString Longer(const QString& v1, const QString& v2) {
    return v2.size() > v1.size() ? v2 : v1;
}

QString Blanked(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

CMp3Reader::~CMp3Reader() {
    m_file.Close();
}

int32_t CMp3Reader::SamplingRate(int index) {
    return index >= 0 && index < 9 ? kSamplingRates[index] : 0;
}

int CMp3Reader::ParseFrameHeader(const uint8_t bytes[4], Mp3FrameHeader& header) {
    CMpegAudioHeader decoded;
    if (!DecodeMpegAudioHeader(bytes, decoded))
        return 0;
    header.lsf = decoded.versionClass;
    header.mpeg25 = decoded.mpeg25 ? 1 : 0;
    header.layer = decoded.layer;
    header.crcProtected = decoded.crc ? 1 : 0;
    header.bitRateIndex = decoded.bitRateIndex;
    header.samplingIndex = (header.mpeg25 ? 6 : 3 * header.lsf) + decoded.samplingIndex;
    header.padding = decoded.padding ? 1 : 0;
    header.privateBit = bytes[2] & 1;
    header.channelMode = decoded.channelMode;
    header.modeExtension = decoded.modeExtension;
    header.copyright = decoded.copyright ? 1 : 0;
    header.original = decoded.original ? 1 : 0;
    header.emphasis = decoded.emphasis;
    header.channels = bytes[3] >= 0xC0 ? 1 : 2;
    const int32_t rate =
        static_cast<int32_t>(MpegAudioBitRate(decoded.versionClass, decoded.layer, decoded.bitRateIndex));
    const int32_t frequency = SamplingRate(header.samplingIndex);
    if (frequency == 0)
        return 0;
    if (header.layer == 1)
        header.frameSize = (rate * 12000 / frequency + header.padding) * 4;
    else if (header.layer == 2)
        header.frameSize = rate * 144000 / frequency + header.padding;
    else
        header.frameSize = rate * 144000 / (header.lsf ? frequency * 2 : frequency) + header.padding;
    return 1;
}

bool CMp3Reader::StopRequested() {
    if (m_pContext && m_pContext->IsStopRequested())
        m_stopped = true;
    return m_stopped;
}

uint32_t CMp3Reader::ReadAt(uint64_t offset, uint8_t* destination, uint32_t count) {
    if (offset >= static_cast<uint64_t>(m_file.Size()))
        return 0;
    if (offset != static_cast<uint64_t>(m_file.Position())) {
        // Forward moves stay inside the window; only a move back re-reads it.
        if (offset > static_cast<uint64_t>(m_file.Position())) {
            if (!m_file.SkipTo(offset))
                return 0;
        } else if (!m_file.Seek(static_cast<int64_t>(offset), CMorFile::kBegin)) {
            return 0;
        }
    }
    uint32_t delivered = count;
    m_file.Read(destination, delivered);
    return delivered;
}

bool CMp3Reader::PeekAt(uint64_t offset, uint8_t bytes[4]) {
    // A positioned read leaves the sequential window where it is.
    if (offset + 4 > static_cast<uint64_t>(m_file.Size()))
        return false;
    return ::pread(m_file.Descriptor(), bytes, 4, static_cast<off_t>(offset)) == 4;
}

int CMp3Reader::FindFrame(uint64_t start, uint64_t& found) {
    const uint64_t size = static_cast<uint64_t>(m_file.Size());
    if (size < start + 24 || m_buffer.size() < kFrameBufferSize)
        return 0;
    uint8_t* buffer = m_buffer.data();
    uint64_t windowStart = start;
    uint32_t want = kFrameBufferSize;
    uint32_t count = ReadAt(windowStart, buffer, want);
    while (count >= 24) {
        for (uint32_t j = 0; j < count - 3; ++j) {
            Mp3FrameHeader candidate;
            if (buffer[j] != 0xFF || !ParseFrameHeader(buffer + j, candidate) || candidate.frameSize < 24)
                continue;
            if ((m_rememberedLayer != -1 && candidate.layer != m_rememberedLayer) ||
                (m_rememberedSamplingIndex != -1 && candidate.samplingIndex != m_rememberedSamplingIndex) ||
                (m_rememberedChannels != -1 && candidate.channels != m_rememberedChannels))
                continue;
            const uint64_t next = static_cast<uint64_t>(j) + static_cast<uint64_t>(candidate.frameSize);
            uint8_t bytes[4];
            if (next < count - 3)
                std::memcpy(bytes, buffer + next, 4);
            else if (!PeekAt(windowStart + next, bytes))
                continue;
            Mp3FrameHeader confirming;
            if (!ParseFrameHeader(bytes, confirming) || confirming.layer != candidate.layer ||
                confirming.samplingIndex != candidate.samplingIndex ||
                confirming.channels != candidate.channels)
                continue;
            m_header = confirming;
            found = windowStart + j;
            return 1;
        }
        const uint64_t before = m_scanned / kPollInterval;
        m_scanned += count;
        if (m_scanned / kPollInterval != before && StopRequested())
            return 0;
        // A file that holds no frame this far past the start is taken for no MP3 file.
        const uint64_t readEnd = windowStart + count;
        if (readEnd - start >= kFrameSearchReach)
            return 0;
        // The next window starts two bytes before the end of this one: carry them over.
        buffer[0] = buffer[count - 2];
        buffer[1] = buffer[count - 1];
        windowStart = readEnd - 2;
        want = count;
        count = 2 + ReadAt(readEnd, buffer + 2, want - 2);
    }
    return 0;
}

int CMp3Reader::Parse(const QString& path, const CAmReadContext* context) {
    m_pContext = context;
    m_file.Close();
    if (!m_file.Open(path)) {
        m_file.Close();
        return 0;
    }
    m_buffer.resize(kFrameBufferSize);
    const uint64_t fileSize = static_cast<uint64_t>(m_file.Size());

    uint64_t start = 0;
    uint8_t head[20] = {};
    const uint32_t headCount = ReadAt(0, head, sizeof head);
    if (headCount > 10 && std::memcmp(head, "ID3", 3) == 0 && head[6] < 0x80 && head[7] < 0x80 &&
        head[8] < 0x80 && head[9] < 0x80) {
        const uint64_t tagSize = SyncSafe(head + 6);
        if (tagSize + 10 + 24 < fileSize)
            start = tagSize + 10;
    }
    uint64_t found = 0;
    if (!FindFrame(start, found))
        return 0;

    m_nAudioStart = found;
    m_nAudioSize = fileSize - found;
    m_nChannels = m_header.channels;
    m_nFrequency = SamplingRate(m_header.samplingIndex);
    m_nLayer = m_header.layer;
    m_rememberedChannels = m_header.channels;
    m_rememberedSamplingIndex = m_header.samplingIndex;
    m_rememberedLayer = m_header.layer;
    m_nVersion = m_header.mpeg25 ? 2 : m_header.lsf;
    // A frame holds 384 samples in Layer I, 1152 in Layer II and MPEG-1 Layer III, 576 in the Layer III of
    // the lower sampling rates.
    m_nSamplesPerFrame = m_nLayer == 1 ? 384 : (m_nLayer == 3 && m_header.lsf) ? 576 : 1152;
    m_strVersion = MpegAudioName(m_header.mpeg25 * 2 + m_header.lsf);
    m_strLayer = MpegAudioName(3 + m_nLayer);
    m_strChannelMode = MpegAudioName(7 + m_header.channelMode);
    m_strEmphasis = MpegAudioName(11 + m_header.emphasis);
    m_nBitRate = MpegAudioBitRate(m_header.lsf, m_header.layer, m_header.bitRateIndex);
    const int32_t firstFrameSize = m_header.frameSize;

    ReadId3v1();
    ReadId3v2();
    if (m_nTagsPresent & 1)
        m_nAudioSize = m_nAudioSize >= 128 ? m_nAudioSize - 128 : 0;

    m_nVBR = 0;
    ReadXingHeader();
    const uint64_t frequency = static_cast<uint64_t>(m_nFrequency);
    const uint64_t samples = static_cast<uint64_t>(m_nSamplesPerFrame);
    auto lengthOf = [&](uint64_t frames) { return (samples * 1000 * frames + frequency / 2) / frequency; };
    if (m_nXingFound) {
        m_nVBR = 1;
        m_nFrames = m_xingFrames;
        if (m_nFrames != 0)
            m_nAverageFrameSize = m_nAudioSize / m_nFrames;
        if (frequency != 0)
            m_nLength = lengthOf(m_nFrames);
        if (m_nLength != 0)
            m_nBitRate = (m_nAudioSize * 8 + m_nLength / 2) / m_nLength;
        return 1;
    }

    const int32_t firstIndex = m_header.bitRateIndex;
    uint64_t sum = m_nBitRate;
    uint64_t count = 1;
    uint64_t span = static_cast<uint64_t>(firstFrameSize);
    uint64_t position = m_nAudioStart;
    for (int i = 0; i < 50; ++i) {
        if (!FindFrame(position, found))
            break;
        if (m_nVBR == 0 && m_header.bitRateIndex != firstIndex)
            m_nVBR = 1;
        sum += MpegAudioBitRate(m_header.lsf, m_header.layer, m_header.bitRateIndex);
        ++count;
        span += static_cast<uint64_t>(m_header.frameSize);
        position = found + span;
    }
    m_nBitRate = sum / count;
    if (m_nVBR) {
        m_nAverageFrameSize = span / count;
        if (m_nAverageFrameSize != 0)
            m_nFrames = m_nAudioSize / m_nAverageFrameSize;
        if (frequency != 0)
            m_nLength = lengthOf(m_nFrames);
        if (m_nLength != 0)
            m_nBitRate = (m_nAudioSize * 8 + m_nLength / 2) / m_nLength;
    } else if (m_header.frameSize != 0) {
        m_nFrames = m_nAudioSize / static_cast<uint64_t>(m_header.frameSize);
        m_nAverageFrameSize = static_cast<uint64_t>(m_header.frameSize);
        if (frequency != 0)
            m_nLength = lengthOf(m_nFrames);
    }
    return 1;
}

int CMp3Reader::ReadXingHeader() {
    uint8_t* buffer = m_buffer.data();
    Mp3FrameHeader first;
    if (ReadAt(m_nAudioStart, buffer, 4) != 4 || !ParseFrameHeader(buffer, first) || first.layer != 3)
        return 0;
    const uint32_t count = ReadAt(
        m_nAudioStart, buffer, std::min<uint32_t>(static_cast<uint32_t>(first.frameSize), kFrameBufferSize));
    const uint32_t offset = !first.lsf ? (first.channels == 2 ? 32 : 17) : (first.channels == 2 ? 17 : 9);
    if (offset + 12 > count || std::memcmp(buffer + offset + 4, "Xing", 4) != 0)
        return 0;
    m_nXingFound = 1;
    m_xingFlags = Be32(buffer + offset + 8);
    // Fields beyond the bytes read are not taken.
    uint32_t at = offset + 12;
    if (m_xingFlags & 1) {
        if (at + 4 > count)
            return 1;
        m_xingFrames = Be32(buffer + at);
        at += 4;
    }
    if (m_xingFlags & 2) {
        if (at + 4 > count)
            return 1;
        m_xingBytes = Be32(buffer + at);
        at += 4;
    }
    if (m_xingFlags & 4) {
        if (at + 100 > count)
            return 1;
        std::memcpy(m_xingToc.data(), buffer + at, 100);
        at += 100;
    }
    if ((m_xingFlags & 8) && at + 4 <= count)
        m_xingQuality = Be32(buffer + at);
    return 1;
}

int CMp3Reader::ReadId3v1() {
    const uint64_t size = static_cast<uint64_t>(m_file.Size());
    uint8_t tag[128];
    if (size < 128 || ReadAt(size - 128, tag, 128) != 128 || std::memcmp(tag, "TAG", 3) != 0)
        return 0;
    m_nTagsPresent |= 1;
    auto field = [&](int from, int length) {
        return DecodeAnsiText(reinterpret_cast<const char*>(tag + from), static_cast<size_t>(length))
            .trimmed();
    };
    m_tags.v1Title = field(3, 30);
    m_tags.v1Artist = field(33, 30);
    m_tags.v1Album = field(63, 30);
    m_tags.v1Year = field(93, 4);
    m_tags.v1Comment = field(97, 29);
    if (tag[125] == 0 && tag[126] != 0)
        m_tags.v1Track = QString::number(tag[126]);
    m_tags.v1Genre = tag[127] < kGenreCount ? GenreName(tag[127]) : QStringLiteral("Unknown");
    return 1;
}

int CMp3Reader::ReadId3v2() {
    uint8_t header[10];
    if (ReadAt(0, header, 10) != 10 || std::memcmp(header, "ID3", 3) != 0)
        return 0;
    m_id3MajorVersion = header[3];
    m_nTagsPresent |= 2;
    m_id3Flags = header[5];
    m_id3Unsynchronised = (header[5] >> 7) & 1;
    m_id3ExtendedHeader = (header[5] >> 6) & 1;
    m_id3Experimental = (header[5] >> 5) & 1;
    m_id3Footer = (header[5] >> 4) & 1;
    m_id3Size = SyncSafe(header + 6);

    static const QStringList kWanted = {"TALB", "TAL", "TPE1", "TP1", "COMM", "COM",
                                        "TCON", "TCO", "TIT2", "TT2", "TRCK", "TRK",
                                        "TYER", "TYE", "TCOM", "TCM", "TT3",  "TIT3"};
    QHash<QString, QString> frames;
    ReadId3v2Frames(frames, kWanted);
    auto pick = [&](const char* four, const char* three) {
        const QString key = QString::fromLatin1(four);
        return frames.contains(key) ? frames.value(key) : frames.value(QString::fromLatin1(three));
    };
    m_tags.v2Artist = pick("TPE1", "TP1");
    m_tags.v2Album = pick("TALB", "TAL");
    m_tags.v2Comment = pick("COMM", "COM");
    m_tags.v2Genre = pick("TCON", "TCO");
    m_tags.v2Title = pick("TIT2", "TT2");
    m_tags.v2Track = pick("TRCK", "TRK");
    m_tags.v2Year = pick("TYER", "TYE");
    m_tags.v2Composer = pick("TCOM", "TCM");
    m_tags.v2Subtitle = pick("TIT3", "TT3");
    // Version 2.2 genres may be a number in brackets.
    const QString& genre = m_tags.v2Genre;
    if (!frames.contains(QStringLiteral("TCON")) && frames.contains(QStringLiteral("TCO")) &&
        genre.size() > 2 && genre.startsWith(u'(') && !genre.startsWith(QLatin1String("(0)"))) {
        qsizetype end = 1;
        while (end < genre.size() && end < 5 && genre[end].isDigit())
            ++end;
        bool ok = false;
        const int number = genre.mid(1, end - 1).toInt(&ok);
        if (ok && number >= 1 && number <= 147)
            m_tags.v2Genre = GenreName(number);
    }
    m_tags.v2Comment = Blanked(m_tags.v2Comment);
    m_tags.v2Album = Blanked(m_tags.v2Album);
    m_tags.v2Artist = Blanked(m_tags.v2Artist);
    m_tags.v2Title = Blanked(m_tags.v2Title);
    m_tags.v2Subtitle = Blanked(m_tags.v2Subtitle);
    return 1;
}

int CMp3Reader::ParseId3v2FrameHeader(const uint8_t* bytes, QString& id) {
    m_frameUnsynchronised = 0;
    if (m_id3MajorVersion == 2) {
        id = QString::fromLatin1(reinterpret_cast<const char*>(bytes), 3);
        m_frameSize = static_cast<int32_t>((bytes[3] << 16) | (bytes[4] << 8) | bytes[5]);
        return 1;
    }
    id = QString::fromLatin1(reinterpret_cast<const char*>(bytes), 4);
    m_frameSize = static_cast<int32_t>(m_id3MajorVersion == 3 ? Be32(bytes + 4) : SyncSafe(bytes + 4));
    m_frameUnsynchronised = (bytes[9] >> 1) & 1;
    return (bytes[9] & 0xB0) == 0 ? 1 : 0;
}

int CMp3Reader::ReadId3v2Frames(QHash<QString, QString>& frames, const QStringList& wanted) {
    int64_t remaining = m_id3Size;
    uint64_t position = 10;
    if (m_id3ExtendedHeader) {
        uint8_t bytes[4];
        if (ReadAt(position, bytes, 4) != 4)
            return 0;
        const uint32_t extended = SyncSafe(bytes);
        position += 4 + extended;
        remaining -= extended;
    }
    const uint32_t headerLength = m_id3MajorVersion == 2 ? 6 : 10;
    for (int i = 0; i < 200; ++i) {
        uint8_t header[10] = {};
        if (ReadAt(position, header, 6) != 6 || header[0] == 0 || remaining < 1)
            break;
        if (headerLength == 10 && ReadAt(position + 6, header + 6, 4) != 4)
            break;
        QString id;
        const int valid = ParseId3v2FrameHeader(header, id);
        const uint32_t size = static_cast<uint32_t>(m_frameSize);
        const uint64_t dataLength = m_frameUnsynchronised ? SyncSafe(header + 4) : size;
        remaining -= static_cast<int64_t>(headerLength + dataLength);
        position += headerLength;
        if (!valid || !wanted.contains(id) || size > 0xFFFFF) {
            position += dataLength;
            continue;
        }
        std::vector<uint8_t> frame(size);
        const uint32_t got = size == 0 ? 0 : ReadAt(position, frame.data(), size);
        frame.resize(got);
        position += size;
        if (m_frameUnsynchronised) {
            std::vector<uint8_t> plain;
            plain.reserve(frame.size());
            for (size_t k = 0; k < frame.size(); ++k) {
                if (frame[k] == 0 && k > 0 && frame[k - 1] == 0xFF)
                    continue;
                plain.push_back(frame[k]);
            }
            frame.swap(plain);
        }
        const bool comment = id == QLatin1String("COMM") || id == QLatin1String("COM");
        const QString text = DecodeId3v2Text(frame, comment).trimmed();
        if (!frames.contains(id))
            frames.insert(id, text);
    }
    return 1;
}

bool ReadMp3Properties(const QString& path, const CAmPropertyRecords& records,
                       const CAmReadContext* context) {
    CMp3Reader reader;
    if (!reader.Parse(path, context))
        return false;
    const Id3Tags& t = reader.m_tags;
    records.document->m_strTitle = Longer(t.v1Title, t.v2Title);
    records.tags->m_strTrack = Longer(t.v1Track, t.v2Track);
    records.tags->m_strArtist = Longer(t.v1Artist, t.v2Artist);
    records.tags->m_strAlbum = Longer(t.v1Album, t.v2Album);
    records.tags->m_strYear = Longer(t.v1Year, t.v2Year);
    records.tags->m_strGenre = Longer(t.v1Genre, t.v2Genre);
    records.document->m_strComments = Longer(t.v1Comment, t.v2Comment);
    records.document->m_strSubject = t.v2Subtitle;
    CMultimediaInfo& media = *records.media;
    media.m_strAudioFormat = reader.m_strVersion + u' ' + reader.m_strLayer;
    media.m_nChannels = static_cast<uint8_t>(reader.m_nChannels);
    media.m_nFrequency = reader.m_nFrequency / 10;
    media.m_nLength = static_cast<int64_t>(std::min<uint64_t>(reader.m_nLength, INT32_MAX));
    media.m_nAudioRate = static_cast<int32_t>(std::min<uint64_t>(reader.m_nBitRate, INT32_MAX));
    if (reader.m_nVBR == 1)
        media.m_bIsVBR = 1;
    return true;
}
