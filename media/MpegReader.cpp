#include "media/MpegReader.h"

#include "media/NumberText.h"
#include "model/MultimediaInfo.h"
#include "model/ReadContext.h"

#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint32_t kPackStart = 0x000001BA;
constexpr uint32_t kSystemHeader = 0x000001BB;
constexpr uint32_t kSequenceHeader = 0x000001B3;
constexpr uint32_t kGopStart = 0x000001B8;
constexpr uint32_t kUserData = 0x000001B2;
constexpr uint64_t kTailSize = 0x80000;
constexpr uint64_t kPollInterval = 1 << 20;
constexpr uint64_t kPacketSize = 188;

bool IsPesStartCode(uint64_t code) {
    return code >= 0x000001BC && code <= 0x000001FF;
}

} // namespace

CMpegReader::CMpegReader() = default;

CMpegReader::~CMpegReader() {
    m_file.Close();
}

bool CMpegReader::Read(const QString& path, CMultimediaInfo* media, CMusicTagInfo* tags,
                       const CAmReadContext& context) {
    m_pMedia = media;
    m_pTags = tags;
    m_pContext = &context;
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    ResetBits();
    const bool result = Parse();
    m_file.Close();

    uint64_t longest = 0;
    for (const StreamSlot& slot : m_slots) {
        if (slot.seen && slot.lastPts > slot.firstPts)
            longest = std::max(longest, (slot.lastPts - slot.firstPts) / 90);
    }
    if (static_cast<int64_t>(longest) > m_pMedia->m_nLength)
        m_pMedia->m_nLength = static_cast<int64_t>(longest);
    return result;
}

// Bit reader.

bool CMpegReader::ReadBits(int count, uint64_t& value, bool peek) {
    value = 0;
    if (count < 0 || count > 64)
        return false;
    const uint64_t savedLookAhead = m_lookAhead;
    const int32_t savedCount = m_lookAheadCount;
    uint64_t result = 0;
    int taken = 0;
    while (taken < count && m_lookAheadCount > 0) {
        --m_lookAheadCount;
        result = (result << 1) | ((m_lookAhead >> m_lookAheadCount) & 1);
        ++taken;
    }
    const bool fromLookAheadOnly = taken == count;
    bool complete = true;
    while (taken < count) {
        if (!m_haveCurrent) {
            complete = false;
            break;
        }
        result = (result << 1) | ((m_current >> (7 - m_bitPosition)) & 1);
        ++taken;
        if (++m_bitPosition == 8) {
            m_bitPosition = 0;
            m_haveCurrent = m_file.ReadByte(m_current);
        }
    }
    value = result;
    if (peek) {
        if (fromLookAheadOnly && m_lookAheadCount > 0) {
            m_lookAhead = savedLookAhead;
            m_lookAheadCount = savedCount;
        } else {
            // The bits taken stay available to the next read, also when the data ended.
            m_lookAhead = result;
            m_lookAheadCount = taken;
        }
    }
    return complete;
}

bool CMpegReader::SkipBits(int count) {
    uint64_t dropped = 0;
    return ReadBits(count, dropped);
}

uint64_t CMpegReader::BitPosition() const {
    const uint64_t fileBits = static_cast<uint64_t>(std::max<int64_t>(m_file.Position(), 0)) * 8;
    const uint64_t currentBits = m_haveCurrent ? 8 : 0;
    return fileBits - currentBits + m_bitPosition - static_cast<uint64_t>(m_lookAheadCount);
}

void CMpegReader::ResetBits() {
    m_bitPosition = 0;
    m_lookAhead = 0;
    m_lookAheadCount = 0;
    m_haveCurrent = m_file.ReadByte(m_current);
}

