#pragma once

#include <cstdint>

class CMpegBitReader;
class CMpegTimeStamps;

// Where a PES packet's payload lies, as its header states it.
struct PesPacket {
    uint8_t streamId = 0;
    uint64_t end = 0;        // byte offset after the packet
    bool hasPayload = false; // false for stream ids without a PES header (maps, padding, private stream 2)
    bool stamped = false;    // the header holds a time stamp
};

// Reads the header of the PES packet at the reading position, keeping its time stamp, and leaves the
// reading position at its payload. Limit, when not 0, is the number of bytes after the length field that
// belong to the packet (a transport packet's share); else the packet length field says it. False when the
// header breaks off or breaks the syntax.
bool ReadPesHeader(CMpegBitReader& bits, CMpegTimeStamps& stamps, uint32_t limit, PesPacket& packet);

// The same for a packet of an MPEG-1 pack (ISO/IEC 11172-1 syntax).
bool ReadMpeg1PacketHeader(CMpegBitReader& bits, CMpegTimeStamps& stamps, PesPacket& packet);

// Moves to the end of the packet, unless the reading has gone past it.
void FinishPesPacket(CMpegBitReader& bits, const PesPacket& packet);
