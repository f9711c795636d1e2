#include "media/mpeg/ProgramStream.h"

#include "media/mpeg/MpegScan.h"
#include "media/mpeg/PesPacket.h"

#include <algorithm>

namespace {

constexpr uint32_t kPackStart = 0x000001BA;
constexpr uint32_t kSystemHeader = 0x000001BB;
// A PES packet holds at most 64 KiB after its length field.
constexpr uint64_t kMaxPayload = 0x10000;

bool IsPesStartCode(uint64_t code) {
    return code >= 0x000001BC && code <= 0x000001FF;
}

} // namespace

bool CMpegProgramStream::Parse() {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t code = 0;
    while (bits.Peek(32, code) && code == kPackStart && !bits.StopRequested()) {
        bits.ReportProgress();
        bits.SkipBits(32);
        uint64_t prefix = 0;
        if (!bits.Peek(4, prefix))
            return false;
        bool packOk = true;
        // The pack layer says nothing of the video: its format comes from the sequence headers.
        if (prefix == 0x2) {
            packOk = ParseMpeg1Pack();
        } else if ((prefix >> 2) == 0x1) {
            packOk = ParseMpeg2PackHeader();
            while (packOk && bits.Peek(32, code) && IsPesStartCode(code) && !bits.Stopped())
                packOk = ParsePesPacket();
        }
        if (!m_scan.HeadersPending() && !m_scan.EnterTail())
            return packOk;
        if (!bits.FindStartCode(kPackStart))
            return packOk;
        if (!packOk)
            return false;
    }
    return true;
}

bool CMpegProgramStream::ParseMpeg1Pack() {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t prefix = 0;
    uint64_t bit = 0;
    if (!bits.ReadBits(4, prefix) || prefix != 0x2)
        return false;
    // System clock reference in three parts, each followed by a marker; then a marker, the mux rate and a
    // marker.
    for (int width : {3, 15, 15}) {
        if (!bits.SkipBits(width) || !bits.ReadBits(1, bit) || bit != 1)
            return false;
    }
    if (!bits.ReadBits(1, bit) || bit != 1 || !bits.SkipBits(22) || !bits.ReadBits(1, bit) || bit != 1)
        return false;
    uint64_t code = 0;
    if (bits.Peek(32, code) && code == kSystemHeader && !ParseSystemHeader())
        return false;
    while (bits.Peek(32, code) && IsPesStartCode(code) && !bits.Stopped()) {
        if (!ParseMpeg1Packet())
            return false;
    }
    return true;
}

bool CMpegProgramStream::ParseMpeg2PackHeader() {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t prefix = 0;
    uint64_t bit = 0;
    if (!bits.ReadBits(2, prefix) || prefix != 0x1)
        return false;
    // System clock reference in three parts each followed by a marker, its extension and a marker, the mux
    // rate and two markers, then the stuffing.
    for (int width : {3, 15, 15}) {
        if (!bits.SkipBits(width) || !bits.ReadBits(1, bit) || bit != 1)
            return false;
    }
    if (!bits.SkipBits(9) || !bits.ReadBits(1, bit) || bit != 1 || !bits.SkipBits(22))
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!bits.ReadBits(1, bit) || bit != 1)
            return false;
    }
    uint64_t stuffing = 0;
    if (!bits.SkipBits(5) || !bits.ReadBits(3, stuffing) || !bits.SkipBits(static_cast<int>(stuffing) * 8))
        return false;
    uint64_t code = 0;
    if (bits.Peek(32, code) && code == kSystemHeader)
        return ParseSystemHeader();
    return true;
}

bool CMpegProgramStream::ParseSystemHeader() {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t length = 0;
    if (!bits.SkipBits(32) || !bits.ReadBits(16, length))
        return false;
    const uint64_t end = bits.BytePosition() + length;
    // Marker, rate bound, marker, audio bound, four flags, marker, video bound, restriction, reserved.
    uint64_t audioBound = 0;
    if (!bits.SkipBits(24) || !bits.ReadBits(6, audioBound) || !bits.SkipBits(18))
        return false;
    uint64_t next = 0;
    while (bits.BytePosition() + 3 <= end && bits.Peek(1, next) && next == 1) {
        uint64_t streamId = 0;
        if (!bits.ReadBits(8, streamId) || !bits.SkipBits(16))
            return false;
        if (streamId >= 0xE0 && streamId <= 0xEF)
            m_scan.sought.AnnounceVideo();
        else if (streamId >= 0xC0 && streamId <= 0xDF)
            m_scan.sought.AnnounceAudio();
        // Private stream 1 holds the audio (AC-3, DTS, LPCM) of a header that bounds audio streams, and
        // otherwise subpictures.
        else if (streamId == 0xBD && audioBound > 0)
            m_scan.sought.AnnounceAudio();
    }
    return true;
}

bool CMpegProgramStream::ParsePesPacket() {
    PesPacket packet;
    if (!ReadPesHeader(m_scan.bits, m_scan.stamps, 0, packet))
        return false;
    if (packet.hasPayload) {
        CountFrames(packet, PayloadKindOfStreamId(packet.streamId));
        m_scan.headers.Read(PayloadKindOfStreamId(packet.streamId), packet.end);
    }
    FinishPesPacket(m_scan.bits, packet);
    return true;
}

bool CMpegProgramStream::ParseMpeg1Packet() {
    PesPacket packet;
    if (!ReadMpeg1PacketHeader(m_scan.bits, m_scan.stamps, packet))
        return false;
    // Video and MPEG audio only.
    MpegPayloadKind kind = PayloadKindOfStreamId(packet.streamId);
    if (kind == MpegPayloadKind::kAudio)
        kind = MpegPayloadKind::kMpegAudio;
    if (packet.hasPayload && kind != MpegPayloadKind::kPrivateStream1) {
        CountFrames(packet, kind);
        m_scan.headers.Read(kind, packet.end);
    }
    FinishPesPacket(m_scan.bits, packet);
    return true;
}

void CMpegProgramStream::CountFrames(const PesPacket& packet, MpegPayloadKind kind) {
    CMpegBitReader& bits = m_scan.bits;
    const uint64_t start = bits.BytePosition();
    if (packet.end <= start || (bits.BitPosition() & 7) != 0) {
        m_scan.frames.Count(packet.streamId, kind, packet.stamped, nullptr, 0);
        return;
    }
    // The payload is read again for its headers.
    bits.ReadBytes(std::min<uint64_t>(packet.end - start, kMaxPayload), m_payload);
    m_scan.frames.Count(packet.streamId, kind, packet.stamped, m_payload.data(), m_payload.size());
    bits.GoTo(start);
}