bool CMpegReader::MoveTo(uint64_t target) {
    // Finish the byte under way, then use up the look-ahead before moving the file.
    while ((BitPosition() & 7) != 0) {
        if (!SkipBits(1))
            return false;
    }
    if (target < BytePosition())
        return false;
    while (m_lookAheadCount > 0 && BytePosition() < target) {
        if (!SkipBits(8))
            return false;
    }
    if (BytePosition() == target)
        return m_haveCurrent || m_lookAheadCount > 0;
    // The look-ahead is empty: the current byte is the one at the byte position.
    if (!m_file.SkipTo(target)) {
        m_haveCurrent = false;
        return false;
    }
    ResetBits();
    return m_haveCurrent;
}

bool CMpegReader::SeekTail() {
    const int64_t size = m_file.Size();
    const int64_t offset = size > static_cast<int64_t>(kTailSize) ? -static_cast<int64_t>(kTailSize) : -size;
    if (!m_file.Seek(offset, CMorFile::kEnd))
        return false;
    ResetBits();
    return true;
}

bool CMpegReader::StopRequested() const {
    return m_pContext->IsStopRequested();
}

bool CMpegReader::KeepScanning(uint64_t bytes) {
    const uint64_t before = m_scanned / kPollInterval;
    m_scanned += bytes;
    if (m_scanned / kPollInterval != before && StopRequested())
        m_stopped = true;
    return !m_stopped;
}

void CMpegReader::ReportProgress() const {
    m_pContext->ReportProgress(BytePosition());
}

bool CMpegReader::NextStartCode() {
    while ((BitPosition() & 7) != 0) {
        if (!SkipBits(1))
            return false;
    }
    uint64_t prefix = 0;
    while (true) {
        if (!Peek(24, prefix))
            return false;
        if (prefix == 0x000001)
            return true;
        if (!SkipBits(8) || !KeepScanning(1))
            return false;
    }
}

bool CMpegReader::FindStartCode(uint32_t code) {
    uint64_t value = 0;
    while (true) {
        if (!NextStartCode() || !Peek(32, value))
            return false;
        if (value == code)
            return true;
        if (!SkipBits(8))
            return false;
    }
}

// Detection.

bool CMpegReader::LooksLikeTransportStream(uint8_t firstByte) {
    if (firstByte != 0x47)
        return false;
    // A later sync byte must follow where the file reaches it: a text file starting with "G" is no stream.
    for (uint64_t offset : {kPacketSize, 2 * kPacketSize}) {
        if (offset >= static_cast<uint64_t>(m_file.Size()))
            break;
        uint8_t byte = 0;
        if (::pread(m_file.Descriptor(), &byte, 1, static_cast<off_t>(offset)) != 1 || byte != 0x47)
            return false;
    }
    return true;
}

bool CMpegReader::Parse() {
    uint64_t code = 0;
    if (!Peek(32, code))
        return false;
    if (code == kPackStart)
        return ParseProgramStream();
    if (code == kSequenceHeader)
        return ParseVideoStream();
    if (LooksLikeTransportStream(static_cast<uint8_t>(code >> 24)))
        return ParseTransportStream();
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!NextStartCode() || !Peek(32, code))
            return false;
        if (code == kPackStart)
            return ParseProgramStream();
        if (code == kSequenceHeader)
            return ParseVideoStream();
        if (!SkipBits(8))
            return false;
    }
    return false;
}

bool CMpegReader::HeadersPending() const {
    if (m_tailMode || m_file.Size() < static_cast<int64_t>(kTailSize))
        return true;
    if (m_videoHeaderFound && m_audioHeaderFound)
        return false;
    if (m_videoAnnounced && !m_videoHeaderFound)
        return true;
    if (m_audioAnnounced && !m_audioHeaderFound)
        return true;
    return !m_videoAnnounced && !m_audioAnnounced;
}

// Program streams.

