#include "media/mpeg/TransportStream.h"

#include "media/mpeg/MpegScan.h"
#include "media/mpeg/MpegTimeStamps.h"
#include "media/mpeg/PesPacket.h"

namespace {

constexpr uint64_t kPacketSize = 188;

bool IsPesStartCode(uint64_t code) {
    return code >= 0x000001BC && code <= 0x000001FF;
}

} // namespace

bool CMpegTransportStream::LooksLikePacketStart(const CMpegScan& scan, uint64_t offset) {
    // Later sync bytes must follow where the file reaches them: a text file starting with "G" is no stream.
    for (uint64_t next : {offset, offset + kPacketSize, offset + 2 * kPacketSize}) {
        if (next >= static_cast<uint64_t>(scan.bits.FileSize()))
            break;
        uint8_t byte = 0;
        if (!scan.bits.ByteAt(next, byte) || byte != 0x47)
            return false;
    }
    return true;
}

bool CMpegTransportStream::Parse() {
    CMpegBitReader& bits = m_scan.bits;
    ParsePackets(true);
    uint64_t value = 0;
    if (bits.Stopped() || bits.StopRequested() || !bits.Peek(8, value))
        return true;
    if (!m_scan.EnterTail())
        return false;
    if (SyncPacket())
        ParsePackets(false);
    return true;
}

uint64_t CMpegTransportStream::ClockSpanMs() const {
    // 27 MHz: a 33-bit base of 90 kHz times 300 plus the extension.
    return m_pcrSeen ? WrappedClockSpan(m_firstPcr, m_lastPcr, (uint64_t{1} << 33) * 300) / 27000 : 0;
}

void CMpegTransportStream::ParsePackets(bool head) {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t value = 0;
    // The start of the file is read until the headers are known and the first clock reference is.
    while (bits.Peek(8, value) && value == 0x47 && (!head || m_scan.HeadersPending() || !m_pcrSeen) &&
           !bits.Stopped() && !bits.StopRequested()) {
        bits.ReportProgress();
        const uint64_t packetStart = bits.BytePosition();
        // A packet that breaks off ends only itself: the next one starts a packet length on.
        ParsePacket();
        if (!bits.GoTo(packetStart + kPacketSize))
            return;
    }
}

bool CMpegTransportStream::SyncPacket() {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t value = 0;
    while (bits.Peek(8, value)) {
        if (value == 0x47 && LooksLikePacketStart(m_scan, bits.BytePosition()))
            return true;
        if (!bits.SkipBits(8) || !bits.KeepScanning(1))
            return false;
    }
    return false;
}

bool CMpegTransportStream::ParsePacket() {
    CMpegBitReader& bits = m_scan.bits;
    const uint64_t packetEnd = bits.BytePosition() + kPacketSize;
    uint64_t unitStart = 0;
    uint64_t pidValue = 0;
    uint64_t adaptation = 0;
    if (!bits.SkipBits(9) || !bits.ReadBits(1, unitStart) || !bits.SkipBits(1) ||
        !bits.ReadBits(13, pidValue) || !bits.SkipBits(2) || !bits.ReadBits(2, adaptation) ||
        !bits.SkipBits(4))
        return false;
    const uint16_t pid = static_cast<uint16_t>(pidValue);
    if ((adaptation == 2 || adaptation == 3) && !SkipAdaptationField(pid))
        return false;
    if (adaptation == 0 || adaptation == 2)
        return true;
    if (m_tables.IsTablePid(pid)) {
        if (!unitStart)
            return true;
        const bool parsed = m_tables.ParseSection(pid, packetEnd);
        if (m_pcrPid == 0 && !m_pcrSeen)
            m_pcrPid = m_tables.PcrPid();
        return parsed;
    }
    uint64_t code = 0;
    if (pid >= 16 && pid <= 8190 && bits.Peek(32, code) && IsPesStartCode(code)) {
        const uint64_t lengthEnd = bits.BytePosition() + 6;
        if (lengthEnd >= packetEnd)
            return true;
        PesPacket packet;
        if (!ReadPesHeader(bits, m_scan.stamps, static_cast<uint32_t>(packetEnd - lengthEnd), packet))
            return false;
        // A PID no program map lists is read by its stream id.
        MpegPayloadKind kind = MpegPayloadKind::kNone;
        if (!m_tables.KindOf(pid, kind))
            kind = PayloadKindOfStreamId(packet.streamId);
        if (packet.hasPayload)
            m_scan.headers.Read(kind, packet.end);
        FinishPesPacket(bits, packet);
    }
    return true;
}

bool CMpegTransportStream::SkipAdaptationField(uint16_t pid) {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t length = 0;
    if (!bits.ReadBits(8, length))
        return false;
    const uint64_t end = bits.BytePosition() + length;
    uint64_t flags = 0;
    if (length != 0 && !bits.ReadBits(8, flags))
        return false;
    if (flags & 0x10) {
        uint64_t base = 0;
        uint64_t extension = 0;
        if (!bits.ReadBits(33, base) || !bits.SkipBits(6) || !bits.ReadBits(9, extension))
            return false;
        // Without a program map the first PID that carries clock references is taken.
        if (m_pcrPid == 0 && !m_pcrSeen)
            m_pcrPid = pid;
        if (pid == m_pcrPid) {
            const uint64_t pcr = base * 300 + extension;
            if (!m_pcrSeen)
                m_firstPcr = pcr;
            m_lastPcr = pcr;
            m_pcrSeen = true;
        }
    }
    // The other fields and the stuffing bytes end where the stated length says.
    return bits.BytePosition() <= end && bits.MoveTo(end);
}
