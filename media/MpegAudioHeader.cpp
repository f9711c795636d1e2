/*
 * Decodes the four-byte MPEG audio frame header into its fields. The helpers derive bit rate,
 * sampling rate, samples per frame and frame length from those fields by table lookup and
 * arithmetic, returning 0 for values out of range.
 */
#include "media/MpegAudioHeader.h"

namespace {

// kbit/s: MPEG-1 layers 1-3, then MPEG-2 and 2.5 layers 1-3.
constexpr uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

constexpr uint32_t kSamplingRates[3] = {44100, 48000, 32000};

} // namespace

int DecodeMpegAudioHeader(const uint8_t bytes[4], CMpegAudioHeader& header) {
    // The first eleven bits must all be set: 0xFF, then the top three bits of the second byte.
    if (bytes[0] != 0xFF || bytes[1] < 0xE0)
        return 0;
    const int versionBits = (bytes[1] >> 3) & 3;
    const int layerBits = (bytes[1] >> 1) & 3;
    const int bitRateIndex = bytes[2] >> 4;
    const int samplingIndex = (bytes[2] >> 2) & 3;
    const int emphasis = bytes[3] & 3;
    // Every check runs before any field is written, which is why a rejected header leaves the
    // struct unchanged.
    if (versionBits == 1 || layerBits == 0 || bitRateIndex == 15 || samplingIndex == 3 || emphasis == 2)
        return 0;
    header.versionBits = versionBits;
    header.versionClass = versionBits == 3 ? 0 : 1;
    header.mpeg25 = versionBits == 0;
    header.layer = 4 - layerBits;
    // The protection bit is 0 when a CRC follows.
    header.crc = (bytes[1] & 1) == 0;
    header.bitRateIndex = bitRateIndex;
    header.samplingIndex = samplingIndex;
    header.padding = (bytes[2] & 2) != 0;
    header.channelMode = bytes[3] >> 6;
    header.modeExtension = (bytes[3] >> 4) & 3;
    header.copyright = (bytes[3] & 8) != 0;
    header.original = (bytes[3] & 4) != 0;
    header.emphasis = emphasis;
    return 1;
}

uint32_t MpegAudioBitRate(int versionClass, int layer, int bitRateIndex) {
    if (versionClass < 0 || versionClass > 1 || layer < 1 || layer > 3 || bitRateIndex < 0 ||
        bitRateIndex > 15)
        return 0;
    return kBitRates[versionClass][layer - 1][bitRateIndex];
}

uint32_t MpegAudioSamplingRate(const CMpegAudioHeader& header) {
    if (header.samplingIndex < 0 || header.samplingIndex > 2)
        return 0;
    const uint32_t rate = kSamplingRates[header.samplingIndex];
    // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rate, e.g. index 0 gives 11025 Hz for
    // MPEG-2.5.
    return header.versionBits == 3 ? rate : header.versionBits == 2 ? rate / 2 : rate / 4;
}

uint32_t MpegAudioSamplesPerFrame(int versionClass, int layer) {
    return layer == 1 ? 384 : layer == 3 && versionClass == 1 ? 576 : 1152;
}

uint32_t MpegAudioFrameLength(int versionClass, int layer, uint32_t kbitPerSecond, uint32_t samplingRate,
                              bool padding) {
    if (versionClass < 0 || versionClass > 1 || layer < 1 || layer > 3 || kbitPerSecond == 0 ||
        samplingRate == 0)
        return 0;
    const uint64_t bitsPerSecond = uint64_t{kbitPerSecond} * 1000;
    const uint32_t pad = padding ? 1 : 0;
    // Example: 32 kbit/s at 32000 Hz gives 12 slots, which is 48 bytes; padding adds one slot.
    if (layer == 1) // 384 samples in slots of four bytes
        return static_cast<uint32_t>((12 * bitsPerSecond / samplingRate + pad) * 4);
    // 1152 samples; layer 3 of the lower sampling frequencies has 576
    const uint64_t factor = layer == 3 && versionClass == 1 ? 72 : 144;
    // The factor is samples per frame over 8, and the division truncates before padding is added.
    // For example, MPEG-2 Layer III at 64 kbit/s and 24000 Hz gives 192 bytes.
    return static_cast<uint32_t>(factor * bitsPerSecond / samplingRate + pad);
}
