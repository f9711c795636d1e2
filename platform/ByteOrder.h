#pragma once

#include <QtEndian>

#include <cstdint>

// Little- and big-endian values of a byte block, at an offset the caller has checked, and their stores:
// the names the readers and digest cores use for Qt's unaligned conversions.

inline uint16_t Le16(const uint8_t* p) {
    return qFromLittleEndian<uint16_t>(p);
}
inline uint32_t Le32(const uint8_t* p) {
    return qFromLittleEndian<uint32_t>(p);
}
inline uint64_t Le64(const uint8_t* p) {
    return qFromLittleEndian<uint64_t>(p);
}
inline uint16_t Be16(const uint8_t* p) {
    return qFromBigEndian<uint16_t>(p);
}
inline uint32_t Be24(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | Be16(p + 1);
}
inline uint32_t Be32(const uint8_t* p) {
    return qFromBigEndian<uint32_t>(p);
}
inline uint64_t Be64(const uint8_t* p) {
    return qFromBigEndian<uint64_t>(p);
}

inline void StoreLe16(uint8_t* p, uint16_t v) {
    qToLittleEndian(v, p);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    qToLittleEndian(v, p);
}
inline void StoreLe64(uint8_t* p, uint64_t v) {
    qToLittleEndian(v, p);
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
    qToBigEndian(v, p);
}
inline void StoreBe64(uint8_t* p, uint64_t v) {
    qToBigEndian(v, p);
}

// The value with its bytes in the other order.
constexpr uint32_t ByteSwap32(uint32_t v) {
    return qbswap(v);
}

// A four-character code as a number with its first character in the low byte.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}
