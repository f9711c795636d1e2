#pragma once

#include <cstdint>

// The fields of an MPEG audio frame header.
struct CMpegAudioHeader {
    int versionClass = 0;  // 0 MPEG-1, 1 MPEG-2 or MPEG-2.5
    bool mpeg25 = false;   // MPEG-2.5
    int versionBits = 0;   // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    int layer = 0;         // 1-3
    bool crc = false;      // protected by a CRC
    int bitRateIndex = 0;  // 0-14
    int samplingIndex = 0; // 0-2
    bool padding = false;
    int channelMode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int modeExtension = 0;
    bool copyright = false;
    bool original = false;
    int emphasis = 0; // 0 none, 1 50/15 ms, 3 CCITT J.17
};

// Decodes four header bytes in file order; nonzero when they form a valid frame header (sync, version,
// layer, bit-rate index, sampling index and emphasis in range). An invalid header leaves header as it was.
int DecodeMpegAudioHeader(const uint8_t bytes[4], CMpegAudioHeader& header);

// Bit rate in kbit/s by version class (0, 1), layer (1-3) and bit-rate index (0-15); 0 for index 0, index
// 15 and anything out of range.
uint32_t MpegAudioBitRate(int versionClass, int layer, int bitRateIndex);

// Sampling rate in Hz of a decoded header.
uint32_t MpegAudioSamplingRate(const CMpegAudioHeader& header);

// Samples in one frame by version class (0, 1) and layer (1-3): 384 in Layer I, 1152 in Layer II and in
// MPEG-1 Layer III, 576 in the Layer III of the lower sampling rates.
uint32_t MpegAudioSamplesPerFrame(int versionClass, int layer);

// Bytes of one frame, padding included, by version class (0, 1), layer (1-3), bit rate in kbit/s, sampling
// rate in Hz and padding bit; 0 for the free format (bit rate 0) and anything out of range.
uint32_t MpegAudioFrameLength(int versionClass, int layer, uint32_t kbitPerSecond, uint32_t samplingRate,
                              bool padding);
