#pragma once

#include "media/mpeg/MpegPayloadHeaders.h"

#include <cstdint>
#include <vector>

struct CMpegScan;
struct PesPacket;

// An MPEG-1 or MPEG-2 program stream: packs, system headers and the PES packets in them.
class CMpegProgramStream {
public:
    explicit CMpegProgramStream(CMpegScan& scan) : m_scan(scan) {}
    // Reads from the pack start code at the reading position on; false when a pack breaks off.
    bool Parse();

private:
    bool ParseMpeg1Pack();
    bool ParseMpeg2PackHeader();
    bool ParseSystemHeader();
    bool ParsePesPacket();
    bool ParseMpeg1Packet();
    // Counts the frames that start in the packet's payload, leaving the reading position where it was.
    void CountFrames(const PesPacket& packet, MpegPayloadKind kind);

    CMpegScan& m_scan;
    std::vector<uint8_t> m_payload;
};
