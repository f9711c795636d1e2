#include "media/VorbisCodecPrivate.h"

#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstring>

namespace {

// Packet type 1, "vorbis", version, channels and sampling rate come before the maximum, nominal and
// minimum rates.
constexpr size_t kNominalOffset = 20;
constexpr size_t kIdentificationSize = 30;

} // namespace

uint32_t VorbisNominalBitRate(const uint8_t* bytes, size_t size) {
    if (size < 1 || bytes[0] != 2)
        return 0;
    // Skip the lacing of the first two packet sizes to reach the identification packet.
    size_t at = 1;
    for (int packet = 0; packet < 2; ++packet) {
        while (at < size && bytes[at] == 0xFF)
            ++at;
        ++at;
    }
    if (at > size || size - at < kIdentificationSize || bytes[at] != 1 ||
        std::memcmp(bytes + at + 1, "vorbis", 6) != 0)
        return 0;
    // The rates are signed: a negative one states nothing.
    const uint32_t nominal = Le32(bytes + at + kNominalOffset);
    return nominal <= INT32_MAX ? nominal : 0;
}
