// The essence peeks of an MXF file and the composition of its results.
#include "media/BitRate.h"
#include "media/MpegAudioHeader.h"
#include "media/MxfCodingNames.h"
#include "media/MxfProperties.h"

#include "model/MultimediaInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <limits>

namespace {

// Indexed by the low four bits of the byte after the picture size. Entries are frames per second x
// 100, the unit ComposeResults divides back out with 100000 and milliseconds; zero marks codes
// with no rate.
constexpr int32_t kMpegFrameRates[16] = {0,    2398, 2400, 2500, 2997, 3000, 5000, 5994,
                                         6000, 0,    0,    0,    0,    0,    0,    0};
// Most bytes ReadMpegVideoHeader scans for the next start code prefix after the fixed header
// fields.
constexpr uint32_t kMaxExtensionScan = 4096;
constexpr uint32_t kVc3HeaderBytes = 44;

// Clamps at the int32 maximum; every caller passes an unsigned value, so no lower bound is needed.
int32_t ToInt32(uint64_t value) {
    return static_cast<int32_t>(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
}

bool IsMpegVideoOrAudio(const QString& name) {
    return name.startsWith(QLatin1String("MPEG-1")) || name.startsWith(QLatin1String("MPEG-2"));
}

// Kbit/s of the PCM sound: channels x bits x frequency (10 Hz units).
uint64_t PcmRate(const CMultimediaInfo& media) {
    // Frequency is kept in 10 Hz units, hence the x10. For example, 2 channels x 24 bits x 4800 x
    // 10 = 2,304,000 bit/s is handed to KbitPerSecond. A negative frequency counts as zero.
    return static_cast<uint64_t>(KbitPerSecond(static_cast<double>(media.m_nChannels) * media.m_nBPC *
                                               std::max(media.m_nFrequency, 0) * 10));
}

// Kbit/s of bytes over milliseconds; 0 for no time.
uint64_t KbitOver(uint64_t bytes, uint64_t milliseconds) {
    // bytes x 8000 / milliseconds is bits per second; for example, 1,000,000 bytes over 1000 ms
    // gives 8,000,000 bit/s.
    return milliseconds == 0 ? 0
                             : static_cast<uint64_t>(KbitPerSecond(static_cast<double>(bytes) * 8000 /
                                                                   static_cast<double>(milliseconds)));
}

// bytes x 8 / divisor (milliseconds from bytes and kbit/s), saturated.
uint64_t BitsPer(uint64_t bytes, uint64_t divisor) {
    // The 128-bit product keeps bytes x 8 from wrapping. The divisor must be nonzero, which the
    // caller ensures by testing the video rate first. For example, 1,000,000 bytes at 8000 kbit/s
    // gives 1000 ms.
    const unsigned __int128 r = static_cast<unsigned __int128>(bytes) * 8 / divisor;
    return r > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                    : static_cast<uint64_t>(r);
}

} // namespace

// The list order decides: the first UL of the list that falls in any table range wins. Only the
// low eight bytes are compared, against an inclusive from..to range.
QString CMxfProperties::LookupCodingName(const std::vector<Uid128>& list, int kind) {
    for (const Uid128& ul : list) {
        for (const MxfCodingName& entry : MxfCodingNames) {
            if (ul.lo >= entry.from && ul.lo <= entry.to && (kind == 4 || entry.kind == kind))
                return QString::fromLatin1(entry.name);
        }
    }
    return QString();
}

QString CMxfProperties::GetVideoFormatName() const {
    // Descriptor picture codings are tried first, then the picture essence labels, then the
    // containers listed in partition packs.
    QString name = LookupCodingName(m_pictureCodings, MxfCodingName::kVideo);
    if (name.isEmpty())
        name = LookupCodingName(m_pictureLabels, MxfCodingName::kVideo);
    if (name.isEmpty())
        name = LookupCodingName(m_partitionContainers, MxfCodingName::kVideo);
    return name;
}

QString CMxfProperties::GetAudioFormatName() const {
    const QString a = LookupCodingName(m_soundCompressions, MxfCodingName::kAudio);
    const QString b = LookupCodingName(m_soundLabels, MxfCodingName::kAudio);
    const QString c = LookupCodingName(m_partitionContainers, MxfCodingName::kAudio);
    const auto refined = [](const QString& s) {
        return s == QLatin1String("PCM (AES3)") || s == QLatin1String("PCM (BWF)");
    };
    if (!a.isEmpty()) {
        // A bare PCM compression is replaced by an AES3 or BWF variant named by the sound labels,
        // else by the partition containers; any other compression name stands as it is.
        if (a == QLatin1String("PCM") && refined(b))
            return b;
        if (a == QLatin1String("PCM") && refined(c))
            return c;
        return a;
    }
    // With no compression name, the sound labels win over the partition containers.
    return b.isEmpty() ? c : b;
}

bool CMxfProperties::ReadPictureEssence(uint64_t length) {
    // Cleared before any check, so the flag is off even when the element is empty or its coding is
    // not one that gets parsed.
    m_picturePending = false;
    if (length == 0)
        return false;
    const QString name = GetVideoFormatName();
    // Only MPEG-1/2 and VC-3 picture essence has its header parsed; other codings leave the fields
    // to the metadata.
    if (name.startsWith(QLatin1String("MPEG-1")) || name.startsWith(QLatin1String("MPEG-2")))
        return ReadMpegVideoHeader(length);
    if (name == QLatin1String("DNxHD") || name == QLatin1String("VC-3"))
        return ReadVc3Header(length);
    return false;
}

bool CMxfProperties::ReadSoundEssence(uint64_t length) {
    m_soundPending = false;
    if (length == 0)
        return false;
    const QString name = GetAudioFormatName();
    if (IsMpegVideoOrAudio(name) || name == QLatin1String("MPEG Audio"))
        return ReadMpegAudioHeader();
    return false;
}

bool CMxfProperties::ReadMpegVideoHeader(uint64_t length) {
    const uint64_t end = static_cast<uint64_t>(m_file.Position()) + length;
    uint32_t code = 0;
    // Eleven bytes cover the four-byte code, three size bytes, one rate byte and three bit-rate
    // bytes. The first four must equal the expected start code, or nothing is set.
    if (length < 11 || !m_file.ReadDWordBE(code) || code != 0x000001B3)
        return false;
    // Provisional; the scan below upgrades it to MPEG-2 Video only if it finds the extension.
    m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-1 Video");
    uint32_t size = 0;
    uint8_t rate = 0;
    uint32_t bitRate = 0;
    if (!m_file.Read24BE(size))
        return false;
    // Of the 24 bits, the upper 12 are the width and the lower 12 the height; for example,
    // 0x2D0240 gives 720 x 576.
    m_codedWidth = size >> 12;
    m_codedHeight = size & 0xFFF;
    if (!m_file.ReadByte(rate))
        return false;
    m_pMedia->m_nFPS = kMpegFrameRates[rate & 0x0F];
    if (!m_file.Read24BE(bitRate))
        return false;
    // The top 18 of the 24 bits count 400 bit/s units. All ones is skipped, and a rate already set
    // is kept. For example, 15000 gives (6,000,000 + 500) / 1000 = 6000 kbit/s.
    const uint32_t value = bitRate >> 6;
    if (value != 0x3FFFF && m_pMedia->m_nVideoRate == 0)
        m_pMedia->m_nVideoRate = ToInt32((uint64_t{value} * 400 + 500) / 1000);
    // The sequence extension that marks MPEG-2 follows the next start code prefix.
    uint32_t window = 0xFFFFFFFF;
    // The scan stops at the byte limit or at the element end; reaching either leaves MPEG-1 Video
    // and still returns true.
    for (uint32_t scanned = 0; scanned < kMaxExtensionScan && static_cast<uint64_t>(m_file.Position()) < end;
         ++scanned) {
        uint8_t byte = 0;
        if (!m_file.ReadByte(byte))
            return false;
        ReportReadProgress();
        window = (window << 8) | byte;
        // Only the first 00 00 01 prefix is examined: whatever follows it, the scan ends here with
        // success.
        if ((window & 0xFFFFFF) == 0x000001) {
            uint8_t id = 0;
            uint8_t next = 0;
            // The extension id must come next, and the high nibble of the byte after it must be 1.
            if (m_file.ReadByte(id) && id == 0xB5 && m_file.ReadByte(next) && (next & 0xF0) == 0x10)
                m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-2 Video");
            return true;
        }
    }
    return true;
}

bool CMxfProperties::ReadVc3Header(uint64_t length) {
    uint8_t header[kVc3HeaderBytes];
    if (length < kVc3HeaderBytes || !ReadBytes(header, kVc3HeaderBytes))
        return false;
    if (header[0] != 0x00 || header[1] != 0x00 || header[2] != 0x02 || header[3] != 0x80 || header[4] != 0x01)
        return false;
    m_codedHeight = Be16(header + 24);
    m_codedWidth = Be16(header + 26);
    // Byte 33 gives 8 or 10 bits per pixel, and other values leave the depth alone. A compression
    // id found in the table below overrides the depth and sets the video rate to megabits x 1000.
    if (header[33] == 0x38)
        m_pMedia->m_nBPP = 8;
    else if (header[33] == 0x58)
        m_pMedia->m_nBPP = 10;
    const uint32_t id = Be32(header + 40);
    for (const MxfVc3Compression& c : MxfVc3Compressions) {
        if (c.id == id) {
            m_pMedia->m_nBPP = c.bitDepth;
            m_pMedia->m_nVideoRate = ToInt32(uint64_t{c.megabits} * 1000);
            break;
        }
    }
    return true;
}

bool CMxfProperties::ReadMpegAudioHeader() {
    uint16_t w = 0;
    // The top 12 bits of the first two bytes must all be set, else nothing is written.
    if (!m_file.ReadWordBE(w) || (w & 0xFFF0) != 0xFFF0)
        return false;
    // Bit 3 picks MPEG-1 over MPEG-2. Bits 1-2 give the layer suffix: 1 is Layer-3, 2 is Layer-2,
    // 3 is Layer-1, and 0 adds none.
    const bool mpeg1 = (w & 0x08) != 0;
    const int layerBits = (w >> 1) & 3;
    QString format = mpeg1 ? QStringLiteral("MPEG-1") : QStringLiteral("MPEG-2");
    static const char* const kLayers[4] = {"", " Layer-3", " Layer-2", " Layer-1"};
    format += QLatin1String(kLayers[layerBits]);
    m_pMedia->m_strAudioFormat = format;
    uint8_t b = 0;
    if (!m_file.ReadByte(b))
        return false;
    // Turns the two bits into a layer number (bits 1 give 3, bits 3 give 1, 0 stays 0). The top
    // nibble of the next byte is the bit-rate index.
    const int layer = layerBits == 0 ? 0 : 4 - layerBits;
    m_pMedia->m_nAudioRate = ToInt32(MpegAudioBitRate(mpeg1 ? 0 : 1, layer, b >> 4));
    static const int32_t kRates[2][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}};
    // Bits 2-3 index the sample-rate row for MPEG-1 or MPEG-2, stored in 10 Hz units (48000
    // becomes 4800); index 3 gives 0.
    m_pMedia->m_nFrequency = kRates[mpeg1 ? 0 : 1][(b >> 2) & 3] / 10;
    uint8_t c = 0;
    if (!m_file.ReadByte(c))
        return false;
    // Both top bits set means one channel; every other mode counts as two.
    m_pMedia->m_nChannels = (c & 0xC0) == 0xC0 ? 1 : 2;
    return true;
}

