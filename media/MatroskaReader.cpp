/*
 * Reads a Matroska file's properties with CMKVProperties. ReadProperties opens the file and walks
 * its element tree through ReadChildren and ReadElement, which fill one record per track
 * (m_tracks) and the file-wide values. It then reads the Tags elements that the seek head lists
 * but the walk did not reach, and Compose and ComposeTitleAndYear write the media, document and
 * tag fields. ReadBlock samples blocks: AVC blocks are scanned for a bitrate in an
 * encoder-settings SEI, and MPEG audio and AC-3 blocks for the bit rates in their frame headers. A
 * read that is abandoned writes nothing and gives false.
 */
#include "media/MatroskaReader.h"

#include "media/AacAudioConfig.h"
#include "media/AnsiText.h"
#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/EbmlReader.h"
#include "media/MatroskaElements.h"
#include "media/MpegAudioHeader.h"
#include "media/NumberText.h"
#include "media/VorbisCodecPrivate.h"
#include "media/mpeg/Ac3Header.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/Utilities.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kTrackEntry = MatroskaId("TrackEntry");
constexpr uint32_t kTrackType = MatroskaId("TrackType");
constexpr uint32_t kTrackNumber = MatroskaId("TrackNumber");
constexpr uint32_t kTrackUid = MatroskaId("TrackUID");
constexpr uint32_t kDefaultDuration = MatroskaId("DefaultDuration");
constexpr uint32_t kTrackTimecodeScale = MatroskaId("TrackTimecodeScale");
constexpr uint32_t kName = MatroskaId("Name");
constexpr uint32_t kLanguage = MatroskaId("Language");
constexpr uint32_t kCodecId = MatroskaId("CodecID");
constexpr uint32_t kCodecName = MatroskaId("CodecName");
constexpr uint32_t kCodecPrivate = MatroskaId("CodecPrivate");
constexpr uint32_t kPixelWidth = MatroskaId("PixelWidth");
constexpr uint32_t kPixelHeight = MatroskaId("PixelHeight");
constexpr uint32_t kChannels = MatroskaId("Channels");
constexpr uint32_t kBitDepth = MatroskaId("BitDepth");
constexpr uint32_t kSamplingFrequency = MatroskaId("SamplingFrequency");
constexpr uint32_t kOutputSamplingFrequency = MatroskaId("OutputSamplingFrequency");
constexpr uint32_t kContentCompAlgo = MatroskaId("ContentCompAlgo");
constexpr uint32_t kContentCompSettings = MatroskaId("ContentCompSettings");
constexpr uint32_t kTimecodeScale = MatroskaId("TimecodeScale");
constexpr uint32_t kDuration = MatroskaId("Duration");
constexpr uint32_t kClusterTimecode = MatroskaId("Timecode");
constexpr uint32_t kBlock = MatroskaId("Block");
constexpr uint32_t kSimpleBlock = MatroskaId("SimpleBlock");
constexpr uint32_t kSegment = MatroskaId("Segment");
constexpr uint32_t kSeek = MatroskaId("Seek");
constexpr uint32_t kSeekId = MatroskaId("SeekID");
constexpr uint32_t kSeekPosition = MatroskaId("SeekPosition");
constexpr uint32_t kTitle = MatroskaId("Title");
constexpr uint32_t kWritingApp = MatroskaId("WritingApp");
constexpr uint32_t kTags = MatroskaId("Tags");

// Cap on the bytes of a text value, and on the CodecPrivate bytes kept.
constexpr uint64_t kMaxString = kMaxEbmlText;
// Every kPollSteps elements walked, or NAL units scanned, the read polls for a stop; ReadChildren
// also reports progress then.
constexpr uint64_t kPollSteps = 4096;
// The 16 bytes that an SEI payload of type 5 must begin with before its text is searched for
// "bitrate=".
constexpr uint8_t kEncoderSettingsUuid[16] = {0xDC, 0x45, 0xE9, 0xBD, 0xE6, 0xD9, 0x48, 0xB7,
                                              0x96, 0x2C, 0xD8, 0x20, 0xD9, 0x23, 0xEE, 0xEF};

