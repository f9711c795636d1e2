#include "media/mpeg/Ac3Header.h"

#include "media/CodecNames.h"
#include "platform/ByteOrder.h"

namespace {

// Nominal kbit/s of a frame size code, two codes per rate.
constexpr int32_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint8_t kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// Units of 10 Hz by fscod.
constexpr int32_t kFrequencies[3] = {4800, 4410, 3200};

} // namespace

bool ReadAc3Frame(const uint8_t* bytes, size_t size, StreamAudioValues& values) {
    if (size < 7 || Be16(bytes) != 0x0B77)
        return false;
    // CRC, then fscod and frmsizecod; bsid and bsmod; acmod.
    const uint32_t fscod = bytes[4] >> 6;
    const uint32_t frameSizeCode = bytes[4] & 0x3F;
    const uint32_t acmod = bytes[6] >> 5;
    values.format = GetFourCCName(FourCC("AC-3"));
    values.frequency = fscod < 3 ? kFrequencies[fscod] : 0;
    values.bits = 16;
    values.kbitPerSecond = frameSizeCode < 38 ? kAc3Rates[frameSizeCode / 2] : 0;
    values.channels = kAc3Channels[acmod];
    return true;
}