void CMxfProperties::ComposeResults() {
    CMultimediaInfo& media = *m_pMedia;
    // Without a recorded essence end, the span runs to the file size, and a negative size is taken
    // as zero.
    if (m_essenceEnd == 0)
        m_essenceEnd = static_cast<uint64_t>(std::max<int64_t>(m_file.Size(), 0));
    // Descriptor counts come from the header partition when it had any, otherwise the footer,
    // otherwise the body. Picture and sound counts are always taken as a pair from the same
    // partition.
    if (m_pictureDescriptors == 0 && m_soundDescriptors == 0) {
        if (m_footerPictureDescriptors != 0 || m_footerSoundDescriptors != 0) {
            m_pictureDescriptors = m_footerPictureDescriptors;
            m_soundDescriptors = m_footerSoundDescriptors;
        } else {
            m_pictureDescriptors = m_bodyPictureDescriptors;
            m_soundDescriptors = m_bodySoundDescriptors;
        }
    }
    // Sound is described but the essence peek gave no format: the coding tables are asked, and PCM
    // is assumed when they name nothing.
    if (m_soundDescriptors > 0 && media.m_strAudioFormat.isEmpty()) {
        media.m_strAudioFormat = GetAudioFormatName();
        if (media.m_strAudioFormat.isEmpty())
            media.m_strAudioFormat = QStringLiteral("PCM");
    }
    SetVideoFormat();
    if (m_pictureDescriptors > 0) {
        // Frame layouts 1 and 4 double the display and stored heights, while coded sizes are taken
        // as they are. For example, stored 720 x 288 with layout 1 gives 720 x 576.
        const bool doubled = m_frameLayout == 1 || m_frameLayout == 4;
        const auto height = [&](uint32_t h) { return ToInt32(doubled ? uint64_t{h} * 2 : uint64_t{h}); };
        // Display size wins over coded, and coded over stored; each pair counts only when both
        // sides are nonzero.
        if (m_displayWidth != 0 && m_displayHeight != 0) {
            media.m_nWidth = ToInt32(m_displayWidth);
            media.m_nHeight = height(m_displayHeight);
        } else if (m_codedWidth != 0 && m_codedHeight != 0) {
            media.m_nWidth = ToInt32(m_codedWidth);
            media.m_nHeight = ToInt32(m_codedHeight);
        } else if (m_storedWidth != 0 && m_storedHeight != 0) {
            media.m_nWidth = ToInt32(m_storedWidth);
            media.m_nHeight = height(m_storedHeight);
        }
    }
    // The length comes from the first track of the chosen package whose sequence is timecode, else
    // sound, else picture. Each call does nothing once a length is set.
    const size_t package = FindMaterialPackage();
    TakeTrackDuration(package, 1);
    TakeTrackDuration(package, 3);
    TakeTrackDuration(package, 2);
    const bool essenceSpan = m_essenceStart != 0 && m_essenceEnd != 0 && m_essenceEnd > m_essenceStart;
    const uint64_t essenceBytes = essenceSpan ? m_essenceEnd - m_essenceStart : 0;
    // If there is still no length, milliseconds are derived from the essence bytes over the video
    // rate.
    if (media.m_nLength == 0 && media.m_nVideoRate > 0 && m_essenceEnd > m_essenceStart)
        media.m_nLength = static_cast<int64_t>(std::min<uint64_t>(
            BitsPer(m_essenceEnd - m_essenceStart, static_cast<uint64_t>(media.m_nVideoRate)),
            std::numeric_limits<int64_t>::max()));
    SetMpegBitDepth();
    // The audio rate is settled before the video-rate fallback below, so that fallback can
    // subtract it.
    SetAudioBitRate();
    // Video rate from the essence span: the total kbit/s minus every sound track's rate, split per
    // picture track. If sound is described but has no known rate, it stays zero. For example,
    // 10000 total, 2 sound tracks at 1536 and 1 picture track gives 6928.
    if (m_pictureDescriptors > 0 && essenceSpan && media.m_nVideoRate == 0 && media.m_nLength > 0) {
        const uint64_t total = KbitOver(essenceBytes, static_cast<uint64_t>(media.m_nLength));
        const uint64_t audio = uint64_t{static_cast<uint32_t>(m_soundDescriptors)} *
                               static_cast<uint64_t>(std::max(media.m_nAudioRate, 0));
        if (m_soundDescriptors > 0) {
            if (media.m_nAudioRate > 0 && total > audio)
                media.m_nVideoRate = ToInt32((total - audio) / static_cast<uint32_t>(m_pictureDescriptors));
        } else {
            media.m_nVideoRate = ToInt32(total / static_cast<uint32_t>(m_pictureDescriptors));
        }
    }
    // Frames = ms x fps x 100 / 100000, rounded by the added 50000 and computed in 128 bits. For
    // example, 10000 ms at 2500 gives (25,000,000 + 50,000) / 100000 = 250.
    const unsigned __int128 frames =
        static_cast<unsigned __int128>(static_cast<uint64_t>(std::max<int64_t>(media.m_nLength, 0))) *
            static_cast<uint64_t>(std::max(media.m_nFPS, 0)) +
        50000;
    media.m_nFrames = ToInt32(static_cast<uint64_t>(
        std::min<unsigned __int128>(frames / 100000, std::numeric_limits<uint64_t>::max())));
}

