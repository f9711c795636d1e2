#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The input of a digest that does not fill a whole block yet. Whole blocks go to the compression function
// straight from the caller's data; only a block split across calls is gathered here. The block size is
// given with each call (at most Capacity), so that a sponge's rate can be set at run time.
// compress(blocks, count) takes count whole blocks, one after the other.
template <size_t Capacity> class CBlockBuffer {
public:
    // Bytes gathered towards the next block.
    size_t Count() const { return m_count; }
    const uint8_t* Bytes() const { return m_bytes; }
    void Clear() { m_count = 0; }

    template <typename Compress>
    void Add(const uint8_t* data, size_t n, size_t blockSize, Compress&& compress) {
        if (m_count != 0) {
            const size_t take = std::min(n, blockSize - m_count);
            std::memcpy(m_bytes + m_count, data, take);
            m_count += take;
            if (m_count < blockSize)
                return;
            compress(static_cast<const uint8_t*>(m_bytes), size_t{1});
            m_count = 0;
            data += take;
            n -= take;
        }
        const size_t whole = n / blockSize;
        if (whole != 0) {
            compress(data, whole);
            data += whole * blockSize;
            n -= whole * blockSize;
        }
        if (n != 0)
            std::memcpy(m_bytes, data, n);
        m_count = n;
    }

    // Ends the input the Merkle-Damgard way: the byte first, zeros, then the tail (the encoded length) in
    // the last tailSize bytes of the last block, with a block of its own when the gathered bytes and first
    // leave no room for the tail. Compresses what it completes and leaves the buffer empty.
    template <typename Compress>
    void Finish(uint8_t first, const uint8_t* tail, size_t tailSize, size_t blockSize, Compress&& compress) {
        m_bytes[m_count++] = first;
        if (m_count > blockSize - tailSize) {
            std::memset(m_bytes + m_count, 0, blockSize - m_count);
            compress(static_cast<const uint8_t*>(m_bytes), size_t{1});
            m_count = 0;
        }
        std::memset(m_bytes + m_count, 0, blockSize - tailSize - m_count);
        std::memcpy(m_bytes + blockSize - tailSize, tail, tailSize);
        compress(static_cast<const uint8_t*>(m_bytes), size_t{1});
        m_count = 0;
    }

private:
    uint8_t m_bytes[Capacity] = {};
    size_t m_count = 0;
};
