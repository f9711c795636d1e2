// The first component of each numeric format, stored in either byte order by Qt's own conversions.
#include "media/ExifDirectory.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

// The bytes of one component of the format: two components for the rationals.
std::vector<uint8_t> Stored(uint16_t format, double value, bool bigEndian) {
    // The buffer is sized by ExifFormatSize, so a format not listed in the switch comes back as
    // zero bytes of that size; put writes v in the requested byte order at byte offset at.
    std::vector<uint8_t> b(ExifFormatSize(format));
    const auto put = [&](auto v, size_t at) {
        // The lambda is generic, so the type each case casts to decides whether 2, 4 or 8 bytes
        // are written.
        bigEndian ? qToBigEndian(v, b.data() + at) : qToLittleEndian(v, b.data() + at);
    };
    switch (format) {
    case 3:
        put(static_cast<uint16_t>(value), 0);
        break;
    case 4:
        put(static_cast<uint32_t>(value), 0);
        break;
    case 5: // value * 8 / 8
        // Scaling by the denominator 8 keeps the case values exact: 300.125 is stored as 2401/8
        // and -0.375 as -3/8.
        put(static_cast<uint32_t>(value * 8), 0);
        put(uint32_t{8}, 4);
        break;
    case 8:
        put(static_cast<int16_t>(value), 0);
        break;
    case 9:
        put(static_cast<int32_t>(value), 0);
        break;
    case 10:
        put(static_cast<int32_t>(value * 8), 0);
        put(int32_t{8}, 4);
        break;
    case 11:
        // The float's bit pattern is stored; 1.5 converts to float without loss, so the exact
        // comparison later still holds.
        put(std::bit_cast<uint32_t>(static_cast<float>(value)), 0);
        break;
    case 12:
        put(std::bit_cast<uint64_t>(value), 0);
        break;
    }
    return b;
}

} // namespace

TEST(ExifDirectory, NumbersInEitherByteOrder) {
    const struct {
        uint16_t format;
        double value;
    } cases[] = {
        {3, 0xA1B2}, {4, 0xA1B2C3D4u}, {5, 300.125}, {8, -2},
        {9, -70000}, {10, -0.375},     {11, 1.5},    {12, -1234.5678},
    };
    for (const bool bigEndian : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "format " << c.format << (bigEndian ? " big" : " little") << "-endian");
            // A value of more than four bytes lies after the entry's own field.
            std::vector<uint8_t> block(8);
            const std::vector<uint8_t> value = Stored(c.format, c.value, bigEndian);
            ExifEntry entry;
            entry.format = c.format;
            entry.count = 1;
            entry.byteCount = static_cast<uint32_t>(value.size());
            if (value.size() <= 4) {
                std::memcpy(entry.field, value.data(), value.size());
            } else {
                // Offset 8 points past the block's leading zero bytes, so a reader that ignored
                // valueOffset would read zeros instead of the value.
                entry.valueOffset = block.size();
                block.insert(block.end(), value.begin(), value.end());
            }
            CExifMemorySource source(block.data(), block.size());
            CExifDirectoryReader reader(source, bigEndian);
            // Exact equality is intended: every case value, including 0xA1B2C3D4 and the double
            // -1234.5678, survives the round trip without rounding.
            EXPECT_EQ(reader.Number(entry), c.value);
        }
    }
}