// Any of these ids met before the first TrackEntry abandons the whole read.
bool IsTrackElement(uint32_t id) {
    switch (id) {
    case kTrackType:
    case kTrackNumber:
    case kTrackUid:
    case kDefaultDuration:
    case kTrackTimecodeScale:
    case kName:
    case kLanguage:
    case kCodecId:
    case kCodecName:
    case kCodecPrivate:
    case kPixelWidth:
    case kPixelHeight:
    case kChannels:
    case kBitDepth:
    case kSamplingFrequency:
    case kOutputSamplingFrequency:
    case kContentCompAlgo:
    case kContentCompSettings:
        return true;
    default:
        return false;
    }
}

bool IsMpegAudioCodec(const QString& codecId) {
    return codecId == QLatin1String("A_MPEG/L3") || codecId == QLatin1String("A_MPEG/L2") ||
           codecId == QLatin1String("A_MPEG/L1");
}

bool IsAc3Codec(const QString& codecId) {
    return codecId == QLatin1String("A_AC3") || codecId == QLatin1String("A_EAC3");
}

// kbit/s that the audio frame header at the start of bytes states; 0 where it is none.
uint32_t FrameHeaderBitRate(bool mpegAudio, const uint8_t* bytes, size_t size) {
    if (mpegAudio) {
        CMpegAudioHeader header;
        if (size < 4 || !DecodeMpegAudioHeader(bytes, header))
            return 0;
        return MpegAudioBitRate(header.versionClass, header.layer, header.bitRateIndex);
    }
    StreamAudioValues values;
    uint32_t frameBytes = 0;
    if (!ReadAc3Frame(bytes, size, values, frameBytes) || values.kbitPerSecond <= 0)
        return 0;
    return static_cast<uint32_t>(values.kbitPerSecond);
}

// Values above INT32_MAX become INT32_MAX, e.g. 5000000000 gives 2147483647.
int32_t ClampToInt32(uint64_t value) {
    return static_cast<int32_t>(std::min<uint64_t>(value, INT32_MAX));
}

} // namespace

bool CMKVProperties::ReadProperties(const QString& path) {
    // Defaults in case the file states none: 1000000 ns per tick, and a duration so small that
    // Compose rounds the length to 0.
    m_clustersRead = 0;
    m_timecodeScale = 1000000;
    m_duration = 1e-8;
    // Close is called even when the open fails.
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    // The walk ends early at the cluster limit, a stop or an element cut short: what it read stands.
    ReadChildren(static_cast<uint64_t>(m_file.Size()), 0);
    // Tags usually lie after the clusters, beyond what the walk reads: the seek head says where.
    for (const uint64_t offset : m_tagsListed) {
        if (m_abandoned || m_stopped)
            break;
        // Offsets that the walk already read are passed over, so no Tags element is read twice.
        if (std::find(m_tagsRead.begin(), m_tagsRead.end(), offset) == m_tagsRead.end())
            ReadTagsAt(offset);
    }
    m_file.Close();
    // A stopped read still composes what it read and returns true; only an abandoned one writes
    // nothing.
    if (!m_abandoned) {
        Compose();
        ComposeTitleAndYear();
    }
    return !m_abandoned;
}

bool CMKVProperties::ReadVint(uint64_t& value, bool stripMarker) {
    return ReadEbmlVint(m_file, value, stripMarker);
}

bool CMKVProperties::ReadUnsigned(uint64_t size, uint64_t& value) {
    return ReadEbmlUnsigned(m_file, size, value);
}

bool CMKVProperties::ReadUtf8String(uint64_t size, QString& text) {
    return ReadEbmlUtf8(m_file, size, text);
}

bool CMKVProperties::ReadChildren(uint64_t end, int depth) {
    // Returning false from the callback ends this walk; m_steps is shared with ScanNalUnits, so
    // the poll interval counts both.
    return WalkEbmlChildren(m_file, end, [&](const EbmlElement& element) {
        if (m_clustersRead >= kMaxClusters || m_abandoned || m_stopped)
            return false;
        if (++m_steps % kPollSteps == 0) {
            ReportReadProgress();
            if (m_pContext->IsStopRequested()) {
                m_stopped = true;
                return false;
            }
        }
        return ReadElement(element, depth);
    });
}

