#include "media/Mp3Reader.h"

#include "media/BitRate.h"
#include "media/MpegAudioHeader.h"
#include "media/MpegAudioNames.h"
#include "model/MultimediaInfo.h"
#include "model/ReadContext.h"
#include "platform/ByteOrder.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFrameBufferSize = 8192;
constexpr uint64_t kPollInterval = 1 << 20;
constexpr uint32_t kVbriAt = 36;
// The bytes before the end in which the last frames are followed: several of the largest frames.
constexpr uint64_t kTailReach = kFrameBufferSize;
constexpr uint32_t kApeFooterSize = 32;

} // namespace

CMp3Reader::~CMp3Reader() {
    m_file.Close();
}

int CMp3Reader::ParseFrameHeader(const uint8_t bytes[4], Mp3FrameHeader& header) {
    CMpegAudioHeader decoded;
    if (!DecodeMpegAudioHeader(bytes, decoded))
        return 0;
    header.lsf = decoded.versionClass;
    header.mpeg25 = decoded.mpeg25 ? 1 : 0;
    header.layer = decoded.layer;
    header.bitRateIndex = decoded.bitRateIndex;
    header.samplingIndex = (header.mpeg25 ? 6 : 3 * header.lsf) + decoded.samplingIndex;
    header.samplingRate = static_cast<int32_t>(MpegAudioSamplingRate(decoded));
    header.padding = decoded.padding ? 1 : 0;
    header.channelMode = decoded.channelMode;
    header.emphasis = decoded.emphasis;
    header.channels = decoded.channelMode == 3 ? 1 : 2;
    // A free-format frame states no bit rate and so no size.
    header.frameSize = static_cast<int32_t>(
        MpegAudioFrameLength(decoded.versionClass, decoded.layer,
                             MpegAudioBitRate(decoded.versionClass, decoded.layer, decoded.bitRateIndex),
                             MpegAudioSamplingRate(decoded), decoded.padding));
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

    // The frame search begins after the ID3v2 tags at the start (a tagger may have put one before another)
    // that leave room for frames.
    uint64_t start = 0;
    for (;;) {
        uint8_t head[10] = {};
        Id3v2Header leading;
        if (ReadAt(start, head, sizeof head) != sizeof head || !ParseId3v2Header(head, "ID3", leading) ||
            start + leading.TotalSize() + 24 >= fileSize)
            break;
        start += leading.TotalSize();
    }
    uint64_t found = 0;
    if (!FindFrame(start, found))
        return 0;

    m_nAudioStart = found;
    m_nChannels = m_header.channels;
    m_nFrequency = m_header.samplingRate;
    m_nLayer = m_header.layer;
    m_rememberedChannels = m_header.channels;
    m_rememberedSamplingIndex = m_header.samplingIndex;
    m_rememberedLayer = m_header.layer;
    m_nVersion = m_header.mpeg25 ? 2 : m_header.lsf;
    m_nSamplesPerFrame = static_cast<int32_t>(MpegAudioSamplesPerFrame(m_header.lsf, m_nLayer));
    m_strVersion = MpegAudioName(m_header.mpeg25 * 2 + m_header.lsf);
    m_strLayer = MpegAudioName(3 + m_nLayer);
    m_strChannelMode = MpegAudioName(7 + m_header.channelMode);
    m_strEmphasis = MpegAudioName(11 + m_header.emphasis);
    m_nBitRate = MpegAudioBitRate(m_header.lsf, m_header.layer, m_header.bitRateIndex);
    const int32_t firstFrameSize = m_header.frameSize;

    ReadId3v2();
    const uint64_t audioEnd = WholeFramesEnd(ReadEndTags());
    m_nAudioSize = audioEnd > m_nAudioStart ? audioEnd - m_nAudioStart : 0;

    m_nVBR = 0;
    // A frame-counting header counts only in the frame that directly follows the leading tags, padding after
    // them aside: one found after bytes that are no frame belongs to a stream of which the file holds a part.
    if (OnlyZeros(start, m_nAudioStart))
        ReadXingHeader();
    const uint64_t frequency = static_cast<uint64_t>(m_nFrequency);
    const uint64_t samples = static_cast<uint64_t>(m_nSamplesPerFrame);
    auto lengthOf = [&](uint64_t frames) { return (samples * 1000 * frames + frequency / 2) / frequency; };
    // kbit/s of bytes that last frames.
    auto rateOf = [&](uint64_t bytes, uint64_t frames) {
        return static_cast<uint64_t>(
            KbitPerSecond(static_cast<double>(bytes) * 8 * static_cast<double>(frequency) /
                          static_cast<double>(samples * frames)));
    };
    if (m_nXingFound && m_xing.frames != 0) {
        // The header's frame holds no audio: the frame count leaves it out, and so does the bit rate.
        const uint64_t audioBytes = m_nAudioSize > m_xing.frameSize ? m_nAudioSize - m_xing.frameSize : 0;
        m_nVBR = m_xing.VariableRate() ? 1 : 0;
        m_nFrames = m_xing.frames;
        m_nAverageFrameSize = audioBytes / m_nFrames;
        m_nLength = lengthOf(m_nFrames);
        // A VBRI header states the bytes of the stream it counts, its own frame among them.
        if (m_xing.kind == Mp3CountHeader::kVbri)
            m_nBitRate = rateOf(m_xing.vbriBytes != 0 ? m_xing.vbriBytes : m_nAudioSize, m_nFrames);
        else if (m_xing.VariableRate())
            m_nBitRate = rateOf(audioBytes, m_nFrames);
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
            m_nBitRate = static_cast<uint64_t>(
                KbitPerSecond(static_cast<double>(m_nAudioSize) * 8000 / static_cast<double>(m_nLength)));
    } else if (m_header.frameSize != 0) {
        // Padded and unpadded frames average samples / 8 x bit rate / frequency bytes. A free-format
        // stream states no bit rate: its frames are counted at the size of the last one.
        const uint64_t rate = MpegAudioBitRate(m_header.lsf, m_header.layer, m_header.bitRateIndex);
        const uint64_t bytesPer1000Frames = samples * rate * 125000 / frequency;
        if (bytesPer1000Frames != 0)
            m_nFrames = (m_nAudioSize * 1000 + bytesPer1000Frames / 2) / bytesPer1000Frames;
        else
            m_nFrames = m_nAudioSize / static_cast<uint64_t>(m_header.frameSize);
        m_nAverageFrameSize = static_cast<uint64_t>(m_header.frameSize);
        m_nLength = lengthOf(m_nFrames);
    }
    return 1;
}

