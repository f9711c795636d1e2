/*
 * Reads the header of a PES packet in the MPEG-2 or the MPEG-1 syntax, leaving the reader at the
 * payload with the packet's stream id and end offset known. Every PTS met is passed to the time
 * stamps under its stream id, and a DTS after it is skipped. Fields the scan does not keep are
 * skipped bit by bit after their flags. In the MPEG-2 syntax, the header length then moves the
 * reader over any stuffing. FinishPesPacket puts the reader at the packet's end, however much of
 * the payload was read.
 */
#include "media/mpeg/PesPacket.h"

#include "media/mpeg/MpegBitReader.h"
#include "media/mpeg/MpegTimeStamps.h"

namespace {

// A PTS (or the PTS before a DTS): its 4-bit prefix, then three parts each followed by a marker bit.
bool ReadPts(CMpegBitReader& bits, CMpegTimeStamps& stamps, uint8_t streamId) {
    uint64_t part = 0;
    uint64_t bit = 0;
    uint64_t pts = 0;
    if (!bits.SkipBits(4))
        return false;
    // The three parts give 33 bits. For example, parts 1, 0 and 5 give (1 << 30) | 5 = 1073741829.
    for (int width : {3, 15, 15}) {
        // A marker bit of 0 means the bits are not a time stamp, and the header counts as broken.
        if (!bits.ReadBits(width, part) || !bits.ReadBits(1, bit) || bit != 1)
            return false;
        pts = (pts << width) | part;
    }
    stamps.Note(streamId, pts);
    return true;
}

bool ReadStartAndLength(CMpegBitReader& bits, uint64_t& streamId, uint64_t& packetLength) {
    uint64_t prefix = 0;
    // The 24-bit prefix 0x000001, the 8-bit stream id, then the 16-bit packet length.
    return bits.ReadBits(24, prefix) && prefix == 0x000001 && bits.ReadBits(8, streamId) &&
           bits.ReadBits(16, packetLength);
}

bool SkipPesExtension(CMpegBitReader& bits) {
    uint64_t privateData = 0, packHeader = 0, sequenceCounter = 0, pstd = 0, extension2 = 0;
    // The private data, pack header, sequence counter, P-STD buffer and second extension flags,
    // with 3 reserved bits before the last.
    if (!bits.ReadBits(1, privateData) || !bits.ReadBits(1, packHeader) ||
        !bits.ReadBits(1, sequenceCounter) || !bits.ReadBits(1, pstd) || !bits.SkipBits(3) ||
        !bits.ReadBits(1, extension2))
        return false;
    // The PES private data is 16 bytes.
    if (privateData && !bits.SkipBits(128))
        return false;
    if (packHeader) {
        // The pack header carried here holds only clock references and rates, which are not kept.
        uint64_t fieldLength = 0;
        if (!bits.ReadBits(8, fieldLength) || !bits.MoveTo(bits.BytePosition() + fieldLength))
            return false;
    }
    if ((sequenceCounter && !bits.SkipBits(16)) || (pstd && !bits.SkipBits(16)))
        return false;
    if (extension2) {
        uint64_t fieldLength = 0;
        // A marker bit, then the 7-bit length of the second extension's data.
        if (!bits.SkipBits(1) || !bits.ReadBits(7, fieldLength) ||
            !bits.MoveTo(bits.BytePosition() + fieldLength))
            return false;
    }
    return true;
}

} // namespace

