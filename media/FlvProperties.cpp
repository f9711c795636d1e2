#include "media/FlvProperties.h"

#include "media/AacAudioConfig.h"
#include "media/BitRate.h"
#include "media/MpegAudioHeader.h"
#include "media/MpegAudioNames.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/Utilities.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// Nesting of AMF objects and arrays deeper than this is not followed.
constexpr int kMaxAmfDepth = 32;
constexpr uint32_t kMaxAmfString = 0xFFFFF;
// The tag walk reads at least this many tags and at most kMaxTags.
constexpr int kMinTags = 5;
constexpr int kMaxTags = 100;
// An AudioSpecificConfig with its extensions takes a few bytes; more are not read.
constexpr uint32_t kMaxAacConfig = 64;

} // namespace

void ReadFlvProperties(const QString& path, const CAmPropertyRecords& records,
                       const CAmReadContext& context) {
    CFLVProperties reader(records, context);
    reader.ReadProperties(path);
}

bool CFLVProperties::ReadProperties(const QString& path) {
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    const bool result = ReadFlvTags();
    m_file.Close();
    return result;
}

QString CFLVProperties::FlvAudioFormatName(int32_t soundFormat) {
    static const char* const kNames[16] = {"Linear PCM, platform endian",
                                           "ADPCM",
                                           "MPEG-1 Layer 3",
                                           "Linear PCM, little endian",
                                           "Nellymoser 16 kHz mono",
                                           "Nellymoser 8 kHz mono",
                                           "Nellymoser",
                                           "G.711 A-law logarithmic PCM",
                                           "G.711 mu-law logarithmic PCM",
                                           "reserved",
                                           "AAC",
                                           "Speex",
                                           "unknown",
                                           "unknown",
                                           "MP3 8 kHz",
                                           "Device-specific sound"};
    if (soundFormat < 0 || soundFormat > 15)
        return QStringLiteral("unknown");
    return QString::fromLatin1(kNames[soundFormat]);
}

QString CFLVProperties::FlvVideoCodecName(int32_t codecId) {
    switch (codecId) {
    case 2:
        return QStringLiteral("Sorenson H.263");
    case 3:
        return QStringLiteral("Screen video");
    case 4:
        return QStringLiteral("On2 VP6");
    case 5:
        return QStringLiteral("On2 VP6 with alpha channel");
    case 6:
        return QStringLiteral("Screen video version 2");
    case 7:
        return QStringLiteral("AVC");
    default:
        return QStringLiteral("unknown");
    }
}

FileTime CFLVProperties::ParseFlvDateText(const QString& text) {
    const qsizetype n = text.size();
    if (n > 9) {
        const bool ctimeForm = (n == 24 || (n == 25 && text.at(24) == u'\n')) && text.at(21).isDigit() &&
                               text.at(23).isDigit() && text.at(19) == u' ';
        if (ctimeForm) {
            static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            if (text.at(7) != u' ')
                return 0;
            const QString month = text.mid(4, 3);
            for (int m = 0; m < 12; ++m) {
                if (month == QLatin1String(kMonths[m])) {
                    const QString iso = text.mid(20, 4) + u'-' +
                                        QStringLiteral("%1").arg(m + 1, 2, 10, QChar(u'0')) + u'-' +
                                        text.mid(8, 2) + u' ' + text.mid(11, 2) + u':' + text.mid(14, 2) +
                                        u':' + text.mid(17, 2);
                    return ParseIsoDateTime(iso);
                }
            }
            return 0;
        }
        if (n == 20 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' &&
            text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'Z')
            return ParseIsoDateTime(text);
        return 0;
    }
    const int32_t year = IntegerAtStart(text);
    if (year == 0)
        return 0;
    // A bare number is a year with month and day 0, which is no date.
    return LocalTimeToUtc(static_cast<uint16_t>(year), 0, 0, 0, 0, 0, 0);
}

