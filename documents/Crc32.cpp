/*
 * Builds the CRC-32 lookup tables at compile time and advances a register held by the caller over
 * a run of bytes. Whole eight-byte groups go through the slicing tables, and the tail goes one
 * byte at a time; Crc32 wraps this with the preset and the final complement.
 */
#include "documents/Crc32.h"

#include "platform/ByteOrder.h"

namespace {

constexpr Crc32Tables MakeTables() {
    Crc32Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    // Slicing by eight: t[k][i] is the register after i went through k further zero bytes.
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Crc32Tables kTables = MakeTables();

} // namespace

const Crc32Tables& Crc32Table() {
    return kTables;
}

uint32_t UpdateCrc32Register(uint32_t reg, const uint8_t* data, size_t n) {
    const auto& t = kTables;
    while (n >= 8) {
        // The register is XORed into the first four little-endian bytes only, because it is 32
        // bits wide; the other four bytes carry none of its state.
        const uint32_t lo = Le32(data) ^ reg;
        const uint32_t hi = Le32(data + 4);
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        n -= 8;
    }
    while (n-- > 0)
        reg = t[0][(reg ^ *data++) & 0xFF] ^ (reg >> 8);
    return reg;
}

uint32_t Crc32(const uint8_t* data, size_t n) {
    return UpdateCrc32Register(0xFFFFFFFFu, data, n) ^ 0xFFFFFFFFu;
}
