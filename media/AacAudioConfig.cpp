#include "media/AacAudioConfig.h"

#include "media/BitReader.h"

namespace {

constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
// Output channels by channel configuration; 0 where the configuration does not say.
constexpr uint8_t kChannels[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};

constexpr uint32_t kObjectSbr = 5;
constexpr uint32_t kObjectPs = 29;
constexpr uint32_t kObjectErBsac = 22;
constexpr uint32_t kSyncSbr = 0x2B7;
constexpr uint32_t kSyncPs = 0x548;

uint32_t ReadObjectType(CBitReader& bits) {
    const uint32_t type = bits.Read(5);
    return type == 31 ? 32 + bits.Read(6) : type;
}

uint32_t ReadFrequency(CBitReader& bits) {
    const uint32_t index = bits.Read(4);
    if (index == 15)
        return bits.Read(24);
    return AacSamplingFrequency(index);
}

bool IsGeneralAudio(uint32_t type) {
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        return true;
    default:
        return false;
    }
}

// The general-audio specific configuration; false where what follows cannot be found (a program
// configuration element, which this reader does not walk).
bool SkipGeneralAudioConfig(CBitReader& bits, uint32_t type, uint32_t channelConfiguration) {
    bits.Read(1); // frame length flag
    if (bits.Read(1) != 0)
        bits.Read(14); // core coder delay
    const uint32_t extension = bits.Read(1);
    if (channelConfiguration == 0)
        return false;
    if (type == 6 || type == 20)
        bits.Read(3); // layer number
    if (extension != 0) {
        if (type == kObjectErBsac)
            bits.Read(16); // number of subframes, layer length
        if (type == 17 || type == 19 || type == 20 || type == 23)
            bits.Read(3); // resilience flags
        bits.Read(1);
    }
    return !bits.Overrun();
}

// Sets rate and channels where the stated values are known.
void Store(uint32_t rate, uint32_t channelConfiguration, bool ps, AacAudioConfig& config) {
    if (rate != 0)
        config.sampleRate = rate;
    uint8_t channels = kChannels[channelConfiguration & 15];
    // Parametric stereo makes two channels of one.
    if (ps && channels == 1)
        channels = 2;
    if (channels != 0)
        config.channels = channels;
}

} // namespace

uint32_t AacSamplingFrequency(uint32_t index) {
    return index < 13 ? kRates[index] : 0;
}

bool ParseAacAudioConfig(const uint8_t* data, size_t size, AacAudioConfig& config) {
    CBitReader bits(data, size);
    uint32_t type = ReadObjectType(bits);
    const uint32_t coreRate = ReadFrequency(bits);
    const uint32_t channelConfiguration = bits.Read(4);
    if (bits.Overrun())
        return false;
    uint32_t rate = coreRate;
    bool sbr = false;
    bool ps = false;
    if (type == kObjectSbr || type == kObjectPs) {
        sbr = true;
        ps = type == kObjectPs;
        const uint32_t extensionRate = ReadFrequency(bits);
        type = ReadObjectType(bits);
        if (!bits.Overrun() && extensionRate != 0)
            rate = extensionRate;
    }
    // The backward-compatible extensions follow a general-audio configuration.
    if (!sbr && IsGeneralAudio(type) && SkipGeneralAudioConfig(bits, type, channelConfiguration) &&
        bits.Left() >= 16 && bits.Read(11) == kSyncSbr && ReadObjectType(bits) == kObjectSbr &&
        bits.Read(1) != 0) {
        const uint32_t extensionRate = ReadFrequency(bits);
        if (!bits.Overrun() && extensionRate != 0)
            rate = extensionRate;
        if (bits.Left() >= 12 && bits.Read(11) == kSyncPs)
            ps = bits.Read(1) != 0 && !bits.Overrun();
    }
    config.coreSampleRate = coreRate;
    Store(rate, channelConfiguration, ps, config);
    return true;
}