std::optional<int64_t> CFLVProperties::AmfDateSeconds(double milliseconds, uint16_t zone) {
    const int64_t seconds = SaturateToInt64(milliseconds / 1000);
    const int64_t offset = static_cast<int16_t>(static_cast<uint16_t>(zone * 60));
    if (std::llabs(offset) >= seconds)
        return seconds;
    int64_t time = 0;
    if (__builtin_add_overflow(seconds, offset, &time))
        return std::nullopt;
    return time;
}

bool CFLVProperties::Take(uint8_t* buffer, uint32_t count) {
    const uint64_t position = static_cast<uint64_t>(m_file.Position());
    if (position > m_limit || count > m_limit - position)
        return false;
    uint32_t got = count;
    m_file.Read(buffer, got);
    return got == count;
}

bool CFLVProperties::TakeByte(uint8_t& value) {
    return Take(&value, 1);
}

bool CFLVProperties::TakeWord(uint16_t& value) {
    uint8_t b[2];
    if (!Take(b, 2))
        return false;
    value = Be16(b);
    return true;
}

bool CFLVProperties::Take24(uint32_t& value) {
    uint8_t b[3];
    if (!Take(b, 3))
        return false;
    value = Be24(b);
    return true;
}

bool CFLVProperties::TakeDWord(uint32_t& value) {
    uint8_t b[4];
    if (!Take(b, 4))
        return false;
    value = Be32(b);
    return true;
}

bool CFLVProperties::TakeQWord(uint64_t& value) {
    uint32_t high = 0;
    uint32_t low = 0;
    if (!TakeDWord(high) || !TakeDWord(low))
        return false;
    value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool CFLVProperties::ReadFlvHeader() {
    uint8_t signature[3];
    uint8_t version = 0;
    uint8_t flags = 0;
    uint32_t dataOffset = 0;
    if (!Take(signature, 3) || signature[0] != 'F' || signature[1] != 'L' || signature[2] != 'V')
        return false;
    if (!TakeByte(version) || !TakeByte(flags))
        return false;
    m_bHasAudio = (flags & 4) != 0;
    m_bHasVideo = (flags & 1) != 0;
    if (!TakeDWord(dataOffset))
        return false;
    if (dataOffset > 9 && !m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + (dataOffset - 9)))
        return false;
    m_dataStart = static_cast<uint64_t>(m_file.Position());
    return true;
}

bool CFLVProperties::ReadFlvTags() {
    CMultimediaInfo& media = *m_pMedia;
    if (!ReadFlvHeader())
        return false;
    for (int n = 0;;) {
        if (m_pContext->IsStopRequested())
            break;
        uint32_t previousTagSize = 0;
        if (!TakeDWord(previousTagSize))
            break;
        ReadFlvTag();
        ReportReadProgress();
        ++n;
        if (n < kMinTags)
            continue;
        if (n == kMaxTags)
            break;
        // Audio of no known frame size is timed by the spacing of its tags: two of them are wanted.
        const bool audioTimed = m_audioFrameSamples != 0 || m_audioTimes.size() >= 2;
        if ((!m_bHasAudio || (m_bAudioSeen && audioTimed)) && (!m_bHasVideo || m_bVideoSeen) &&
            media.m_nFPS != 0)
            break;
    }

    // The frame rate from the video tags read: frames between the first and the last over their time, as
    // the first frame may come late.
    if (media.m_nFPS == 0 && !m_videoTimes.empty() && m_videoTimes.back() > m_videoTimes.front()) {
        const uint64_t span = m_videoTimes.back() - m_videoTimes.front();
        media.m_nFPS =
            SaturateToInt32((static_cast<uint64_t>(m_videoTimes.size() - 1) * 100000 + span / 2) / span);
    }
    // As mediainfo: a video file's length ends with its last frame; audio alone keeps the metadata's.
    const bool fromLastFrames = (m_bVideoSeen || media.m_nLength == 0) && ComposeFromLastFrames();
    // Without a length in the metadata: the timestamp of the last tag, found through the size behind it.
    if (!fromLastFrames && media.m_nLength == 0) {
        uint32_t lastTagSize = 0;
        if (m_file.Seek(-4, CMorFile::kEnd) && TakeDWord(lastTagSize) &&
            m_file.Seek(-(static_cast<int64_t>(lastTagSize) + 4), CMorFile::kEnd)) {
            ReadFlvTag();
            media.m_nLength = m_nTagTime;
        }
    }
    // Frames at the frame rate over the length; half a frame that the length ends in is none.
    if (!fromLastFrames && m_bHasVideo && m_bVideoSeen && media.m_nLength != 0 && media.m_nFPS != 0)
        media.m_nFrames = SaturateToInt32((static_cast<uint64_t>(std::max<int64_t>(media.m_nLength, 0)) *
                                               static_cast<uint32_t>(media.m_nFPS) +
                                           49999) /
                                          100000);
    return true;
}

