#pragma once

#include <cstddef>
#include <cstdint>

// The bits of a byte block, most significant first; a read past the end gives 0 bits and marks the reader.
class CBitReader {
public:
    CBitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(size * 8) {}

    // The next count bits (32 at most) as a number.
    uint32_t Read(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value <<= 1;
            if (m_position >= m_bits) {
                m_overrun = true;
                continue;
            }
            value |= (m_data[m_position / 8] >> (7 - m_position % 8)) & 1u;
            ++m_position;
        }
        return value;
    }
    size_t Left() const { return m_bits - m_position; }
    // Whether a read went past the end.
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_position = 0;
    bool m_overrun = false;
};