void CMxfProperties::SetVideoFormat() {
    if (m_pictureDescriptors <= 0)
        return;
    QString& format = m_pMedia->m_strVideoFormat;
    if (format.isEmpty())
        format = GetVideoFormatName();
    else if (format == QLatin1String("MPEG-2 Video") &&
             GetVideoFormatName() == QLatin1String("MPEG-2 Video IMX"))
        format = QStringLiteral("MPEG-2 Video IMX");
}

size_t CMxfProperties::FindMaterialPackage() {
    // The package matching the primary-package reference wins, else the first one. With no
    // packages, one listing up to kMaxListSize tracks is built, so index 0 is always valid for
    // TakeTrackDuration.
    for (size_t i = 0; i < m_packages.size(); ++i) {
        if (m_packages[i].instance == m_primaryPackage)
            return i;
    }
    if (!m_packages.empty())
        return 0;
    MaterialPackage all;
    for (const Track& track : m_tracks) {
        if (all.tracks.size() >= kMaxListSize)
            break;
        all.tracks.push_back(track.instance);
    }
    m_packages.push_back(std::move(all));
    return 0;
}

void CMxfProperties::TakeTrackDuration(size_t package, int32_t dataKind) {
    // FindTrack and FindSequence may append: hold indices, never references, across them.
    for (size_t i = 0; i < m_packages[package].tracks.size() && m_pMedia->m_nLength == 0; ++i) {
        const size_t track = FindTrack(m_packages[package].tracks[i]);
        const size_t sequence = FindSequence(m_tracks[track].sequence);
        const int64_t d = m_sequences[sequence].duration;
        const uint64_t r = m_tracks[track].editRate;
        // Skips sequences of another kind, zero or -1 durations, and zero edit rates.
        if (m_sequences[sequence].dataKind != dataKind || d == 0 || d == -1 || r == 0)
            continue;
        // The low 32 bits of the duration, multiplied in 64 bits.
        const uint64_t units = static_cast<uint32_t>(static_cast<uint64_t>(d));
        // The edit rate is frames per second x 100, so units x 100000 / rate is rounded
        // milliseconds. For example, 250 units at 2500 give (25,000,000 + 1250) / 2500 = 10000 ms.
        m_pMedia->m_nLength = static_cast<int64_t>((units * 100000 + r / 2) / r);
    }
}