void CFLVProperties::FindLastTimes(bool wantAudio, bool& audioFound, uint32_t& audioTime, bool wantVideo,
                                   bool& videoFound, uint32_t& videoTime) {
    audioFound = false;
    videoFound = false;
    uint64_t end = static_cast<uint64_t>(m_file.Size());
    for (int n = 0; n < kMaxTags && ((wantAudio && !audioFound) || (wantVideo && !videoFound)); ++n) {
        uint32_t tagSize = 0;
        // Each tag is followed by its size, header included: the tag before starts that far back, at
        // m_dataStart + 4 (after the first tag size) or later.
        if (end < m_dataStart + 8 + 11 || !m_file.SeekNear(static_cast<int64_t>(end - 4)) ||
            !TakeDWord(tagSize) || tagSize < 11 || tagSize > end - 8 - m_dataStart)
            return;
        end -= 4 + static_cast<uint64_t>(tagSize);
        uint8_t header[8];
        if (!m_file.SeekNear(static_cast<int64_t>(end)) || !Take(header, sizeof header))
            return;
        const uint32_t time = (static_cast<uint32_t>(header[7]) << 24) | Be24(header + 4);
        if ((header[0] & 0x1F) == 8 && !audioFound) {
            audioFound = true;
            audioTime = time;
        } else if ((header[0] & 0x1F) == 9 && !videoFound) {
            videoFound = true;
            videoTime = time;
        }
    }
}

bool CFLVProperties::ComposeFromLastFrames() {
    CMultimediaInfo& media = *m_pMedia;
    const bool video = m_bHasVideo && m_bVideoSeen;
    const bool audio = m_bHasAudio && m_bAudioSeen;
    // An audio frame lasts its samples at the rate; where the format's frame is not known (PCM), as long
    // as the tags read lie apart.
    double audioFrameMs = 0;
    if (m_audioFrameSamples != 0 && media.m_nFrequency > 0)
        audioFrameMs = m_audioFrameSamples * 100.0 / media.m_nFrequency;
    else if (m_audioTimes.size() >= 2 && m_audioTimes.back() > m_audioTimes.front())
        audioFrameMs = static_cast<double>(m_audioTimes.back() - m_audioTimes.front()) /
                       static_cast<double>(m_audioTimes.size() - 1);
    if ((!video && !audio) || (video && media.m_nFPS <= 0) || (audio && audioFrameMs <= 0))
        return false;
    bool audioFound = false;
    uint32_t audioTime = 0;
    bool videoFound = false;
    uint32_t videoTime = 0;
    FindLastTimes(audio, audioFound, audioTime, video, videoFound, videoTime);
    if ((video && !videoFound) || (audio && !audioFound))
        return false;
    // A kind whose last tag is timed as its first has no span and gives no end: a stub of one tag of
    // each kind keeps the metadata's length.
    const bool videoSpan = video && videoTime > m_videoTimes.front();
    const bool audioSpan = audio && !m_audioTimes.empty() && audioTime > m_audioTimes.front();
    if (!videoSpan && !audioSpan)
        return false;
    double end = 0;
    if (videoSpan)
        end = videoTime + 100000.0 / media.m_nFPS;
    if (audioSpan)
        end = std::max(end, audioTime + audioFrameMs);
    media.m_nLength = SaturateToInt32(std::round(end));
    // Frames at the frame rate from the first video tag to the last, else over the length.
    if (videoSpan)
        media.m_nFrames = SaturateToInt32(
            std::round((static_cast<double>(videoTime) - m_videoTimes.front()) * media.m_nFPS / 100000) + 1);
    else if (video)
        media.m_nFrames = SaturateToInt32(std::round(end * media.m_nFPS / 100000));
    return true;
}