bool CMp3Reader::OnlyZeros(uint64_t from, uint64_t to) {
    uint8_t* buffer = m_buffer.data();
    while (from < to) {
        const uint32_t count =
            ReadAt(from, buffer, static_cast<uint32_t>(std::min<uint64_t>(to - from, kFrameBufferSize)));
        if (count == 0 || std::any_of(buffer, buffer + count, [](uint8_t b) { return b != 0; }))
            return false;
        from += count;
    }
    return true;
}

uint64_t CMp3Reader::WholeFramesEnd(uint64_t end) {
    if (end <= m_nAudioStart)
        return end;
    // Follow the frames from the first one confirmed within the last bytes before the end.
    const Mp3FrameHeader first = m_header;
    uint64_t position = 0;
    const bool found = FindFrame(end - std::min(end - m_nAudioStart, kTailReach), position);
    m_header = first;
    if (!found || position >= end)
        return end;
    uint8_t* buffer = m_buffer.data();
    const uint32_t count =
        ReadAt(position, buffer, static_cast<uint32_t>(std::min<uint64_t>(end - position, kFrameBufferSize)));
    if (count != end - position)
        return end;
    uint32_t at = 0;
    Mp3FrameHeader header;
    while (at + 4 <= count && ParseFrameHeader(buffer + at, header) && header.frameSize >= 24 &&
           header.layer == m_nLayer && header.samplingIndex == m_rememberedSamplingIndex &&
           at + static_cast<uint32_t>(header.frameSize) <= count)
        at += static_cast<uint32_t>(header.frameSize);
    return position + at;
}

