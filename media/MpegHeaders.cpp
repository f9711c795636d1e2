// The video and audio headers that the MPEG stream reader meets at the start of a payload.
#include "media/AacAudioConfig.h"
#include "media/CodecNames.h"
#include "media/MpegAudioHeader.h"
#include "media/MpegReader.h"
#include "model/MultimediaInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>

namespace {

constexpr uint32_t kSequenceExtension = 0x000001B5;
constexpr uint32_t kUserData = 0x000001B2;
constexpr uint32_t kGopStart = 0x000001B8;

// Frames per second times 100 by frame_rate_code.
constexpr int32_t kFrameRates[16] = {0, 2398, 2400, 2500, 2997, 3000, 5000, 5994, 6000, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kMpegAudioRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};
// Nominal kbit/s of an AC-3 frame size code, two codes per rate.
constexpr int32_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint8_t kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint8_t kDtsChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
constexpr int32_t kDtsFrequencies[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                         44100, 0,    0,     12000, 24000, 48000, 0,     0};
constexpr int32_t kDtsRates[25] = {32,  56,  64,  96,  112,  128,  192,  224,  256,  320,  384,  448, 512,
                                   576, 640, 768, 960, 1024, 1152, 1280, 1344, 1408, 1411, 1472, 1536};
constexpr uint8_t kDtsBits[6] = {16, 16, 20, 20, 24, 24};

} // namespace

bool CMpegReader::ParseSequence() {
    if (!NextStartCode() || !ParseSequenceHeader())
        return false;
    uint64_t code = 0;
    if (!Peek(32, code))
        return false;
    if (code != kSequenceExtension) {
        if (code == kUserData && !SkipUserData())
            return false;
        return ParseGroupOfPictures();
    }
    if (!ParseSequenceExtension() || !SkipExtensionsAndUserData())
        return false;
    if (Peek(32, code) && code == kGopStart) {
        if (!ParseGopHeader())
            return false;
        while (Peek(32, code) && code == kUserData) {
            if (!SkipUserData())
                return false;
        }
    }
    return ParsePictureHeader();
}

bool CMpegReader::ParseSequenceHeader() {
    uint64_t width = 0, height = 0, frameRate = 0, bitRate = 0, flag = 0;
    if (!SkipBits(32) || !ReadBits(12, width) || !ReadBits(12, height))
        return false;
    // A sequence extension, which every MPEG-2 sequence header has after it, makes it MPEG-2 Video.
    if (m_pMedia->m_strVideoFormat.isEmpty())
        m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-1 Video");
    m_pMedia->m_nWidth = static_cast<int32_t>(width);
    m_pMedia->m_nHeight = static_cast<int32_t>(height);
    if (!SkipBits(4) || !ReadBits(4, frameRate))
        return false;
    m_pMedia->m_nFPS = kFrameRates[frameRate & 15];
    if (!ReadBits(18, bitRate))
        return false;
    if (bitRate != 0x3FFFF)
        m_pMedia->m_nVideoRate = static_cast<int32_t>(bitRate * 400 / 1000);
    m_pMedia->m_nBPP = 8;
    // Marker, VBV buffer size, constrained parameters; then the optional quantiser matrices.
    if (!SkipBits(12) || !ReadBits(1, flag) || (flag && !SkipBits(512)) || !ReadBits(1, flag) ||
        (flag && !SkipBits(512)))
        return false;
    if (!NextStartCode())
        return false;
    m_videoHeaderFound = 1;
    return true;
}

bool CMpegReader::ParseSequenceExtension() {
    uint64_t identifier = 0;
    if (!SkipBits(32) || !ReadBits(4, identifier))
        return false;
    if (identifier == 1)
        m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-2 Video");
    // Profile and level, progressive, chroma format, size and bit-rate extensions, marker, VBV buffer
    // extension, low delay, frame-rate extension.
    return SkipBits(44) && NextStartCode();
}

