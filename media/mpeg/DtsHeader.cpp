#include "media/mpeg/DtsHeader.h"

#include "media/mpeg/FrameSearch.h"
#include "platform/ByteOrder.h"

namespace {

constexpr uint32_t kSyncWord = 0x7FFE8001;

constexpr uint8_t kDtsChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
constexpr int32_t kDtsFrequencies[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                         44100, 0,    0,     12000, 24000, 48000, 0,     0};
constexpr int32_t kDtsRates[25] = {32,  56,  64,  96,  112,  128,  192,  224,  256,  320,  384,  448, 512,
                                   576, 640, 768, 960, 1024, 1152, 1280, 1344, 1408, 1411, 1472, 1536};
constexpr uint8_t kDtsBits[6] = {16, 16, 20, 20, 24, 24};

// count (at most 32) bits from the bit offset of bytes, most significant first; the caller checks that the
// bytes hold them.
uint32_t FieldAt(const uint8_t* bytes, size_t bit, int count) {
    uint64_t value = 0;
    for (size_t i = bit / 8; i <= (bit + count - 1) / 8; ++i)
        value = (value << 8) | bytes[i];
    const size_t end = ((bit + count - 1) / 8 + 1) * 8;
    return static_cast<uint32_t>((value >> (end - bit - count)) & ((uint64_t{1} << count) - 1));
}

} // namespace

bool ReadDtsFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values, uint32_t& frameBytes) {
    // Sync word, FTYPE, SHORT, CPF, NBLKS, FSIZE, AMODE, SFREQ, RATE; MIX, DYNF, TIMEF, AUXF, HDCD,
    // EXT_AUDIO_ID, EXT_AUDIO, ASPF, LFF, HFLAG; the header CRC; FILTS, VERNUM, CHIST; PCMR.
    if (size < 12 || Be32(bytes) != kSyncWord)
        return false;
    const bool crc = FieldAt(bytes, 38, 1) != 0;
    if (size < (crc ? 15u : 13u))
        return false;
    const uint32_t amode = FieldAt(bytes, 60, 6);
    const uint32_t sfreq = FieldAt(bytes, 66, 4);
    const uint32_t rate = FieldAt(bytes, 70, 5);
    const uint32_t pcmr = FieldAt(bytes, crc ? 111 : 95, 3);
    values.format = QStringLiteral("DTS");
    values.channels = amode < 16 ? kDtsChannels[amode] : 0;
    values.frequency = kDtsFrequencies[sfreq] / 10;
    values.kbitPerSecond = rate < 25 ? kDtsRates[rate] : 0;
    values.bits = pcmr < 6 ? kDtsBits[pcmr] : 0;
    // NBLKS: the blocks of 32 samples minus one; FSIZE: the frame's bytes minus one.
    values.samplesPerFrame = (FieldAt(bytes, 39, 7) + 1) * 32;
    frameBytes = FieldAt(bytes, 46, 14) + 1;
    return true;
}

FrameConfirmation FindDtsFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values) {
    const auto readAt = [&](size_t at, StreamAudioValues& found) -> size_t {
        uint32_t frameBytes = 0;
        return ReadDtsFrame(bytes + at, size - at, found, frameBytes) ? frameBytes : 0;
    };
    const auto syncAt = [&](size_t at) { return Be32(bytes + at) == kSyncWord; };
    return FindConfirmedFrame(size, 4, values, readAt, syncAt);
}
