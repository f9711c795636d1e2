/*
 * Turns fixed-width integers into big- or little-endian byte strings for crafted test files; the
 * sized wrappers fix the width, so a literal argument cannot pick a wrong T.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>

// Fixed-width integers as the bytes a crafted file holds them in.
template <typename T> QByteArray BigEndianBytes(T v) {
    // The buffer is exactly sizeof(T) bytes and written in place, so Be32(1) gives 00 00 00 01 and
    // Le32(1) gives 01 00 00 00.
    QByteArray b(sizeof(T), '\0');
    qToBigEndian(v, b.data());
    return b;
}
template <typename T> QByteArray LittleEndianBytes(T v) {
    QByteArray b(sizeof(T), '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray Be16(uint16_t v) {
    return BigEndianBytes(v);
}
inline QByteArray Be32(uint32_t v) {
    return BigEndianBytes(v);
}
inline QByteArray Be64(uint64_t v) {
    return BigEndianBytes(v);
}
inline QByteArray Le16(uint16_t v) {
    return LittleEndianBytes(v);
}
inline QByteArray Le32(uint32_t v) {
    return LittleEndianBytes(v);
}
inline QByteArray Le64(uint64_t v) {
    return LittleEndianBytes(v);
}
