/*
 * Reads the quantisation, frequency and channel fields from the fifth header byte, then derives
 * the bit rate; frequency is kept in tens of Hz, so 4800 stands for 48 kHz.
 */
#include "media/mpeg/LpcmHeader.h"

#include "media/BitRate.h"

bool ReadLpcmHeader(const uint8_t* bytes, size_t size, StreamAudioValues& values) {
    if (size < 6)
        return false;
    static constexpr uint8_t kBits[3] = {16, 20, 24};
    const uint32_t quantisation = bytes[4] >> 6;
    const uint32_t frequency = (bytes[4] >> 4) & 3;
    values.format = QStringLiteral("DVD Audio (LPCM)");
    values.bits = quantisation < 3 ? kBits[quantisation] : 0;
    values.frequency = frequency == 0 ? 4800 : frequency == 1 ? 9600 : 0;
    values.channels = static_cast<uint8_t>((bytes[4] & 7) + 1);
    // The factor 10 turns tens of Hz back into Hz: 2 channels of 16 bits at 48000 Hz give 1536000
    // bit/s.
    values.kbitPerSecond = KbitPerSecond(10.0 * values.channels * values.bits * values.frequency);
    return true;
}