int CMp3Reader::ReadXingHeader() {
    uint8_t* buffer = m_buffer.data();
    Mp3FrameHeader first;
    if (ReadAt(m_nAudioStart, buffer, 4) != 4 || !ParseFrameHeader(buffer, first) || first.layer != 3)
        return 0;
    const uint32_t count = ReadAt(
        m_nAudioStart, buffer, std::min<uint32_t>(static_cast<uint32_t>(first.frameSize), kFrameBufferSize));
    // A Xing (or, in a constant-rate stream, Info) header follows the side information.
    const uint32_t offset = !first.lsf ? (first.channels == 2 ? 32 : 17) : (first.channels == 2 ? 17 : 9);
    const bool xing = offset + 12 <= count && std::memcmp(buffer + offset + 4, "Xing", 4) == 0;
    if (xing || (offset + 12 <= count && std::memcmp(buffer + offset + 4, "Info", 4) == 0)) {
        m_nXingFound = 1;
        m_xing.kind = xing ? Mp3CountHeader::kXing : Mp3CountHeader::kInfo;
        m_xing.frameSize = static_cast<uint32_t>(first.frameSize);
        ReadXingFrames(buffer, count, offset + 8);
        return 1;
    }
    // A VBRI header lies 32 bytes past the frame header: version, delay, quality, bytes, frames.
    if (count >= kVbriAt + 18 && std::memcmp(buffer + kVbriAt, "VBRI", 4) == 0) {
        m_nXingFound = 1;
        m_xing.kind = Mp3CountHeader::kVbri;
        m_xing.frameSize = static_cast<uint32_t>(first.frameSize);
        m_xing.vbriBytes = Be32(buffer + kVbriAt + 10);
        m_xing.frames = Be32(buffer + kVbriAt + 14);
        return 1;
    }
    return 0;
}

void CMp3Reader::ReadXingFrames(const uint8_t* buffer, uint32_t count, uint32_t at) {
    // The flags come first; the frame count, when flag 1 announces it, follows them.
    if (at + 8 <= count && (Be32(buffer + at) & 1))
        m_xing.frames = Be32(buffer + at + 4);
}

uint64_t CMp3Reader::ReadEndTags() {
    // From the end: ID3v1, APEv2 (skipped unread) and ID3v2 with a footer, in any order, each once at most.
    uint64_t end = static_cast<uint64_t>(m_file.Size());
    bool v1 = false;
    bool ape = false;
    bool v2 = false;
    for (;;) {
        uint8_t tail[kId3v1Size];
        if (!v1 && end >= kId3v1Size && ReadAt(end - kId3v1Size, tail, kId3v1Size) == kId3v1Size &&
            DecodeId3v1(tail, m_tags.v1)) {
            v1 = true;
            m_nTagsPresent |= 1;
            end -= kId3v1Size;
            continue;
        }
        if (!ape && end >= kApeFooterSize &&
            ReadAt(end - kApeFooterSize, tail, kApeFooterSize) == kApeFooterSize &&
            std::memcmp(tail, "APETAGEX", 8) == 0) {
            // The size counts the items and the footer; a flag tells whether a header precedes them.
            const uint64_t size =
                uint64_t{Le32(tail + 12)} + ((Le32(tail + 20) & 0x80000000u) ? kApeFooterSize : 0);
            if (size < kApeFooterSize || size > end)
                break;
            ape = true;
            end -= size;
            continue;
        }
        Id3v2Header footer;
        if (!v2 && end >= 20 && ReadAt(end - 10, tail, 10) == 10 && ParseId3v2Header(tail, "3DI", footer) &&
            footer.TotalSize() <= end) {
            v2 = true;
            end -= footer.TotalSize();
            Id3Values appended;
            if (CId3v2Reader(m_file).Read(end, appended)) {
                m_nTagsPresent |= 2;
                m_tags.v2.FillEmpty(appended);
            }
            continue;
        }
        break;
    }
    return end;
}

int CMp3Reader::ReadId3v2() {
    if (!CId3v2Reader(m_file).Read(0, m_tags.v2))
        return 0;
    m_nTagsPresent |= 2;
    return 1;
}

bool ReadMp3Properties(const QString& path, const CAmPropertyRecords& records,
                       const CAmReadContext* context) {
    CMp3Reader reader;
    if (!reader.Parse(path, context))
        return false;
    // Each field from ID3v2 where it has one, else from ID3v1.
    Id3Values values = reader.m_tags.v2;
    values.FillEmpty(reader.m_tags.v1);
    FillEmptyFields(values, records);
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
