/*
 * Computes MD5 over a context that holds the four-word state, a 64-bit bit count split into two
 * halves, and a block buffer. Md5Init must be called first. Md5Update adds to the count and passes
 * whole 64-byte blocks to the transform, keeping any remainder in the buffer. Md5Final pads with
 * 0x80 and the bit count, runs the last blocks and writes the 16-byte digest.
 */
#include "documents/Md5.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// F and G are bit selects written with one operation fewer: F picks y where x is set and z
// elsewhere, and G picks x where z is set and y elsewhere.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (z & (x ^ y));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}

// Each step adds the round function, the message word and the constant to a, rotates left by s,
// then adds b. The calls rotate the roles of a to d from step to step instead of moving values
// between variables.
#define AM_MD5_STEP(f, a, b, c, d, k, s, i) a = b + std::rotl(a + f(b, c, d) + block[k] + kT[i], s)

void TransformBlocks(uint32_t state[4], const uint8_t* bytes, size_t count) {
    for (; count != 0; --count, bytes += 64) {
        // The 64 bytes are decoded as sixteen little-endian words, so the transform sees the same
        // words on any host.
        uint32_t block[16];
        for (int i = 0; i < 16; ++i)
            block[i] = Le32(bytes + 4 * i);
        Md5Transform(state, block);
    }
}

} // namespace

void Md5Transform(uint32_t state[4], const uint32_t block[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 16; i += 4) {
        AM_MD5_STEP(F, a, b, c, d, i + 0, 7, i + 0);
        AM_MD5_STEP(F, d, a, b, c, i + 1, 12, i + 1);
        AM_MD5_STEP(F, c, d, a, b, i + 2, 17, i + 2);
        AM_MD5_STEP(F, b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 0; i < 16; i += 4) {
        // Round 2 takes word (1 + 5j) mod 16 for its j-th step, written as offsets from i; for i =
        // 4 the four steps read words 5, 10, 15 and 4.
        AM_MD5_STEP(G, a, b, c, d, (5 * i + 1) & 15, 5, 16 + i);
        AM_MD5_STEP(G, d, a, b, c, (5 * i + 6) & 15, 9, 17 + i);
        AM_MD5_STEP(G, c, d, a, b, (5 * i + 11) & 15, 14, 18 + i);
        AM_MD5_STEP(G, b, c, d, a, (5 * i + 16) & 15, 20, 19 + i);
    }
    for (int i = 0; i < 16; i += 4) {
        // Round 3 takes word (5 + 3j) mod 16 and round 4 takes word 7j mod 16; for i = 0 they read
        // words 5, 8, 11, 14 and 0, 7, 14, 5.
        AM_MD5_STEP(H, a, b, c, d, (3 * i + 5) & 15, 4, 32 + i);
        AM_MD5_STEP(H, d, a, b, c, (3 * i + 8) & 15, 11, 33 + i);
        AM_MD5_STEP(H, c, d, a, b, (3 * i + 11) & 15, 16, 34 + i);
        AM_MD5_STEP(H, b, c, d, a, (3 * i + 14) & 15, 23, 35 + i);
    }
    for (int i = 0; i < 16; i += 4) {
        AM_MD5_STEP(I, a, b, c, d, (7 * i) & 15, 6, 48 + i);
        AM_MD5_STEP(I, d, a, b, c, (7 * i + 7) & 15, 10, 49 + i);
        AM_MD5_STEP(I, c, d, a, b, (7 * i + 14) & 15, 15, 50 + i);
        AM_MD5_STEP(I, b, c, d, a, (7 * i + 21) & 15, 21, 51 + i);
    }
    // The result of the block is added to the incoming state word by word, modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef AM_MD5_STEP

void Md5Init(Md5Context& ctx) {
    ctx = Md5Context{};
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
}

void Md5Update(Md5Context& ctx, const uint8_t* data, size_t n) {
    // An empty update leaves both the count and the buffer untouched.
    if (n == 0)
        return;
    // The two halves are joined, grown by 8n and split again, so a carry reaches the high half.
    // Example: a low half of 0xFFFFFFF8 plus one byte gives a low half of 0 and raises the high
    // half by 1.
    const uint64_t bits = (static_cast<uint64_t>(ctx.bitCount[1]) << 32 | ctx.bitCount[0]) + 8 * uint64_t(n);
    ctx.bitCount[0] = static_cast<uint32_t>(bits);
    ctx.bitCount[1] = static_cast<uint32_t>(bits >> 32);
    ctx.buffer.Add(data, n, 64,
                   [&](const uint8_t* blocks, size_t count) { TransformBlocks(ctx.state, blocks, count); });
}

void Md5Final(Md5Context& ctx) {
    uint8_t length[8];
    // After the padding comes the 64-bit bit count, low half first, each half little-endian.
    StoreLe32(length, ctx.bitCount[0]);
    StoreLe32(length + 4, ctx.bitCount[1]);
    ctx.buffer.Finish(0x80, length, sizeof length, 64, [&](const uint8_t* blocks, size_t count) {
        TransformBlocks(ctx.state, blocks, count);
    });
    // The digest is the four state words in order, each stored little-endian.
    for (int i = 0; i < 4; ++i)
        StoreLe32(ctx.digest + 4 * i, ctx.state[i]);
}