bool CMpegReader::SkipExtensionsAndUserData() {
    uint64_t code = 0;
    while (Peek(32, code)) {
        if (code == kSequenceExtension) {
            if (!SkipBits(32) || !NextStartCode())
                return false;
        } else if (code == kUserData) {
            if (!SkipUserData())
                return false;
        } else {
            return true;
        }
    }
    return false;
}

bool CMpegReader::SkipUserData() {
    return SkipBits(32) && NextStartCode();
}

bool CMpegReader::ParseGroupOfPictures() {
    if (!ParseGopHeader())
        return false;
    uint64_t code = 0;
    if (Peek(32, code) && code == kSequenceExtension && !(SkipBits(32) && NextStartCode()))
        return false;
    if (Peek(32, code) && code == kUserData && !SkipUserData())
        return false;
    return ParsePictureHeader();
}

bool CMpegReader::ParseGopHeader() {
    return SkipBits(32) && ReadTimeCode() && SkipBits(2) && NextStartCode();
}

bool CMpegReader::ReadTimeCode() {
    uint64_t hours = 0, minutes = 0, seconds = 0, pictures = 0;
    if (!SkipBits(1) || !ReadBits(5, hours) || !ReadBits(6, minutes) || !SkipBits(1) ||
        !ReadBits(6, seconds) || !ReadBits(6, pictures))
        return false;
    const uint64_t daySeconds = hours * 3600 + minutes * 60 + seconds;
    if (!m_firstGopSeen) {
        m_firstGopSeconds = daySeconds;
        m_firstGopSeen = 1;
    } else {
        m_lastGopSeconds = daySeconds;
        m_lastGopPictures = static_cast<uint8_t>(pictures);
        m_lastGopSeen = 1;
    }
    return true;
}

bool CMpegReader::ParsePictureHeader() {
    uint64_t temporalReference = 0, codingType = 0, bit = 0;
    if (!SkipBits(32) || !ReadBits(10, temporalReference) || !ReadBits(3, codingType) || !SkipBits(16))
        return false;
    if (m_lastGopSeen)
        m_picturesAfterLastGop = static_cast<uint16_t>(temporalReference);
    if ((codingType == 2 || codingType == 3) && !SkipBits(4))
        return false;
    if (codingType == 3 && !SkipBits(4))
        return false;
    while (Peek(1, bit) && bit == 1) {
        if (!SkipBits(9))
            return false;
    }
    return NextStartCode();
}

namespace {

// The fields of an MPEG audio frame header that stay the same from frame to frame of one stream: sync word,
// ID, layer and sampling frequency.
constexpr uint32_t kSameStreamMask = 0xFFFE0C00;

// Four bytes that begin with the sync bits but hold a reserved layer, bit-rate index or sampling frequency
// are audio data, not a header.
bool LooksLikeMpegAudioHeader(uint64_t header) {
    return (header >> 20) == 0xFFF && ((header >> 17) & 3) != 0 && ((header >> 12) & 15) != 15 &&
           ((header >> 10) & 3) != 3;
}

} // namespace

bool CMpegReader::ParseMpegAudio(uint64_t payloadEnd) {
    uint64_t header = 0;
    if (!Peek(32, header) || !LooksLikeMpegAudioHeader(header))
        return true;
    // A payload may start inside a frame with bytes that look like a header: only a header that the
    // next one confirms is taken.
    if (NextMpegAudioFrameConfirms(static_cast<uint32_t>(header), payloadEnd))
        ApplyMpegAudioHeader(static_cast<uint32_t>(header));
    return true;
}

