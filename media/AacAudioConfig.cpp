#include "media/AacAudioConfig.h"

namespace {

// Reads bits most significant first; reads past the end give false.
class BitReader {
public:
    BitReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool Read(int count, uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit / 8 >= m_size)
                return false;
            const uint32_t bit = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
            value = (value << 1) | bit;
            ++m_bit;
        }
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_bit = 0;
};

constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

} // namespace

uint32_t AacSamplingFrequency(uint32_t index) {
    return index < 13 ? kRates[index] : 0;
}

uint32_t AacConfigSamplingRate(const uint8_t* bytes, size_t size) {
    BitReader bits(bytes, size);
    uint32_t objectType = 0;
    if (!bits.Read(5, objectType))
        return 0;
    // Object type 31 escapes to a six-bit extension.
    uint32_t extension = 0;
    if (objectType == 31 && !bits.Read(6, extension))
        return 0;
    uint32_t index = 0;
    if (!bits.Read(4, index))
        return 0;
    if (index == 15) {
        uint32_t rate = 0;
        return bits.Read(24, rate) ? rate : 0;
    }
    return AacSamplingFrequency(index);
}