bool CMpegReader::ParseProgramStream() {
    uint64_t code = 0;
    while (Peek(32, code) && code == kPackStart && !StopRequested()) {
        ReportProgress();
        SkipBits(32);
        uint64_t bits = 0;
        if (!Peek(4, bits))
            return false;
        bool packOk = true;
        if (bits == 0x2) {
            m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-1");
            packOk = ParseMpeg1Pack();
        } else if ((bits >> 2) == 0x1) {
            m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-2");
            packOk = ParseMpeg2PackHeader();
            while (packOk && Peek(32, code) && IsPesStartCode(code) && !m_stopped)
                packOk = ParsePesPacket(0);
        }
        if (HeadersPending()) {
            if (!FindStartCode(kPackStart))
                return packOk;
        } else {
            m_tailMode = 1;
            if (!SeekTail())
                return packOk;
            if (!FindStartCode(kPackStart))
                return packOk;
        }
        if (!packOk)
            return false;
    }
    return true;
}

bool CMpegReader::ParseMpeg1Pack() {
    uint64_t prefix = 0;
    uint64_t bit = 0;
    if (!ReadBits(4, prefix) || prefix != 0x2)
        return false;
    // System clock reference in three parts, each followed by a marker; then a marker, the mux rate and a
    // marker.
    for (int width : {3, 15, 15}) {
        if (!SkipBits(width) || !ReadBits(1, bit) || bit != 1)
            return false;
    }
    if (!ReadBits(1, bit) || bit != 1 || !SkipBits(22) || !ReadBits(1, bit) || bit != 1)
        return false;
    uint64_t code = 0;
    if (Peek(32, code) && code == kSystemHeader && !ParseSystemHeader())
        return false;
    while (Peek(32, code) && IsPesStartCode(code) && !m_stopped) {
        if (!ParseMpeg1PesPacket())
            return false;
    }
    return true;
}

bool CMpegReader::ParseMpeg2PackHeader() {
    uint64_t prefix = 0;
    uint64_t bit = 0;
    if (!ReadBits(2, prefix) || prefix != 0x1)
        return false;
    for (int width : {3, 15, 15}) {
        if (!SkipBits(width) || !ReadBits(1, bit) || bit != 1)
            return false;
    }
    if (!SkipBits(9) || !ReadBits(1, bit) || bit != 1 || !SkipBits(22))
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!ReadBits(1, bit) || bit != 1)
            return false;
    }
    uint64_t stuffing = 0;
    if (!SkipBits(5) || !ReadBits(3, stuffing) || !SkipBits(static_cast<int>(stuffing) * 8))
        return false;
    uint64_t code = 0;
    if (Peek(32, code) && code == kSystemHeader)
        return ParseSystemHeader();
    return true;
}

bool CMpegReader::ParseSystemHeader() {
    uint64_t length = 0;
    if (!SkipBits(32) || !ReadBits(16, length))
        return false;
    const uint64_t end = BytePosition() + length;
    // Marker, rate bound, marker, audio bound, four flags, marker, video bound, restriction, reserved.
    if (!SkipBits(48))
        return false;
    uint64_t next = 0;
    while (BytePosition() + 3 <= end && Peek(1, next) && next == 1) {
        uint64_t streamId = 0;
        if (!ReadBits(8, streamId) || !SkipBits(16))
            return false;
        if (streamId >= 0xE0 && streamId <= 0xEF)
            m_videoAnnounced = 1;
        else if (streamId >= 0xC0 && streamId <= 0xDF)
            m_audioAnnounced = 1;
    }
    return true;
}

bool CMpegReader::ReadPts(uint8_t streamId) {
    uint64_t part = 0;
    uint64_t bit = 0;
    uint64_t pts = 0;
    if (!SkipBits(4))
        return false;
    for (int width : {3, 15, 15}) {
        if (!ReadBits(width, part) || !ReadBits(1, bit) || bit != 1)
            return false;
        pts = (pts << width) | part;
    }
    StreamSlot& slot = m_slots[streamId];
    if (!slot.seen) {
        slot.firstPts = pts;
        slot.seen = 1;
    } else {
        slot.lastPts = pts;
    }
    return true;
}