bool CMpegReader::NextMpegAudioFrameConfirms(uint32_t header, uint64_t payloadEnd) {
    const int id = (header >> 19) & 1;
    const int layer = 4 - static_cast<int>((header >> 17) & 3);
    const int versionClass = id ? 0 : 1;
    const uint32_t sampling = (header >> 10) & 3;
    const uint32_t length =
        MpegAudioFrameLength(versionClass, layer, MpegAudioBitRate(versionClass, layer, (header >> 12) & 15),
                             kMpegAudioRates[versionClass][sampling], (header >> 9) & 1);
    const uint64_t here = BytePosition();
    if (length == 0) {
        // Free format: the frame length is not written; the next header of the stream must be free
        // format too.
        if (!MoveTo(here + 1))
            return false;
        uint64_t next = 0;
        while (BytePosition() + 4 <= payloadEnd && Peek(32, next)) {
            if (LooksLikeMpegAudioHeader(next) && (next & kSameStreamMask) == (header & kSameStreamMask))
                return ((next >> 12) & 15) == 0;
            if (!SkipBits(8) || !KeepScanning(1))
                return false;
        }
        return true;
    }
    // A frame that reaches the end of the payload, or runs on into packets not read here, has nothing
    // after it to compare.
    const uint64_t next = here + length;
    if (next >= payloadEnd)
        return true;
    // The bytes of the next header that the payload holds.
    const int bytes = static_cast<int>(std::min<uint64_t>(payloadEnd - next, 4));
    uint64_t following = 0;
    if (!MoveTo(next) || !Peek(8 * bytes, following))
        return false;
    const int unseen = 8 * (4 - bytes);
    if ((following ^ (header >> unseen)) & (kSameStreamMask >> unseen))
        return false;
    return bytes < 3 || ((following >> (8 * (bytes - 3) + 4)) & 15) != 15;
}

void CMpegReader::ApplyMpegAudioHeader(uint32_t header) {
    const uint32_t id = (header >> 19) & 1;
    const uint32_t layerBits = (header >> 17) & 3;
    const uint32_t bitRateIndex = (header >> 12) & 15;
    const uint32_t sampling = (header >> 10) & 3;
    const uint32_t mode = (header >> 6) & 3;
    m_pMedia->m_strAudioFormat = id ? QStringLiteral("MPEG-1") : QStringLiteral("MPEG-2");
    if (layerBits != 0)
        m_pMedia->m_strAudioFormat += QStringLiteral(" Layer %1").arg(4 - layerBits);
    m_pMedia->m_nAudioRate =
        layerBits == 0 ? 0
                       : static_cast<int32_t>(MpegAudioBitRate(id ? 0 : 1, 4 - static_cast<int>(layerBits),
                                                               static_cast<int>(bitRateIndex)));
    m_pMedia->m_nFrequency =
        sampling < 3 ? static_cast<int32_t>(kMpegAudioRates[id ? 0 : 1][sampling] / 10) : 0;
    m_pMedia->m_nChannels = mode == 3 ? 1 : 2;
    m_audioHeaderFound = 1;
}

bool CMpegReader::ParseAdtsHeader(uint64_t payloadEnd) {
    // Sync word, ID, layer, protection absent, profile, sampling frequency index, private bit, channel
    // configuration, four flags, frame length.
    uint64_t header = 0;
    if (!Peek(56, header))
        return true;
    const uint32_t frequencyIndex = (header >> 34) & 15;
    const uint32_t channels = (header >> 30) & 7;
    const uint64_t frameLength = (header >> 13) & 0x1FFF;
    if (frequencyIndex >= 13 || frameLength < 7)
        return true;
    // A payload may start inside a frame: the next frame must follow one frame length on.
    const uint64_t next = BytePosition() + frameLength;
    uint64_t following = 0;
    if (next + 2 <= payloadEnd && !(MoveTo(next) && Peek(16, following) && (following & 0xFFF6) == 0xFFF0))
        return true;
    m_pMedia->m_strAudioFormat = QStringLiteral("AAC");
    m_pMedia->m_nFrequency = static_cast<int32_t>(AacSamplingFrequency(frequencyIndex)) / 10;
    // Configuration 0 leaves the channels to the stream's program configuration element; 7 is 7.1.
    if (channels != 0)
        m_pMedia->m_nChannels = static_cast<uint8_t>(channels == 7 ? 8 : channels);
    m_audioHeaderFound = 1;
    return true;
}