bool CMKVProperties::ReadTagsAt(uint64_t segmentOffset) {
    // Seek positions count from the first Segment's data start. SaturatingAdd keeps a huge offset
    // from wrapping, and any position at or past the file's end is rejected.
    const uint64_t position = SaturatingAdd(m_segmentStart, segmentOffset);
    EbmlElement tags;
    if (position >= static_cast<uint64_t>(m_file.Size()) ||
        !m_file.SeekNear(static_cast<int64_t>(position)) || !ReadEbmlElement(m_file, tags) ||
        tags.id != kTags)
        return false;
    // The offset is recorded before the read, so a failed read is not tried again.
    m_tagsRead.push_back(segmentOffset);
    return m_globalTags.Read(m_file, tags.end);
}

bool CMKVProperties::ReadElement(const EbmlElement& header, int depth) {
    const uint32_t id = header.id;
    const uint64_t size = header.size;
    const uint64_t end = header.end;
    // Ids missing from the table return true, so the walk goes on to the next element.
    const MKVElements* element = FindMatroskaElement(id);
    if (element == nullptr)
        return true;

    uint64_t number = 0;
    double real = 0;
    QString text;
    // A value of a size its type cannot have is passed over and counts as 0.
    switch (element->type) {
    case MKV_UINT:
    case MKV_SINT:
        if (size >= 1 && size <= 8 && !ReadUnsigned(size, number))
            return false;
        break;
    case MKV_FLOAT:
        // Floats of any size other than 4 or 8 stay 0.
        if (size == 4) {
            uint32_t bits = 0;
            if (!m_file.ReadDWordBE(bits))
                return false;
            real = std::bit_cast<float>(bits);
        } else if (size == 8) {
            uint64_t bits = 0;
            if (!m_file.ReadQWordBE(bits))
                return false;
            real = std::bit_cast<double>(bits);
        }
        break;
    case MKV_ASCII:
        if (size > 0 && size <= kMaxString) {
            std::vector<char> bytes(static_cast<size_t>(size));
            uint32_t count = static_cast<uint32_t>(size);
            m_file.Read(bytes.data(), count);
            if (count != size)
                return false;
            text = DecodeAnsiText(bytes.data(), bytes.size());
        }
        break;
    case MKV_UTF8:
        if (size > 0 && size <= kMaxString && !ReadUtf8String(size, text))
            return false;
        break;
    case MKV_MASTER:
    case MKV_BINARY:
        break;
    // Any other type, MKV_DATE among them, is ignored entirely and its element is not descended
    // into.
    default:
        return true;
    }

    if (IsTrackElement(id) && m_tracks.empty()) {
        // Track values with no track to hold them: the file is not read.
        m_abandoned = true;
        return false;
    }
    // Track values always go to the last TrackEntry read.
    MKVStream* track = m_tracks.empty() ? nullptr : &m_tracks.back();
    switch (id) {
    case kTrackEntry:
        // A file may not make the reader hold more tracks than any real one has.
        if (m_tracks.size() < kMaxTracks)
            m_tracks.emplace_back();
        break;
    case kTrackType:
        track->trackType = number;
        break;
    case kTrackNumber:
        track->trackNumber = number;
        break;
    case kTrackUid:
        track->uid = number;
        break;
    case kDefaultDuration:
        track->defaultDuration = number;
        break;
    case kTrackTimecodeScale:
        track->trackTimecodeScale = real;
        break;
    case kName:
        track->name = text;
        break;
    case kLanguage:
        track->language = text;
        break;
    case kCodecId:
        track->codecId = text;
        break;
    case kCodecName:
        track->codecName = text;
        break;
    case kCodecPrivate: {
        // The values read lie in the first bytes of the codec data; a Vorbis setup header behind them may
        // take kilobytes.
        std::vector<uint8_t> data(static_cast<size_t>(std::min(size, kMaxString)));
        uint32_t count = static_cast<uint32_t>(data.size());
        if (count > 0) {
            m_file.Read(data.data(), count);
            if (count != data.size())
                return false;
        }
        if (track->trackType == 1 && track->codecId == QLatin1String("V_MPEG4/ISO/AVC")) {
            // The length size is in the fifth byte of the decoder configuration; without one, 4.
            track->nalLengthSize = data.size() >= 5 ? (data[4] & 3) + 1 : 4;
        } else if (track->trackType == 1 && track->codecId == QLatin1String("V_MS/VFW/FOURCC")) {
            // Compose reads the bit count at bytes 14–15 and the compression code at bytes 16–19
            // of this bitmap header.
            std::copy_n(data.begin(), std::min(data.size(), track->bitmapHeader.size()),
                        track->bitmapHeader.begin());
        } else if (track->trackType == 2 && track->codecId == QLatin1String("A_VORBIS")) {
            track->nominalBitRate = VorbisNominalBitRate(data.data(), data.size());
        } else if (track->trackType == 2 && track->codecId == QLatin1String("A_AAC")) {
            AacAudioConfig config;
            if (ParseAacAudioConfig(data.data(), data.size(), config))
                track->aacSampleRate = config.sampleRate;
        } else if (track->trackType == 2) {
            // For A_MS/ACM, Compose reads the format tag at byte 0 and the average bytes per
            // second at byte 8.
            std::copy_n(data.begin(), std::min(data.size(), track->waveFormat.size()),
                        track->waveFormat.begin());
        }
        break;
    }
    case kPixelWidth:
        track->pixelWidth = number;
        break;
    case kPixelHeight:
        track->pixelHeight = number;
        break;
    case kChannels:
        track->channels = number;
        break;
    case kBitDepth:
        track->bitDepth = number;
        break;
    case kSamplingFrequency:
        track->samplingFrequency = real;
        break;
    case kOutputSamplingFrequency:
        track->outputSamplingFrequency = real;
        break;
    case kContentCompAlgo:
        track->compressionAlgorithm = number;
        break;
    case kContentCompSettings: {
        // Only algorithm 3, header stripping, is used, and ContentCompAlgo must come first.
        // Settings of at most 8 bytes are kept as one number with its byte count, e.g. bytes FF FB
        // give strippedBytes 0xFFFB and a count of 2.
        if (size > 8 || track->compressionAlgorithm != 3)
            break;
        uint64_t value = 0;
        if (size > 0 && !ReadUnsigned(size, value))
            return false;
        track->strippedBytes = value;
        track->strippedByteCount = static_cast<int32_t>(size);
        break;
    }
    case kTimecodeScale:
        m_timecodeScale = number;
        break;
    case kDuration:
        m_duration = real;
        break;
    case kClusterTimecode:
        // Each cluster's Timecode counts one cluster toward kMaxClusters; ReadChildren ends the
        // walk at that count.
        ++m_clustersRead;
        break;
    case kBlock:
    case kSimpleBlock:
        return ReadBlock(header);
    case kSegment:
        // Only the first Segment's data start is kept; ReadTagsAt counts from it.
        if (!m_inSegment) {
            m_inSegment = true;
            m_segmentStart = header.dataStart;
        }
        break;
    case kSeek:
        // Reset so that a Seek without a SeekID does not reuse the previous Seek's id.
        m_seekId = 0;
        break;
    case kSeekId: {
        if (size > 4)
            break;
        uint64_t value = 0;
        if (size > 0 && !ReadUnsigned(size, value))
            return false;
        m_seekId = static_cast<uint32_t>(value);
        break;
    }
    case kSeekPosition:
        // SeekID must come before SeekPosition within a Seek for the position to be listed.
        if (m_seekId == kTags && m_tagsListed.size() < kMaxTagsElements)
            m_tagsListed.push_back(number);
        break;
    case kTitle:
        m_infoTitle = text;
        break;
    case kWritingApp:
        m_writingApp = text;
        break;
    case kTags:
        // Read here when the walk meets them; a failed read leaves what was read and skips the rest.
        if (header.start >= m_segmentStart && m_tagsRead.size() < kMaxTagsElements) {
            m_tagsRead.push_back(header.start - m_segmentStart);
            m_globalTags.Read(m_file, end);
        }
        return true;
    default:
        break;
    }
    // Nesting deeper than any element tree is a crafted file: such masters are skipped whole.
    if (element->type == MKV_MASTER && element->descend && depth < kMaxDepth)
        ReadChildren(end, depth + 1);
    return !m_abandoned;
}

