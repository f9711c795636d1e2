#include "media/MpegReader.h"

#include "media/CodecNames.h"
#include "media/NumberText.h"
#include "model/MultimediaInfo.h"
#include "model/ReadContext.h"
#include "platform/ByteOrder.h"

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

    // A transport stream lasts from its first program clock reference to its last.
    if (m_transport && m_lastPcr > m_firstPcr) {
        m_pMedia->m_nLength = static_cast<int64_t>((m_lastPcr - m_firstPcr) / 27000);
        return result;
    }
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

bool CMpegReader::GoTo(uint64_t target) {
    if (!m_file.SeekNear(static_cast<int64_t>(target))) {
        m_haveCurrent = false;
        m_lookAheadCount = 0;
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

bool CMpegReader::LooksLikePacketStart(uint64_t offset) {
    // Later sync bytes must follow where the file reaches them: a text file starting with "G" is no stream.
    for (uint64_t next : {offset, offset + kPacketSize, offset + 2 * kPacketSize}) {
        if (next >= static_cast<uint64_t>(m_file.Size()))
            break;
        uint8_t byte = 0;
        if (::pread(m_file.Descriptor(), &byte, 1, static_cast<off_t>(next)) != 1 || byte != 0x47)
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
    if ((code >> 24) == 0x47 && LooksLikePacketStart(0))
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
        // The pack layer says nothing of the video: its format comes from the sequence headers.
        if (bits == 0x2) {
            packOk = ParseMpeg1Pack();
        } else if ((bits >> 2) == 0x1) {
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
        // ADTS shares the sync bits of MPEG audio and has the layer bits 00 that MPEG audio reserves.
        if (Peek(16, code) && (code & 0xFFF6) == 0xFFF0)
            ParseAdtsHeader(start + byteCount);
        else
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
        if (Peek(32, code) && code == kSequenceHeader)
            ParseSequence();
    } else if (streamId >= 0xC0 && streamId <= 0xDF) {
        ParseMpegAudio(start + packetLength);
    }
    return FinishPacket(start, packetLength);
}

// Transport streams.

bool CMpegReader::ParseTransportStream() {
    m_transport = 1;
    ParseTransportPackets(true);
    uint64_t value = 0;
    if (m_stopped || StopRequested() || !Peek(8, value))
        return true;
    m_tailMode = 1;
    if (!SeekTail())
        return false;
    if (SyncTransportPacket())
        ParseTransportPackets(false);
    return true;
}

void CMpegReader::ParseTransportPackets(bool head) {
    uint64_t value = 0;
    // The start of the file is read until the headers are known and the first clock reference is.
    while (Peek(8, value) && value == 0x47 && (!head || HeadersPending() || !m_pcrSeen) && !m_stopped &&
           !StopRequested()) {
        ReportProgress();
        const uint64_t packetStart = BytePosition();
        // A packet that breaks off ends only itself: the next one starts a packet length on.
        ParseTransportPacket();
        if (!GoTo(packetStart + kPacketSize))
            return;
    }
}

bool CMpegReader::SyncTransportPacket() {
    uint64_t value = 0;
    while (Peek(8, value)) {
        if (value == 0x47 && LooksLikePacketStart(BytePosition()))
            return true;
        if (!SkipBits(8) || !KeepScanning(1))
            return false;
    }
    return false;
}

bool CMpegReader::ParseTransportPacket() {
    const uint64_t packetEnd = BytePosition() + kPacketSize;
    uint64_t unitStart = 0;
    uint64_t pid = 0;
    uint64_t adaptation = 0;
    if (!SkipBits(9) || !ReadBits(1, unitStart) || !SkipBits(1) || !ReadBits(13, pid) || !SkipBits(2) ||
        !ReadBits(2, adaptation) || !SkipBits(4))
        return false;
    if ((adaptation == 2 || adaptation == 3) && !SkipAdaptationField(static_cast<uint16_t>(pid)))
        return false;
    if (adaptation == 0 || adaptation == 2)
        return true;
    const bool programTable = pid == 0 || std::find(m_programMapPids.begin(), m_programMapPids.end(), pid) !=
                                              m_programMapPids.end();
    if (programTable)
        return !unitStart || ParseProgramSection(packetEnd);
    uint64_t code = 0;
    if (pid >= 16 && pid <= 8190 && Peek(32, code) && IsPesStartCode(code)) {
        const uint64_t lengthEnd = BytePosition() + 6;
        if (lengthEnd < packetEnd)
            return ParsePesPacket(static_cast<uint32_t>(packetEnd - lengthEnd));
    }
    return true;
}

bool CMpegReader::SkipAdaptationField(uint16_t pid) {
    uint64_t length = 0;
    if (!ReadBits(8, length))
        return false;
    const uint64_t end = BytePosition() + length;
    uint64_t flags = 0;
    if (length != 0 && !ReadBits(8, flags))
        return false;
    if (flags & 0x10) {
        uint64_t base = 0;
        uint64_t extension = 0;
        if (!ReadBits(33, base) || !SkipBits(6) || !ReadBits(9, extension))
            return false;
        // Without a program map the first PID that carries clock references is taken.
        if (m_pcrPid == 0 && !m_pcrSeen)
            m_pcrPid = pid;
        if (pid == m_pcrPid) {
            const uint64_t pcr = base * 300 + extension;
            if (!m_pcrSeen)
                m_firstPcr = pcr;
            m_lastPcr = pcr;
            m_pcrSeen = 1;
        }
    }
    // The other fields and the stuffing bytes end where the stated length says.
    return BytePosition() <= end && MoveTo(end);
}

bool CMpegReader::ParseProgramSection(uint64_t packetEnd) {
    uint64_t pointer = 0;
    uint64_t tableId = 0;
    uint64_t sectionLength = 0;
    if (!ReadBits(8, pointer) || !MoveTo(BytePosition() + pointer) || !ReadBits(8, tableId) || !SkipBits(4) ||
        !ReadBits(12, sectionLength) || sectionLength < 9)
        return false;
    // The entries end before the CRC; a section that goes on in the next packet is read as far as this one
    // holds it.
    const uint64_t entriesEnd = std::min(BytePosition() + sectionLength - 4, packetEnd);
    // Table id extension, version, section number and last section number.
    if (!SkipBits(40))
        return false;
    if (tableId == 0)
        return ParseProgramAssociation(entriesEnd);
    if (tableId == 2)
        return ParseProgramMap(entriesEnd);
    return true;
}

bool CMpegReader::ParseProgramAssociation(uint64_t entriesEnd) {
    while (BytePosition() + 4 <= entriesEnd) {
        uint64_t program = 0;
        uint64_t pid = 0;
        if (!ReadBits(16, program) || !SkipBits(3) || !ReadBits(13, pid))
            return false;
        // Program 0 names the network information PID.
        if (program != 0 &&
            std::find(m_programMapPids.begin(), m_programMapPids.end(), pid) == m_programMapPids.end())
            m_programMapPids.push_back(static_cast<uint16_t>(pid));
    }
    return true;
}

bool CMpegReader::ParseProgramMap(uint64_t entriesEnd) {
    uint64_t pcrPid = 0;
    uint64_t infoLength = 0;
    if (!SkipBits(3) || !ReadBits(13, pcrPid) || !SkipBits(4) || !ReadBits(12, infoLength) ||
        !MoveTo(BytePosition() + infoLength))
        return false;
    if (m_pcrPid == 0 && !m_pcrSeen && pcrPid != 0x1FFF)
        m_pcrPid = static_cast<uint16_t>(pcrPid);
    while (BytePosition() + 5 <= entriesEnd) {
        uint64_t streamType = 0;
        uint64_t esInfoLength = 0;
        if (!ReadBits(8, streamType) || !SkipBits(20) || !ReadBits(12, esInfoLength))
            return false;
        NoteStreamType(streamType);
        if (!MoveTo(BytePosition() + esInfoLength))
            return false;
    }
    return true;
}

void CMpegReader::NoteStreamType(uint64_t streamType) {
    // Stream types whose headers this reader reads are named by those headers; the others by their type.
    static const struct {
        uint8_t type;
        bool video;
        const char* name; // null: named by its headers
    } kTypes[] = {
        {0x01, true, nullptr},  {0x02, true, nullptr},  {0x03, false, nullptr},
        {0x04, false, nullptr}, {0x0F, false, nullptr}, {0x10, true, "MPEG-4 Visual"},
        {0x1B, true, "AVC"},    {0x24, true, "HEVC"},   {0x81, false, "AC-3"},
    };
    for (const auto& known : kTypes) {
        if (known.type != streamType)
            continue;
        uint8_t& announced = known.video ? m_videoAnnounced : m_audioAnnounced;
        announced = 1;
        if (!known.name)
            return;
        QString& format = known.video ? m_pMedia->m_strVideoFormat : m_pMedia->m_strAudioFormat;
        if (format.isEmpty())
            format = known.type == 0x81 ? GetFourCCName(FourCC("AC-3")) : QString::fromLatin1(known.name);
        // No header of these is read: the stream counts as found.
        uint8_t& found = known.video ? m_videoHeaderFound : m_audioHeaderFound;
        found = 1;
        return;
    }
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