bool CMpegReader::ParseAc3Header() {
    m_pMedia->m_strAudioFormat = GetFourCCName(FourCC("AC-3"));
    uint64_t sync = 0, fscod = 0, frameSize = 0, acmod = 0;
    if (!SkipBits(24) || !ReadBits(16, sync) || sync != 0x0B77)
        return false;
    if (!SkipBits(16) || !ReadBits(2, fscod))
        return false;
    static constexpr int32_t kFrequencies[3] = {4800, 4410, 3200};
    if (fscod < 3)
        m_pMedia->m_nFrequency = kFrequencies[fscod];
    m_pMedia->m_nBPC = 16;
    if (!ReadBits(6, frameSize))
        return false;
    if (frameSize < 38)
        m_pMedia->m_nAudioRate = kAc3Rates[frameSize / 2];
    if (!SkipBits(8) || !ReadBits(3, acmod))
        return false;
    m_pMedia->m_nChannels = kAc3Channels[acmod];
    return true;
}

bool CMpegReader::ParseDtsHeader() {
    m_pMedia->m_strAudioFormat = QStringLiteral("DTS");
    uint64_t cpf = 0, amode = 0, sfreq = 0, rate = 0, pcmr = 0;
    // Substream header and sync word: a packet that does not start with a frame holds no header.
    uint64_t sync = 0;
    if (!SkipBits(24) || !ReadBits(32, sync) || sync != 0x7FFE8001)
        return false;
    // FTYPE, SHORT, CPF, NBLKS, FSIZE.
    if (!SkipBits(6) || !ReadBits(1, cpf) || !SkipBits(21) || !ReadBits(6, amode))
        return false;
    if (amode < 16)
        m_pMedia->m_nChannels = kDtsChannels[amode];
    if (!ReadBits(4, sfreq))
        return false;
    m_pMedia->m_nFrequency = kDtsFrequencies[sfreq] / 10;
    if (!ReadBits(5, rate))
        return false;
    if (rate < 25)
        m_pMedia->m_nAudioRate = kDtsRates[rate];
    // MIX, DYNF, TIMEF, AUXF, HDCD, EXT_AUDIO_ID, EXT_AUDIO, ASPF, LFF, HFLAG; the header CRC; FILTS, VERNUM,
    // CHIST.
    if (!SkipBits(13) || (cpf && !SkipBits(16)) || !SkipBits(7) || !ReadBits(3, pcmr))
        return false;
    if (pcmr < 6)
        m_pMedia->m_nBPC = kDtsBits[pcmr];
    return SkipBits(6);
}

bool CMpegReader::ParseLpcmHeader() {
    m_pMedia->m_strAudioFormat = QStringLiteral("DVD Audio (LPCM)");
    uint64_t quantisation = 0, frequency = 0, channels = 0;
    if (!SkipBits(24) || !SkipBits(8) || !ReadBits(2, quantisation))
        return false;
    static constexpr uint8_t kBits[3] = {16, 20, 24};
    if (quantisation < 3)
        m_pMedia->m_nBPC = kBits[quantisation];
    if (!ReadBits(2, frequency))
        return false;
    if (frequency == 0)
        m_pMedia->m_nFrequency = 4800;
    else if (frequency == 1)
        m_pMedia->m_nFrequency = 9600;
    if (!SkipBits(1) || !ReadBits(3, channels))
        return false;
    m_pMedia->m_nChannels = static_cast<uint8_t>(channels + 1);
    m_pMedia->m_nAudioRate = m_pMedia->m_nChannels * m_pMedia->m_nBPC * m_pMedia->m_nFrequency / 100;
    return SkipBits(8);
}