bool CMKVProperties::ReadBlock(const EbmlElement& block) {
    uint64_t trackNumber = 0;
    uint16_t timecode = 0;
    uint8_t flags = 0;
    // A block header cut short, or a track number no TrackEntry holds, is passed over; blocks
    // never end the walk.
    if (!ReadVint(trackNumber, true) || !m_file.ReadWordBE(timecode) || !m_file.ReadByte(flags))
        return true;
    const auto track = std::find_if(m_tracks.begin(), m_tracks.end(),
                                    [&](const MKVStream& t) { return t.trackNumber == trackNumber; });
    if (track == m_tracks.end())
        return true;
    // Only AVC video blocks and the first kFrameHeadersCompared blocks of an MPEG audio or AC-3
    // track are read past their header.
    if (track->trackType == 1 && track->codecId == QLatin1String("V_MPEG4/ISO/AVC"))
        ScanNalUnits(*track, block.size, block.end);
    else if (track->trackType == 2 && track->frameRates.headers < kFrameHeadersCompared &&
             (IsMpegAudioCodec(track->codecId) || IsAc3Codec(track->codecId)))
        ReadAudioFrameHeader(*track, flags, block.end);
    return true;
}

bool CMKVProperties::SkipLacing(uint8_t flags, uint64_t end) {
    // Bits 1–2 of the flags give the lacing: 0 none, 1 Xiph, 2 fixed size, 3 EBML. The byte read
    // next holds the frame count less one, which is the number of sizes stored, since the last
    // frame's size is implied.
    const uint8_t lacing = (flags >> 1) & 3;
    if (lacing == 0)
        return true;
    uint8_t frames = 0;
    if (!m_file.ReadByte(frames))
        return false;
    if (lacing == 2) // fixed sizes
        return true;
    if (lacing == 3) { // EBML: the first size, then differences
        // The first size is unsigned and the rest are signed differences; they are only skipped,
        // so each is read the same way.
        for (int i = 0; i < frames; ++i) {
            uint64_t size = 0;
            if (static_cast<uint64_t>(m_file.Position()) >= end || !ReadVint(size, true))
                return false;
        }
        return true;
    }
    // Xiph: each size a run of 255s and the byte that ends it.
    for (int i = 0; i < frames; ++i) {
        uint8_t byte = 0xFF;
        while (byte == 0xFF) {
            if (static_cast<uint64_t>(m_file.Position()) >= end || !m_file.ReadByte(byte))
                return false;
        }
    }
    return true;
}

