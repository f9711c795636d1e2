#pragma once

struct CMpegScan;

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

    CMpegScan& m_scan;
};
