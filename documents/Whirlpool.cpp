#include "documents/Whirlpool.h"

#include "documents/HashEndian.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// The S-box is built from the mini-boxes E, E^-1 and R of the cipher's definition.
constexpr std::array<uint8_t, 256> MakeSBox() {
    constexpr uint8_t e[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3,
                               0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
    constexpr uint8_t r[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF,
                               0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
    uint8_t eInv[16] = {};
    for (int i = 0; i < 16; ++i)
        eInv[e[i]] = static_cast<uint8_t>(i);
    std::array<uint8_t, 256> s{};
    for (int u = 0; u < 256; ++u) {
        const uint8_t x = e[u >> 4];
        const uint8_t y = eInv[u & 0xF];
        const uint8_t z = r[x ^ y];
        s[u] = static_cast<uint8_t>((e[x ^ z] << 4) | eInv[y ^ z]);
    }
    return s;
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b != 0) {
        if (b & 1)
            p ^= a;
        const bool carry = (a & 0x80) != 0;
        a = static_cast<uint8_t>(a << 1);
        if (carry)
            a ^= 0x1D; // x^8 + x^4 + x^3 + x^2 + 1
        b >>= 1;
    }
    return p;
}

struct Tables {
    std::array<std::array<uint64_t, 256>, 8> c{};
    std::array<uint64_t, 11> rc{};
};

constexpr Tables MakeTables() {
    const std::array<uint8_t, 256> s = MakeSBox();
    constexpr uint8_t row[8] = {1, 1, 4, 1, 8, 5, 2, 9}; // the circulant MDS matrix
    Tables t;
    for (int x = 0; x < 256; ++x) {
        uint64_t v = 0;
        for (int j = 0; j < 8; ++j)
            v = (v << 8) | GfMul(s[x], row[j]);
        for (int k = 0; k < 8; ++k)
            t.c[k][x] = k == 0 ? v : (v >> (8 * k)) | (v << (64 - 8 * k));
    }
    for (int r = 1; r <= 10; ++r) {
        uint64_t v = 0;
        for (int j = 0; j < 8; ++j)
            v = (v << 8) | s[8 * (r - 1) + j];
        t.rc[r] = v;
    }
    return t;
}

constexpr Tables kTables = MakeTables();

inline uint64_t Round(const uint64_t* in, int i) {
    const auto& c = kTables.c;
    return c[0][in[i & 7] >> 56] ^ c[1][(in[(i - 1) & 7] >> 48) & 0xFF] ^
           c[2][(in[(i - 2) & 7] >> 40) & 0xFF] ^ c[3][(in[(i - 3) & 7] >> 32) & 0xFF] ^
           c[4][(in[(i - 4) & 7] >> 24) & 0xFF] ^ c[5][(in[(i - 5) & 7] >> 16) & 0xFF] ^
           c[6][(in[(i - 6) & 7] >> 8) & 0xFF] ^ c[7][in[(i - 7) & 7] & 0xFF];
}

} // namespace

void WhirlpoolTransform(WhirlpoolContext& ctx) {
    uint64_t block[8], key[8], state[8], next[8];
    for (int i = 0; i < 8; ++i) {
        block[i] = hashendian::Load64BE(ctx.buffer + 8 * i);
        key[i] = ctx.hash[i];
        state[i] = block[i] ^ key[i];
    }
    for (int r = 1; r <= 10; ++r) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            next[i] = Round(key, i);
        next[0] ^= kTables.rc[r];
        std::memcpy(key, next, sizeof key);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            next[i] = Round(state, i) ^ key[i];
        std::memcpy(state, next, sizeof state);
    }
    for (int i = 0; i < 8; ++i)
        ctx.hash[i] ^= state[i] ^ block[i];
}

void WhirlpoolInit(WhirlpoolContext& ctx) {
    ctx = WhirlpoolContext{};
}

void WhirlpoolAdd(const uint8_t* data, uint64_t nBits, WhirlpoolContext& ctx) {
    // The 256-bit bit counter grows by nBits, from its least significant byte, with carry.
    uint64_t carry = nBits;
    for (int i = 31; i >= 0 && carry != 0; --i) {
        carry += ctx.bitLength[i];
        ctx.bitLength[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
    uint64_t n = nBits / 8;
    while (n > 0) {
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, 64 - ctx.bufferPos));
        std::memcpy(ctx.buffer + ctx.bufferPos, data, take);
        ctx.bufferPos += take;
        ctx.bufferBits += 8 * take;
        data += take;
        n -= take;
        if (ctx.bufferPos == 64) {
            WhirlpoolTransform(ctx);
            ctx.bufferPos = 0;
            ctx.bufferBits = 0;
        }
    }
}

void WhirlpoolFinish(WhirlpoolContext& ctx, uint8_t out[64]) {
    ctx.buffer[ctx.bufferPos++] = 0x80;
    ctx.bufferBits += 1;
    if (ctx.bufferPos > 32) {
        std::memset(ctx.buffer + ctx.bufferPos, 0, 64 - ctx.bufferPos);
        WhirlpoolTransform(ctx);
        ctx.bufferPos = 0;
    }
    std::memset(ctx.buffer + ctx.bufferPos, 0, 32 - ctx.bufferPos);
    std::memcpy(ctx.buffer + 32, ctx.bitLength, 32);
    WhirlpoolTransform(ctx);
    for (int i = 0; i < 8; ++i)
        hashendian::Store64BE(out + 8 * i, ctx.hash[i]);
    ctx.bufferPos = 0;
    ctx.bufferBits = 0;
}