void CMKVProperties::ReadAudioFrameHeader(MKVStream& track, uint8_t flags, uint64_t end) {
    // Counted before any check, so a failing block also uses up one of the kFrameHeadersCompared
    // tries.
    ++track.frameRates.headers;
    if (!SkipLacing(flags, end))
        return;
    // Header stripping takes the first bytes of every frame into the track's settings.
    const bool mpegAudio = IsMpegAudioCodec(track.codecId);
    const int headerBytes = mpegAudio ? 4 : 8;
    uint8_t bytes[8] = {};
    const int stripped = std::clamp(track.strippedByteCount, 0, headerBytes);
    for (int i = 0; i < stripped; ++i)
        bytes[i] = static_cast<uint8_t>(track.strippedBytes >> (8 * (stripped - 1 - i)));
    const uint32_t wanted = static_cast<uint32_t>(headerBytes - stripped);
    // The frame header must lie wholly inside the block.
    if (static_cast<uint64_t>(m_file.Position()) + wanted > end)
        return;
    uint32_t count = wanted;
    m_file.Read(bytes + stripped, count);
    const uint32_t rate = count == wanted ? FrameHeaderBitRate(mpegAudio, bytes, sizeof bytes) : 0;
    if (rate == 0)
        return;
    // The first rate is kept; any later rate that differs marks the track as varying, and Compose
    // uses frameRates.Constant() only when it is nonzero.
    if (track.frameRates.first == 0)
        track.frameRates.first = rate;
    else if (rate != track.frameRates.first)
        track.frameRates.varies = true;
}