bool CMpegReader::FinishPacket(uint64_t start, uint64_t byteCount) {
    if (BytePosition() > start + byteCount)
        return true;
    MoveTo(start + byteCount);
    return true;
}

bool CMpegReader::ParsePesPacket(uint32_t limit) {
    uint64_t prefix = 0;
    uint64_t streamId = 0;
    uint64_t packetLength = 0;
    if (!ReadBits(24, prefix) || prefix != 0x000001 || !ReadBits(8, streamId) || !ReadBits(16, packetLength))
        return false;
    const uint64_t start = BytePosition();
    const uint64_t byteCount = limit != 0 ? limit : packetLength;
    switch (streamId) {
    case 0xBC:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
    case 0xBE:
        MoveTo(start + byteCount);
        return true;
    default:
        break;
    }

    uint64_t bits = 0;
    if (!ReadBits(2, bits) || bits != 0x2)
        return false;
    uint64_t ptsDtsFlags = 0;
    uint64_t escr = 0, esRate = 0, trickMode = 0, copyInfo = 0, crc = 0, extension = 0;
    uint64_t headerLength = 0;
    if (!SkipBits(6) || !ReadBits(2, ptsDtsFlags) || !ReadBits(1, escr) || !ReadBits(1, esRate) ||
        !ReadBits(1, trickMode) || !ReadBits(1, copyInfo) || !ReadBits(1, crc) || !ReadBits(1, extension) ||
        !ReadBits(8, headerLength))
        return false;
    const uint64_t headerStart = BytePosition();
    if (ptsDtsFlags == 2 || ptsDtsFlags == 3) {
        if (!ReadPts(static_cast<uint8_t>(streamId)))
            return false;
        if (ptsDtsFlags == 3 && !SkipBits(40))
            return false;
    }
    if ((escr && !SkipBits(48)) || (esRate && !SkipBits(24)) || (trickMode && !SkipBits(8)) ||
        (copyInfo && !SkipBits(8)) || (crc && !SkipBits(16)))
        return false;
    if (extension) {
        uint64_t privateData = 0, packHeader = 0, sequenceCounter = 0, pstd = 0, extension2 = 0;
        if (!ReadBits(1, privateData) || !ReadBits(1, packHeader) || !ReadBits(1, sequenceCounter) ||
            !ReadBits(1, pstd) || !SkipBits(3) || !ReadBits(1, extension2))
            return false;
        if (privateData && !SkipBits(128))
            return false;
        if (packHeader) {
            // The pack header carried here holds only clock references and rates, which are not kept.
            uint64_t fieldLength = 0;
            if (!ReadBits(8, fieldLength) || !MoveTo(BytePosition() + fieldLength))
                return false;
        }
        if ((sequenceCounter && !SkipBits(16)) || (pstd && !SkipBits(16)))
            return false;
        if (extension2) {
            uint64_t fieldLength = 0;
            if (!SkipBits(1) || !ReadBits(7, fieldLength) || !MoveTo(BytePosition() + fieldLength))
                return false;
        }
    }
    if (BytePosition() < headerStart + headerLength && !MoveTo(headerStart + headerLength))
        return false;

    uint64_t code = 0;
    if (streamId >= 0xE0 && streamId <= 0xEF) {
        if (Peek(32, code) && code == kSequenceHeader)
            ParseSequence();
    } else if (streamId >= 0xC0 && streamId <= 0xDF) {
        ParseMpegAudio(start + byteCount);
    } else if (streamId == 0xBD) {
        uint64_t substream = 0;
        if (ReadBits(8, substream)) {
            if (substream >= 0x80 && substream <= 0x87)
                ParseAc3Header();
            else if (substream >= 0x88 && substream <= 0x8F)
                ParseDtsHeader();
            else if (substream >= 0xA0 && substream <= 0xAF)
                ParseLpcmHeader();
            m_audioHeaderFound = 1;
        }
    }
    return FinishPacket(start, byteCount);
}

