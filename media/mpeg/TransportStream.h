#pragma once

#include "media/mpeg/TransportProgramTables.h"

#include <cstdint>

struct CMpegScan;

// An MPEG-2 transport stream of 188-byte packets: its tables, the PES packets its packets start, and the
// program clock references of one PID, which give its length.
class CMpegTransportStream {
public:
    explicit CMpegTransportStream(CMpegScan& scan) : m_scan(scan), m_tables(scan) {}

    // A byte 0x47 at the offset, repeated at the next two packet starts the file reaches.
    static bool LooksLikePacketStart(const CMpegScan& scan, uint64_t offset);

    // Reads the start of the file, then its tail; false when the tail cannot be reached.
    bool Parse();
    // From the first program clock reference to the last, in ms; 0 without two of them.
    uint64_t ClockSpanMs() const;

private:
    // Reads the packets from the reading position on while they are wanted.
    void ParsePackets(bool head);
    bool ParsePacket();
    // Reads the adaptation field, keeping the program clock references of the packet's PID.
    bool SkipAdaptationField(uint16_t pid);
    // Moves to the first byte 0x47 from the reading position on that two more packet starts repeat.
    bool SyncPacket();

    CMpegScan& m_scan;
    CMpegProgramTables m_tables;
    uint16_t m_pcrPid = 0;
    bool m_pcrSeen = false;
    uint64_t m_firstPcr = 0;
    uint64_t m_lastPcr = 0;
};
