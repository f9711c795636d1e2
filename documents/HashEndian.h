/*
 * Loads and stores 32- and 64-bit words in a stated byte order through memcpy, so a pointer of any
 * alignment works. A byte swap happens only when the stated order differs from the native one, and
 * that choice is made at compile time.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Explicit byte-order loads and stores for the hash cores (never pointer casts).
namespace hashendian {

// Example: the bytes 01 02 03 04 load as 0x04030201 here, while Load32BE gives 0x01020304 from the
// same bytes.
inline uint32_t Load32LE(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}
inline uint32_t Load32BE(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}
inline uint64_t Load64LE(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}
inline uint64_t Load64BE(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}
// Each store mirrors its load: the value is swapped first when needed and then copied out, so
// Store32LE followed by Load32LE returns the original value.
inline void Store32LE(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void Store32BE(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void Store64LE(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}
inline void Store64BE(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

} // namespace hashendian