bool CMpegReader::ParseMpeg1PesPacket() {
    uint64_t prefix = 0;
    uint64_t streamId = 0;
    uint64_t packetLength = 0;
    if (!ReadBits(24, prefix) || prefix != 0x000001 || !ReadBits(8, streamId) || !ReadBits(16, packetLength))
        return false;
    const uint64_t start = BytePosition();
    if (streamId == 0xBF) {
        MoveTo(start + packetLength);
        return true;
    }
    uint64_t bits = 0;
    while (BytePosition() < start + packetLength && Peek(1, bits) && bits == 1) {
        if (!SkipBits(8))
            return false;
    }
    if (Peek(2, bits) && bits == 0x1 && !SkipBits(16))
        return false;
    if (!Peek(4, bits))
        return false;
    if (bits == 0x2) {
        if (!ReadPts(static_cast<uint8_t>(streamId)))
            return false;
    } else if (bits == 0x3) {
        if (!ReadPts(static_cast<uint8_t>(streamId)) || !SkipBits(40))
            return false;
    } else if (!SkipBits(8)) {
        return false;
    }

    uint64_t code = 0;
    if (streamId >= 0xE0 && streamId <= 0xEF) {
        if (Peek(32, code) && code == kSequenceHeader && ParseSequenceHeader()) {
            if (Peek(32, code) && code == 0x000001B5)
                SkipBits(32) && NextStartCode();
            if (Peek(32, code) && code == kUserData)
                SkipUserData();
            ParseGroupOfPictures();
        }
    } else if (streamId >= 0xC0 && streamId <= 0xDF) {
        ParseMpegAudio(start + packetLength);
    }
    return FinishPacket(start, packetLength);
}

// Transport streams.

bool CMpegReader::ParseTransportStream() {
    m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-2 Transport Stream");
    uint64_t value = 0;
    while (Peek(8, value) && value == 0x47 && HeadersPending() && !StopRequested()) {
        ReportProgress();
        if (!ParseTransportPacket())
            break;
    }
    if (m_stopped)
        return true;
    m_tailMode = 1;
    if (!SeekTail())
        return false;
    if (!NextStartCode())
        return true;
    bool ok = true;
    while (ok && !m_stopped && !StopRequested()) {
        ReportProgress();
        if (Peek(32, value) && IsPesStartCode(value)) {
            ok = ParsePesPacket(178);
        } else if (Peek(8, value) && value == 0x47) {
            ok = ParseTransportPacket();
        } else {
            if (!SkipBits(8))
                return false;
            ok = NextStartCode();
        }
    }
    return true;
}

bool CMpegReader::ParseTransportPacket() {
    const uint64_t packetStart = BytePosition();
    uint64_t pid = 0;
    uint64_t adaptation = 0;
    if (!SkipBits(11) || !ReadBits(13, pid) || !SkipBits(2) || !ReadBits(2, adaptation) || !SkipBits(4))
        return false;
    if (adaptation == 2 || adaptation == 3) {
        const bool skipped = SkipAdaptationField();
        if (adaptation == 2)
            return skipped &&
                   (BytePosition() > packetStart + kPacketSize || MoveTo(packetStart + kPacketSize));
    }
    if (adaptation == 0 || adaptation == 2)
        return true;
    uint64_t code = 0;
    if (pid >= 16 && pid <= 8190 && Peek(32, code) && IsPesStartCode(code)) {
        const uint64_t packetEnd = packetStart + kPacketSize;
        const uint64_t lengthEnd = BytePosition() + 6;
        if (lengthEnd < packetEnd)
            return ParsePesPacket(static_cast<uint32_t>(packetEnd - lengthEnd));
    }
    if (BytePosition() > packetStart + kPacketSize)
        return true;
    return MoveTo(packetStart + kPacketSize);
}