void CMxfProperties::SetMpegBitDepth() {
    // MPEG-1/2 video with no depth from the essence counts as 8 bits.
    if (m_pMedia->m_nBPP == 0 && IsMpegVideoOrAudio(m_pMedia->m_strVideoFormat))
        m_pMedia->m_nBPP = 8;
}

void CMxfProperties::SetAudioBitRate() {
    CMultimediaInfo& media = *m_pMedia;
    if (m_soundDescriptors <= 0)
        return;
    // PCM with known channels, bits and frequency gets its rate computed, replacing any earlier
    // value.
    if (media.m_nChannels != 0 && media.m_nBPC != 0 && media.m_nFrequency > 0 &&
        media.m_strAudioFormat.startsWith(QLatin1String("PCM")))
        media.m_nAudioRate = ToInt32(PcmRate(media));
    if (m_essenceStart == 0 || m_essenceEnd == 0 || m_essenceEnd <= m_essenceStart ||
        media.m_nAudioRate != 0 || media.m_nLength <= 0)
        return;
    const uint64_t total = KbitOver(m_essenceEnd - m_essenceStart, static_cast<uint64_t>(media.m_nLength));
    if (m_pictureDescriptors > 0) {
        const uint64_t video = uint64_t{static_cast<uint32_t>(m_pictureDescriptors)} *
                               static_cast<uint64_t>(std::max(media.m_nVideoRate, 0));
        // The video rate times the picture tracks is subtracted from the total, and the rest is
        // split per sound track, capped at PCM's computed rate. With no video rate, nothing is
        // derived.
        if (media.m_nVideoRate > 0 && total > video)
            media.m_nAudioRate = ToInt32(
                std::min((total - video) / static_cast<uint32_t>(m_soundDescriptors), PcmRate(media)));
    } else {
        // Sound only: the whole span's rate is split per sound track.
        media.m_nAudioRate = ToInt32(total / static_cast<uint32_t>(m_soundDescriptors));
    }
}