bool ReadPesHeader(CMpegBitReader& bits, CMpegTimeStamps& stamps, uint32_t limit, PesPacket& packet) {
    uint64_t streamId = 0;
    uint64_t packetLength = 0;
    if (!ReadStartAndLength(bits, streamId, packetLength))
        return false;
    packet.streamId = static_cast<uint8_t>(streamId);
    // For example, a packet length of 2028 with the length field ending at offset 1000 gives an
    // end of 3028; a non-zero limit replaces the packet length.
    packet.end = bits.BytePosition() + (limit != 0 ? limit : packetLength);
    packet.hasPayload = false;
    // These ids (program stream map, padding, private stream 2 and the like) have no optional
    // header, so the payload is not looked at.
    switch (streamId) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
        return true;
    default:
        break;
    }

    uint64_t bitsValue = 0;
    // The MPEG-2 header begins with the bits 10; MPEG-1 packets fail here.
    if (!bits.ReadBits(2, bitsValue) || bitsValue != 0x2)
        return false;
    uint64_t ptsDtsFlags = 0;
    uint64_t escr = 0, esRate = 0, trickMode = 0, copyInfo = 0, crc = 0, extension = 0;
    uint64_t headerLength = 0;
    if (!bits.SkipBits(6) || !bits.ReadBits(2, ptsDtsFlags) || !bits.ReadBits(1, escr) ||
        !bits.ReadBits(1, esRate) || !bits.ReadBits(1, trickMode) || !bits.ReadBits(1, copyInfo) ||
        !bits.ReadBits(1, crc) || !bits.ReadBits(1, extension) || !bits.ReadBits(8, headerLength))
        return false;
    const uint64_t headerStart = bits.BytePosition();
    // Flags 2 mean a PTS only and 3 mean a PTS then a DTS; 0 and 1 read no stamp, and stamped
    // keeps the value the caller gave it.
    if (ptsDtsFlags == 2 || ptsDtsFlags == 3) {
        if (!ReadPts(bits, stamps, packet.streamId))
            return false;
        packet.stamped = true;
        if (ptsDtsFlags == 3 && !bits.SkipBits(40))
            return false;
    }
    // Escr takes 48 bits, ES rate 24, trick mode 8, copy info 8 and CRC 16.
    if ((escr && !bits.SkipBits(48)) || (esRate && !bits.SkipBits(24)) || (trickMode && !bits.SkipBits(8)) ||
        (copyInfo && !bits.SkipBits(8)) || (crc && !bits.SkipBits(16)))
        return false;
    if (extension && !SkipPesExtension(bits))
        return false;
    // The header length counts from the byte after it, stuffing included. A reader already past
    // that point is left where it is.
    if (bits.BytePosition() < headerStart + headerLength && !bits.MoveTo(headerStart + headerLength))
        return false;
    packet.hasPayload = true;
    return true;
}

bool ReadMpeg1PacketHeader(CMpegBitReader& bits, CMpegTimeStamps& stamps, PesPacket& packet) {
    uint64_t streamId = 0;
    uint64_t packetLength = 0;
    if (!ReadStartAndLength(bits, streamId, packetLength))
        return false;
    const uint64_t start = bits.BytePosition();
    packet.streamId = static_cast<uint8_t>(streamId);
    // MPEG-1 packets have no limit: the length field alone sets the end.
    packet.end = start + packetLength;
    packet.hasPayload = false;
    if (streamId == 0xBF)
        return true;
    uint64_t value = 0;
    // Stuffing bytes; the buffer scale and size; then the time stamps.
    while (bits.BytePosition() < packet.end && bits.Peek(1, value) && value == 1) {
        if (!bits.SkipBits(8))
            return false;
    }
    // The bits 01 start the 16-bit STD buffer scale and size field.
    if (bits.Peek(2, value) && value == 0x1 && !bits.SkipBits(16))
        return false;
    // The bits 0010 mean a PTS, 0011 a PTS then a DTS; any other value is taken as the single byte
    // that marks no stamp.
    if (!bits.Peek(4, value))
        return false;
    if (value == 0x2) {
        if (!ReadPts(bits, stamps, packet.streamId))
            return false;
        packet.stamped = true;
    } else if (value == 0x3) {
        if (!ReadPts(bits, stamps, packet.streamId) || !bits.SkipBits(40))
            return false;
        packet.stamped = true;
    } else if (!bits.SkipBits(8)) {
        return false;
    }
    packet.hasPayload = true;
    return true;
}

void FinishPesPacket(CMpegBitReader& bits, const PesPacket& packet) {
    // The reader only moves forward; a payload read past the end leaves the position as it is.
    if (bits.BytePosition() <= packet.end)
        bits.MoveTo(packet.end);
}
