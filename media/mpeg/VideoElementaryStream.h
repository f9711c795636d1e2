#pragma once

struct CMpegScan;

// An MPEG-1/2 video elementary stream: sequence headers and groups of pictures, without packets. Its
// length comes from the bit rate of the sequence header or from the group-of-pictures time codes.
class CMpegVideoElementaryStream {
public:
    explicit CMpegVideoElementaryStream(CMpegScan& scan) : m_scan(scan) {}
    // Reads from the sequence header at the reading position on.
    bool Parse();

private:
    void ComputeLength();

    CMpegScan& m_scan;
};