void CMKVProperties::ScanNalUnits(MKVStream& track, uint64_t size, uint64_t end) {
    // Each NAL unit starts with a length of nalLengthSize bytes. Header stripping may have removed
    // the leading ones, which then come from strippedBytes as the high part: with a length size of
    // 4 and nothing stripped, 4 bytes are read.
    const int extraBytes = track.nalLengthSize - track.strippedByteCount;
    while (static_cast<uint64_t>(m_file.Position()) < end) {
        if (++m_steps % kPollSteps == 0 && m_pContext->IsStopRequested()) {
            m_stopped = true;
            return;
        }
        uint64_t length = track.strippedBytes;
        for (int i = 0; i < extraBytes; ++i) {
            uint8_t byte = 0;
            if (!m_file.ReadByte(byte))
                return;
            length = (length << 8) | byte;
        }
        uint8_t header = 0;
        // A set top bit in the NAL header ends the scan.
        if (!m_file.ReadByte(header) || (header & 0x80))
            return;
        // Type 6 is SEI. The scan ends after the first SEI, whether or not it holds a bitrate.
        if ((header & 0x1F) == 6) {
            // An SEI message: its type and size are sums of bytes up to the first below 255.
            uint64_t sums[2] = {0, 0};
            for (uint64_t& sum : sums) {
                uint8_t byte = 0xFF;
                while (byte == 0xFF) {
                    if (static_cast<uint64_t>(m_file.Position()) >= end || !m_file.ReadByte(byte))
                        return;
                    sum += byte;
                }
            }
            const uint64_t payloadType = sums[0];
            const uint64_t payloadSize = sums[1];
            // Type 5 is user data with a UUID; a size of 17 to 1023 allows the 16-byte UUID and at
            // least one byte of text.
            if (payloadType != 5 || payloadSize > 1023 || payloadSize < 17)
                return;
            uint8_t uuid[16];
            uint32_t count = sizeof uuid;
            m_file.Read(uuid, count);
            if (count != sizeof uuid || std::memcmp(uuid, kEncoderSettingsUuid, sizeof uuid) != 0)
                return;
            std::vector<char> bytes(static_cast<size_t>(payloadSize - 16));
            count = static_cast<uint32_t>(bytes.size());
            m_file.Read(bytes.data(), count);
            const QString settings = DecodeAnsiText(bytes.data(), count);
            const qsizetype at = settings.indexOf(QLatin1String("bitrate="));
            // No match, or a match at the very first character, ends the scan.
            if (at <= 0)
                return;
            QString value;
            QString rest;
            // The value is the text up to the next blank, as SplitString gives it: "… bitrate=2000
            // ratetol=1.0" gives 2000, which Compose uses as the video rate.
            if (SplitString(settings.mid(at + 8), value, rest, u' ', false)) {
                bool ok = false;
                const uint64_t rate = value.toULongLong(&ok, 10);
                if (ok && rate != 0)
                    track.encoderBitRate = rate;
            }
            return;
        }
        // A unit must move the scan forward.
        if (length == 0 || length >= size)
            return;
        // The length counts the header byte already read, so length - 1 bytes are skipped: length
        // 10 at position p goes to p + 9.
        if (!m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + length - 1))
            return;
    }
}

void CMKVProperties::ComposeTitleAndYear() {
    // Both titles are shown, as mediainfo shows them.
    if (!m_infoTitle.isEmpty() && !m_globalTags.title.isEmpty())
        m_pDocument->m_strTitle = m_infoTitle + QStringLiteral(" / ") + m_globalTags.title;
    else if (!m_infoTitle.isEmpty())
        m_pDocument->m_strTitle = m_infoTitle;
    else if (!m_globalTags.title.isEmpty())
        m_pDocument->m_strTitle = m_globalTags.title;
    // The recorded date is preferred to the release date.
    if (!m_globalTags.recorded.isEmpty())
        m_pTags->m_strYear = m_globalTags.recorded;
    else if (!m_globalTags.released.isEmpty())
        m_pTags->m_strYear = m_globalTags.released;
}

const MatroskaTrackStatistics* CMKVProperties::StatedStatistics(const MKVStream& track) const {
    for (const MatroskaTrackStatistics& statistics : m_globalTags.statistics) {
        // Statistics count only when their writing application equals the segment's WritingApp;
        // the first match by track UID wins.
        if (statistics.trackUid == track.uid && statistics.writingApp == m_writingApp)
            return &statistics;
    }
    return nullptr;
}

int32_t CMKVProperties::StatedBitRate(const MKVStream& track) const {
    const MatroskaTrackStatistics* statistics = StatedStatistics(track);
    // 0 where no statistics match, so callers can fall back to other sources.
    return statistics == nullptr ? 0 : KbitPerSecond(static_cast<double>(statistics->bitRate));
}