bool CMpegReader::SkipAdaptationField() {
    uint64_t length = 0;
    if (!ReadBits(8, length))
        return false;
    if (length != 0) {
        uint64_t flags = 0;
        if (!ReadBits(8, flags))
            return false;
        if ((flags & 0x10) && !SkipBits(48)) // PCR
            return false;
        if ((flags & 0x08) && !SkipBits(48)) // OPCR
            return false;
        if ((flags & 0x04) && !SkipBits(8)) // splice countdown
            return false;
        if (flags & 0x02) {
            uint64_t privateLength = 0;
            if (!ReadBits(8, privateLength) || !MoveTo(BytePosition() + privateLength))
                return false;
        }
        if (flags & 0x01) {
            uint64_t extensionLength = 0;
            uint64_t ltw = 0, piecewise = 0, seamless = 0;
            if (!ReadBits(8, extensionLength) || !ReadBits(1, ltw) || !ReadBits(1, piecewise) ||
                !ReadBits(1, seamless) || !SkipBits(5))
                return false;
            if ((ltw && !SkipBits(16)) || (piecewise && !SkipBits(24)) || (seamless && !SkipBits(40)))
                return false;
        }
    }
    uint64_t byte = 0;
    while (Peek(8, byte) && byte == 0xFF) {
        if (!SkipBits(8) || !KeepScanning(1))
            return false;
    }
    return true;
}

// Video elementary streams.

bool CMpegReader::ParseVideoStream() {
    uint64_t code = 0;
    uint64_t recorded = BytePosition();
    // The stream starts with a sequence header: the first pass runs before the loop's test.
    do {
        if (StopRequested())
            break;
        ReportProgress();
        if (!Peek(32, code))
            break;
        if (code == kSequenceHeader) {
            m_videoAnnounced = 1;
            m_audioAnnounced = 0;
            m_pMedia->m_strVideoFormat = QStringLiteral("MPEG-1");
            ParseSequence();
        } else if (code == kGopStart) {
            ParseGopHeader();
            while (Peek(32, code) && code == kUserData && SkipUserData()) {
            }
            ParsePictureHeader();
        }
        if (HeadersPending()) {
            if (!FindStartCode(kGopStart))
                break;
        } else {
            m_tailMode = 1;
            if (!SeekTail() || !FindStartCode(kGopStart))
                break;
            recorded = BytePosition();
            continue;
        }
        if (BytePosition() == recorded) {
            if (!SkipBits(8))
                break;
        }
        recorded = BytePosition();
    } while (Peek(32, code) && code == kGopStart);
    ComputeElementaryLength();
    return true;
}

void CMpegReader::ComputeElementaryLength() {
    const double bits = static_cast<double>(m_file.Size()) * 8;
    if (m_pMedia->m_nVideoRate > 0) {
        m_pMedia->m_nLength = SaturateToInt32(bits / m_pMedia->m_nVideoRate);
        return;
    }
    if (!m_firstGopSeen || !m_lastGopSeen)
        return;
    // Time codes count the seconds of a day: a later one that is smaller passed midnight.
    uint64_t seconds = 0;
    if (m_lastGopSeconds >= m_firstGopSeconds)
        seconds = m_lastGopSeconds - m_firstGopSeconds;
    else if (m_lastGopSeconds + 86400 >= m_firstGopSeconds)
        seconds = m_lastGopSeconds + 86400 - m_firstGopSeconds;
    double length = static_cast<double>(seconds) * 1000;
    if (m_pMedia->m_nFPS > 0)
        length += (static_cast<double>(m_picturesAfterLastGop) + m_lastGopPictures) * 1000 /
                  (m_pMedia->m_nFPS / 100.0);
    const int32_t milliseconds = SaturateToInt32(length);
    m_pMedia->m_nLength = milliseconds;
    if (milliseconds != 0)
        m_pMedia->m_nVideoRate = SaturateToInt32(bits / milliseconds);
}
