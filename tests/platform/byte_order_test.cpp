// The byte-order loads and stores against Qt's own conversions, at every alignment.
#include "platform/ByteOrder.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <array>
#include <random>

TEST(ByteOrder, LoadsMatchQtAtEveryAlignment) {
    // Fixed seed, so a failing run repeats with the same bytes.
    std::mt19937 random(7);
    std::array<uint8_t, 24> bytes{};
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    // Offsets 0 to 7 from the start of the buffer; 24 bytes leave room for an 8-byte load at
    // offset 7.
    for (size_t at = 0; at < 8; ++at) {
        SCOPED_TRACE(at);
        const uint8_t* p = bytes.data() + at;
        EXPECT_EQ(Le16(p), qFromLittleEndian<quint16>(p));
        EXPECT_EQ(Le32(p), qFromLittleEndian<quint32>(p));
        EXPECT_EQ(Le64(p), qFromLittleEndian<quint64>(p));
        EXPECT_EQ(Be16(p), qFromBigEndian<quint16>(p));
        EXPECT_EQ(Be32(p), qFromBigEndian<quint32>(p));
        EXPECT_EQ(Be64(p), qFromBigEndian<quint64>(p));
        // Be24 reads three bytes, which equal the top three bytes of a big-endian 32-bit load.
        EXPECT_EQ(Be24(p), qFromBigEndian<quint32>(p) >> 8);
        EXPECT_EQ(ByteSwap32(Be32(p)), Le32(p));
    }
    // A big-endian four-character code: its first character in the high byte.
    static_assert(ByteSwap32(FourCC("moov")) == 0x6D6F6F76u);
}

TEST(ByteOrder, StoresMatchQtAtEveryAlignment) {
    const uint64_t value = 0x0123456789ABCDEFull;
    for (size_t at = 0; at < 8; ++at) {
        SCOPED_TRACE(at);
        // Both buffers start zeroed and keep every store. A stray byte written outside a value's
        // width by either side would show up as a difference.
        std::array<uint8_t, 16> ours{}, qt{};
        StoreLe16(ours.data() + at, static_cast<uint16_t>(value));
        qToLittleEndian<quint16>(static_cast<uint16_t>(value), qt.data() + at);
        EXPECT_EQ(ours, qt);
        StoreLe32(ours.data() + at, static_cast<uint32_t>(value));
        qToLittleEndian<quint32>(static_cast<uint32_t>(value), qt.data() + at);
        EXPECT_EQ(ours, qt);
        StoreBe32(ours.data() + at, static_cast<uint32_t>(value));
        qToBigEndian<quint32>(static_cast<uint32_t>(value), qt.data() + at);
        EXPECT_EQ(ours, qt);
        StoreLe64(ours.data() + at, value);
        qToLittleEndian<quint64>(value, qt.data() + at);
        EXPECT_EQ(ours, qt);
        StoreBe64(ours.data() + at, value);
        qToBigEndian<quint64>(value, qt.data() + at);
        EXPECT_EQ(ours, qt);
    }
    // FourCC puts the first character in the lowest byte: 'R' is 0x52, the last pair in the hex
    // value.
    static_assert(FourCC("RIFF") == 0x46464952u);
}