bool CFLVProperties::ReadFlvTag() {
    m_limit = UINT64_MAX;
    uint8_t type = 0;
    uint32_t dataSize = 0;
    uint32_t timestamp = 0;
    uint8_t extended = 0;
    uint32_t streamId = 0;
    if (!TakeByte(type) || !Take24(dataSize) || !Take24(timestamp) || !TakeByte(extended) ||
        !Take24(streamId))
        return false;
    m_nTagTime = (static_cast<uint32_t>(extended) << 24) | timestamp;
    const uint64_t start = static_cast<uint64_t>(m_file.Position());
    const uint64_t end = start + dataSize;
    // Every handler reads inside the tag's data.
    m_limit = end;
    switch (type & 0x1F) {
    case 8:
        ReadFlvAudioTag();
        m_audioTimes.push_back(m_nTagTime);
        break;
    case 9:
        ReadFlvVideoTag();
        m_videoTimes.push_back(m_nTagTime);
        break;
    case 18: {
        QString name;
        QString data;
        bool endFlag = false;
        ReadAmfValue(name, endFlag, 0);
        ReadAmfValue(data, endFlag, 0);
        break;
    }
    default:
        break;
    }
    m_limit = UINT64_MAX;
    return m_file.SkipTo(end);
}

bool CFLVProperties::ReadFlvAudioTag() {
    CMultimediaInfo& media = *m_pMedia;
    uint8_t s = 0;
    if (!TakeByte(s))
        return false;
    const int format = s >> 4;
    const int rate = (s >> 2) & 3;
    media.m_strAudioFormat = FlvAudioFormatName(format);
    // PCM and ADPCM data play at the tag header's rate, whatever the metadata says (8 kHz PCM is written
    // as 5.5 kHz); other formats' headers may be nominal and give way to a stated rate.
    const bool rateOfData = format == 0 || format == 1 || format == 3;
    if (media.m_nFrequency == 0 || rateOfData) {
        static const int32_t kRates[4] = {550, 1102, 2205, 4410};
        media.m_nFrequency = kRates[rate];
    }
    media.m_nBPC = ((s >> 1) & 1) ? 16 : 8;
    media.m_nChannels = (s & 1) ? 2 : 1;
    // The tag header's rate is nominal (44 kHz for any AAC stream, and for MP3 at 48 kHz): the first
    // frame header of MP3 audio and the decoder configuration of AAC audio give the stream's.
    if (format == 2) {
        uint8_t header[4];
        CMpegAudioHeader decoded;
        if (Take(header, 4) && DecodeMpegAudioHeader(header, decoded)) {
            // Named by the frame's version: MP3 below 32 kHz is MPEG-2 or MPEG-2.5.
            media.m_strAudioFormat =
                MpegAudioName(3 - decoded.versionBits) + u' ' + MpegAudioName(3 + decoded.layer);
            media.m_nAudioRate = static_cast<int32_t>(
                MpegAudioBitRate(decoded.versionClass, decoded.layer, decoded.bitRateIndex));
            media.m_nFrequency = static_cast<int32_t>(MpegAudioSamplingRate(decoded) / 10);
            // Layer I frames hold 384 samples, layer II 1152, layer III 1152 in MPEG-1 and 576 after.
            if (decoded.layer == 1)
                m_audioFrameSamples = 384;
            else if (decoded.layer == 2 || decoded.versionClass == 0)
                m_audioFrameSamples = 1152;
            else
                m_audioFrameSamples = 576;
        }
    } else if (format == 10) {
        uint8_t packetType = 0;
        if (!TakeByte(packetType))
            return false;
        if (packetType == 0)
            ReadAacSequenceHeader();
    }
    m_bAudioSeen = true;
    return true;
}

