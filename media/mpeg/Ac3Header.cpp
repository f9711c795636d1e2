#include "media/mpeg/Ac3Header.h"

#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/mpeg/FrameSearch.h"
#include "platform/ByteOrder.h"

namespace {

constexpr uint16_t kSyncWord = 0x0B77;
// Nominal kbit/s of a frame size code, two codes per rate.
constexpr int32_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint8_t kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// Hz by fscod; E-AC-3's reduced rates by fscod2.
constexpr uint32_t kFrequencies[3] = {48000, 44100, 32000};
constexpr uint32_t kReducedFrequencies[3] = {24000, 22050, 16000};
constexpr uint32_t kBlocks[4] = {1, 2, 3, 6};

bool ReadAc3(const uint8_t* bytes, StreamAudioValues& values, uint32_t& frameBytes) {
    // CRC; fscod and frmsizecod; bsid and bsmod; acmod, then the mix levels its channels have, then lfeon.
    const uint32_t fscod = bytes[4] >> 6;
    const uint32_t frameSizeCode = bytes[4] & 0x3F;
    if (fscod == 3 || frameSizeCode >= 38)
        return false;
    const uint32_t acmod = bytes[6] >> 5;
    int lfeBit = 3;
    if ((acmod & 1) && acmod != 1)
        lfeBit += 2;
    if (acmod & 4)
        lfeBit += 2;
    if (acmod == 2)
        lfeBit += 2;
    const bool lfe = (Be16(bytes + 6) >> (15 - lfeBit)) & 1;
    const int32_t kbitPerSecond = kAc3Rates[frameSizeCode / 2];
    // 16-bit words: 96000 / rate words per kbit/s; 44.1 kHz pads odd codes by one.
    const uint32_t words = static_cast<uint32_t>(kbitPerSecond) * 96000 / kFrequencies[fscod] +
                           (fscod == 1 ? (frameSizeCode & 1) : 0);
    frameBytes = words * 2;
    values.format = GetFourCCName(FourCC("AC-3"));
    values.frequency = static_cast<int32_t>(kFrequencies[fscod] / 10);
    values.kbitPerSecond = kbitPerSecond;
    values.channels = static_cast<uint8_t>(kAcmodChannels[acmod] + (lfe ? 1 : 0));
    values.bits = 16;
    values.samplesPerFrame = 1536;
    return true;
}

bool ReadEac3(const uint8_t* bytes, StreamAudioValues& values, uint32_t& frameBytes) {
    // strmtyp, substreamid, frmsiz; fscod, fscod2 or numblkscod, acmod, lfeon. A dependent substream
    // (strmtyp 1) only adds channels to the independent one before it.
    if ((bytes[2] >> 6) == 1)
        return false;
    const uint32_t frameWords = (Be16(bytes + 2) & 0x7FF) + 1;
    const uint32_t fscod = bytes[4] >> 6;
    const uint32_t code = (bytes[4] >> 4) & 3;
    const uint32_t acmod = (bytes[4] >> 1) & 7;
    const bool lfe = bytes[4] & 1;
    if (fscod == 3 && code == 3)
        return false;
    const uint32_t rate = fscod == 3 ? kReducedFrequencies[code] : kFrequencies[fscod];
    const uint32_t samples = 256 * (fscod == 3 ? 6 : kBlocks[code]);
    frameBytes = frameWords * 2;
    values.format = GetFourCCName(FourCC("EC-3"));
    values.frequency = static_cast<int32_t>(rate / 10);
    values.kbitPerSecond = KbitPerSecond(static_cast<double>(frameBytes) * 8 * rate / samples);
    values.channels = static_cast<uint8_t>(kAcmodChannels[acmod] + (lfe ? 1 : 0));
    values.bits = 16;
    values.samplesPerFrame = samples;
    return true;
}

} // namespace

bool ReadAc3Frame(const uint8_t* bytes, size_t size, StreamAudioValues& values, uint32_t& frameBytes) {
    if (size < 8 || Be16(bytes) != kSyncWord)
        return false;
    // bsid: up to 10 is AC-3, 11 to 16 E-AC-3.
    const uint32_t bsid = bytes[5] >> 3;
    if (bsid <= 10)
        return ReadAc3(bytes, values, frameBytes);
    if (bsid <= 16)
        return ReadEac3(bytes, values, frameBytes);
    return false;
}

FrameConfirmation FindAc3Frame(const uint8_t* bytes, size_t size, StreamAudioValues& values) {
    const auto readAt = [&](size_t at, StreamAudioValues& found) -> size_t {
        uint32_t frameBytes = 0;
        return ReadAc3Frame(bytes + at, size - at, found, frameBytes) ? frameBytes : 0;
    };
    const auto syncAt = [&](size_t at) { return Be16(bytes + at) == kSyncWord; };
    return FindConfirmedFrame(size, 2, values, readAt, syncAt);
}