void CMKVProperties::Compose() {
    CMultimediaInfo& media = *m_pMedia;
    const double scale = static_cast<double>(m_timecodeScale);
    if (m_timecodeScale != 0)
        media.m_nLength = SaturateToInt32(std::round(m_duration / 1000000 * scale));

    const auto video =
        std::find_if(m_tracks.begin(), m_tracks.end(), [](const MKVStream& t) { return t.trackType == 1; });
    if (video != m_tracks.end()) {
        if (video->defaultDuration > 100)
            media.m_nFPS = SaturateToInt32(1e11 / static_cast<double>(video->defaultDuration) + 0.5);
        media.m_strVideoFormat = video->codecId;
        if (video->codecId == QLatin1String("V_MS/VFW/FOURCC")) {
            media.m_strVideoFormat = GetFourCCName(Le32(video->bitmapHeader.data() + 16));
            media.m_nBPP = static_cast<uint8_t>(Le16(video->bitmapHeader.data() + 14) & 0xFF);
        } else if (video->codecId.startsWith(QLatin1String("V_"))) {
            // E.g. "V_MPEG4/ISO/AVC" is shown as "MPEG4/ISO/AVC".
            media.m_strVideoFormat = video->codecId.mid(2);
        }
        media.m_nWidth = ClampToInt32(video->pixelWidth);
        media.m_nHeight = ClampToInt32(video->pixelHeight);
        // The frames the muxer counted, else the length over the frame duration.
        const MatroskaTrackStatistics* statistics = StatedStatistics(*video);
        if (statistics != nullptr && statistics->frameCount != 0)
            media.m_nFrames = ClampToInt32(statistics->frameCount);
        else if (media.m_nLength != 0)
            media.m_nFrames =
                video->defaultDuration == 0
                    ? 0
                    : SaturateToInt32(scale * m_duration / static_cast<double>(video->defaultDuration) + 0.5);
        media.m_nVideoRate =
            video->encoderBitRate != 0 ? ClampToInt32(video->encoderBitRate) : StatedBitRate(*video);
    }

    const auto audio =
        std::find_if(m_tracks.begin(), m_tracks.end(), [](const MKVStream& t) { return t.trackType == 2; });
    if (audio != m_tracks.end()) {
        media.m_strAudioFormat = audio->codecId;
        if (audio->codecId == QLatin1String("A_MS/ACM")) {
            media.m_strAudioFormat = GetTwoCCName(Le16(audio->waveFormat.data()));
            // The average bytes per second is masked to 29 bits so that the product with 8 stays
            // in range, then turned into bits.
            media.m_nAudioRate = KbitPerSecond((Le32(audio->waveFormat.data() + 8) & 0x1FFFFFFF) * 8.0);
        } else if (audio->codecId.startsWith(QLatin1String("A_"))) {
            media.m_strAudioFormat = audio->codecId.mid(2);
        }
        // Channels and sampling frequency left out equal their defaults: 1 and 8000 Hz.
        media.m_nChannels = static_cast<uint8_t>(audio->channels == 0 ? 1 : audio->channels & 0xFF);
        media.m_nBPC = static_cast<uint8_t>(audio->bitDepth & 0xFF);
        // HE-AAC's output rate: its decoder configuration's, else the track's output rate. mkvmerge states
        // an output rate twice the core rate for any AAC below 32 kHz, also where the configuration says
        // that no SBR follows.
        double frequency = audio->samplingFrequency == 0 ? 8000 : audio->samplingFrequency;
        if (audio->aacSampleRate != 0)
            frequency = audio->aacSampleRate;
        else if (audio->outputSamplingFrequency > 0)
            frequency = audio->outputSamplingFrequency;
        // Stored in units of 10 Hz: 44100 Hz gives 4410.
        media.m_nFrequency = SaturateToInt32(frequency / 10 + 0.5);
        // The rate every MPEG audio or AC-3 frame header states is the stream's, and PCM's that of its
        // samples; the statistics' only where the stream states none.
        const bool pcm = audio->codecId.startsWith(QLatin1String("A_PCM/"));
        // The order of precedence: Vorbis nominal rate, then a constant frame-header rate, then
        // PCM's frequency × channels × bits (48000 × 2 × 16 bits/s), then any A_MS/ACM rate
        // already set, and last the statistics.
        if (audio->nominalBitRate != 0)
            media.m_nAudioRate = KbitPerSecond(audio->nominalBitRate);
        else if (audio->frameRates.Constant() != 0)
            media.m_nAudioRate = static_cast<int32_t>(audio->frameRates.Constant());
        else if (pcm && media.m_nBPC != 0)
            media.m_nAudioRate = KbitPerSecond(frequency * media.m_nChannels * media.m_nBPC);
        else if (media.m_nAudioRate == 0)
            media.m_nAudioRate = StatedBitRate(*audio);
    }
}