void CFLVProperties::ReadAacSequenceHeader() {
    // The AudioSpecificConfig fills the rest of the tag; its extensions follow within a few bytes.
    const uint64_t position = static_cast<uint64_t>(m_file.Position());
    if (position >= m_limit)
        return;
    uint8_t bytes[kMaxAacConfig];
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(m_limit - position, sizeof bytes));
    AacAudioConfig config;
    if (!Take(bytes, size) || !ParseAacAudioConfig(bytes, size, config) || config.sampleRate == 0 ||
        config.coreSampleRate == 0)
        return;
    m_pMedia->m_nFrequency = static_cast<int32_t>(config.sampleRate / 10);
    // A frame holds 1024 samples at the core rate: 2048 at the output rate of HE-AAC.
    m_audioFrameSamples = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{1024} * config.sampleRate / config.coreSampleRate, UINT32_MAX));
}

bool CFLVProperties::ReadFlvVideoTag() {
    CMultimediaInfo& media = *m_pMedia;
    m_bHasVideo = true;
    uint8_t v = 0;
    if (!TakeByte(v))
        return false;
    const int codec = v & 15;
    media.m_strVideoFormat = FlvVideoCodecName(codec);
    if (codec == 2) {
        uint64_t h = 0;
        if (TakeQWord(h)) {
            switch ((h >> 31) & 7) {
            case 0:
                media.m_nWidth = static_cast<int32_t>((h >> 23) & 255);
                media.m_nHeight = static_cast<int32_t>((h >> 15) & 255);
                break;
            case 1: {
                media.m_nWidth = static_cast<int32_t>((h >> 15) & 65535);
                uint8_t b = 0;
                if (TakeByte(b))
                    media.m_nHeight = static_cast<int32_t>(((h << 1) & 65534) | (b >> 7));
                break;
            }
            case 2:
                media.m_nWidth = 352, media.m_nHeight = 288;
                break;
            case 3:
                media.m_nWidth = 176, media.m_nHeight = 144;
                break;
            case 4:
                media.m_nWidth = 128, media.m_nHeight = 96;
                break;
            case 5:
                media.m_nWidth = 320, media.m_nHeight = 240;
                break;
            case 6:
                media.m_nWidth = 160, media.m_nHeight = 120;
                break;
            default:
                media.m_nWidth = 0, media.m_nHeight = 0;
                break;
            }
        }
    } else if (codec == 7) {
        uint8_t packetType = 0;
        uint32_t compositionTime = 0;
        if (!TakeByte(packetType) || !Take24(compositionTime))
            return false;
    }
    media.m_nBPP = 8;
    m_bVideoSeen = true;
    return true;
}

bool CFLVProperties::ReadAmfString(uint32_t length, QString& text) {
    text.clear();
    if (length < 1 || length > kMaxAmfString)
        return true;
    const uint64_t position = static_cast<uint64_t>(m_file.Position());
    if (position >= m_limit)
        return false;
    // A string that runs past the tag is cut at the tag's end.
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(length, m_limit - position));
    QByteArray bytes(static_cast<qsizetype>(take), '\0');
    if (!ReadBytes(bytes.data(), take))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

bool CFLVProperties::ReadAmfValue(QString& text, bool& end, int depth) {
    uint8_t marker = 0;
    if (!TakeByte(marker))
        return false;
    switch (marker) {
    case 0: {
        uint64_t bits = 0;
        if (!TakeQWord(bits))
            return false;
        text = FixedText(std::bit_cast<double>(bits));
        return true;
    }
    case 1: {
        uint8_t value = 0;
        if (!TakeByte(value))
            return false;
        text = value ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    case 2: {
        uint16_t length = 0;
        return TakeWord(length) && ReadAmfString(length, text);
    }
    case 3:
        return ReadAmfObject(depth + 1);
    case 7: {
        uint16_t reference = 0;
        if (!TakeWord(reference))
            return false;
        text = QString::number(reference);
        return true;
    }
    case 8: {
        uint32_t count = 0;
        return TakeDWord(count) && ReadAmfObject(depth + 1);
    }
    case 9:
        end = true;
        return true;
    case 10:
        return ReadAmfStrictArray(depth + 1);
    case 11: {
        uint64_t bits = 0;
        uint16_t zone = 0;
        if (!TakeQWord(bits) || !TakeWord(zone))
            return false;
        const std::optional<int64_t> time = AmfDateSeconds(std::bit_cast<double>(bits), zone);
        // Dates beyond what the calendar functions take give no text.
        if (time && *time > -62135596800LL && *time < 253402300800LL) {
            const time_t t = static_cast<time_t>(*time);
            struct tm local {};
            char buffer[32];
            if (localtime_r(&t, &local) && std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local))
                text = QString::fromLatin1(buffer);
        }
        return true;
    }
    case 12: {
        uint32_t length = 0;
        return TakeDWord(length) && ReadAmfString(length, text);
    }
    default:
        return true;
    }
}

bool CFLVProperties::ReadAmfObject(int depth) {
    if (depth > kMaxAmfDepth)
        return false;
    for (;;) {
        if (m_pContext->IsStopRequested())
            return false;
        const int64_t before = m_file.Position();
        QString name;
        uint16_t length = 0;
        if (!TakeWord(length) || !ReadAmfString(length, name))
            return false;
        QString value;
        bool end = false;
        const bool read = ReadAmfValue(value, end, depth);
        if (name.isEmpty() && value.isEmpty() && end)
            return true;
        ApplyMetaDataValue(name, value);
        if (!read || static_cast<uint64_t>(m_file.Position()) >= m_limit ||
            m_file.Position() >= m_file.Size() || m_file.Position() == before)
            return true;
    }
}

bool CFLVProperties::ReadAmfStrictArray(int depth) {
    if (depth > kMaxAmfDepth)
        return false;
    uint32_t count = 0;
    if (!TakeDWord(count))
        return false;
    // Each element takes at least its marker byte: the count cannot exceed the bytes left in the tag.
    for (uint32_t i = 0; i < count && static_cast<uint64_t>(m_file.Position()) < m_limit; ++i) {
        QString element;
        bool end = false;
        if (!ReadAmfValue(element, end, depth))
            return false;
    }
    return true;
}

void CFLVProperties::ApplyMetaDataValue(const QString& key, const QString& value) {
    CMultimediaInfo& media = *m_pMedia;
    if (key == u"audiocodecid") {
        media.m_strAudioFormat = FlvAudioFormatName(IntegerAtStart(value));
    } else if (key == u"audiodatarate") {
        // kbit/s, rounded as the tools show them (65.8 is 66).
        media.m_nAudioRate = KbitPerSecond(RealAtStart(value) * 1000);
    } else if (key == u"audiosamplerate") {
        media.m_nFrequency = static_cast<int32_t>(static_cast<uint32_t>(IntegerAtStart(value)) / 10);
    } else if (key == u"audiosamplesize") {
        media.m_nBPC = static_cast<uint8_t>(IntegerAtStart(value));
    } else if (key == u"creationdate") {
        m_pDocument->m_ftCreated = ParseFlvDateText(value);
    } else if (key == u"duration") {
        // Saturated to the range of a length; a tiny positive duration is 1 ms, not 0.
        int64_t length = std::clamp<int64_t>(SaturateToInt64(RealAtStart(value) * 1000), 0,
                                             std::numeric_limits<uint32_t>::max());
        if (length == 0 && !value.isEmpty())
            length = 1;
        media.m_nLength = length;
    } else if (key == u"framerate" || key == u"videoframerate") {
        media.m_nFPS = SaturateToInt32(RealAtStart(value) * 100);
    } else if (key == u"height") {
        media.m_nHeight = IntegerAtStart(value);
    } else if (key == u"stereo") {
        media.m_nChannels = value == u"1" ? 2 : 1;
    } else if (key == u"videocodecid") {
        media.m_strVideoFormat = FlvVideoCodecName(IntegerAtStart(value));
    } else if (key == u"videodatarate") {
        media.m_nVideoRate = KbitPerSecond(RealAtStart(value) * 1000);
    } else if (key == u"width") {
        media.m_nWidth = IntegerAtStart(value);
    } else if (key == u"audiochannels") {
        media.m_nChannels = static_cast<uint8_t>(IntegerAtStart(value));
    }
}
