#include "documents/Sha3.h"

#include "documents/HashEndian.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

constexpr int kRho[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                          27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                         15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

inline void Permute(uint64_t* st) {
#pragma GCC unroll 24
    for (int round = 0; round < 24; ++round) {
        uint64_t bc[5];
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i)
            bc[i] = st[i] ^ st[i + 5] ^ st[i + 10] ^ st[i + 15] ^ st[i + 20];
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) {
            const uint64_t t = bc[(i + 4) % 5] ^ std::rotl(bc[(i + 1) % 5], 1);
#pragma GCC unroll 5
            for (int j = 0; j < 25; j += 5)
                st[j + i] ^= t;
        }
        uint64_t t = st[1];
#pragma GCC unroll 24
        for (int i = 0; i < 24; ++i) {
            const int j = kPi[i];
            const uint64_t next = st[j];
            st[j] = std::rotl(t, kRho[i]);
            t = next;
        }
#pragma GCC unroll 5
        for (int j = 0; j < 25; j += 5) {
            const uint64_t a0 = st[j], a1 = st[j + 1], a2 = st[j + 2], a3 = st[j + 3], a4 = st[j + 4];
            st[j] = a0 ^ (~a1 & a2);
            st[j + 1] = a1 ^ (~a2 & a3);
            st[j + 2] = a2 ^ (~a3 & a4);
            st[j + 3] = a3 ^ (~a4 & a0);
            st[j + 4] = a4 ^ (~a0 & a1);
        }
        st[0] ^= kRoundConstants[round];
    }
}

inline void XorByte(uint64_t state[25], uint32_t pos, uint8_t byte) {
    state[pos / 8] ^= static_cast<uint64_t>(byte) << (8 * (pos % 8));
}

// Whole blocks of the rate, with the state in locals from the first block to the last. Returns the bytes
// taken.
size_t KeccakFastAbsorb(uint64_t state[25], uint32_t laneCount, const uint8_t* data, size_t n) {
    uint64_t st[25];
    std::copy(state, state + 25, st);
    const size_t blockBytes = size_t(laneCount) * 8;
    size_t done = 0;
    while (n - done >= blockBytes) {
        for (uint32_t i = 0; i < laneCount; ++i)
            st[i] ^= hashendian::Load64LE(data + done + 8 * i);
        Permute(st);
        done += blockBytes;
    }
    std::copy(st, st + 25, state);
    return done;
}

int KeccakAbsorb(Sha3Context& ctx, const uint8_t* data, size_t n) {
    if (ctx.squeezing)
        return 1;
    const uint32_t rateBytes = ctx.rateBits / 8;
    while (n > 0) {
        if (ctx.bytePos == 0 && n >= rateBytes && rateBytes % 8 == 0) {
            const size_t done = KeccakFastAbsorb(ctx.state, rateBytes / 8, data, n);
            data += done;
            n -= done;
            continue;
        }
        const size_t piece = std::min<size_t>(n, rateBytes - ctx.bytePos);
        for (size_t i = 0; i < piece; ++i)
            XorByte(ctx.state, ctx.bytePos + static_cast<uint32_t>(i), data[i]);
        ctx.bytePos += static_cast<uint32_t>(piece);
        data += piece;
        n -= piece;
        if (ctx.bytePos == rateBytes) {
            Permute(ctx.state);
            ctx.bytePos = 0;
        }
    }
    return 0;
}

} // namespace

void KeccakPermute(uint64_t state[25]) {
    Permute(state);
}

void Sha3Init(Sha3Context& ctx, uint32_t rateBits, uint32_t digestBits, uint8_t suffix) {
    ctx = Sha3Context{};
    ctx.rateBits = rateBits;
    ctx.digestBits = digestBits;
    ctx.suffix = suffix;
}

int KeccakUpdate(Sha3Context& ctx, const uint8_t* data, uint64_t nBits) {
    if (ctx.squeezing)
        return 1;
    return KeccakAbsorb(ctx, data, static_cast<size_t>(nBits / 8));
}

int KeccakFinal(Sha3Context& ctx, uint8_t suffix) {
    if (suffix == 0 || ctx.squeezing)
        return 1;
    const uint32_t rateBytes = ctx.rateBits / 8;
    XorByte(ctx.state, ctx.bytePos, suffix);
    if ((suffix & 0x80) != 0 && ctx.bytePos == rateBytes - 1)
        Permute(ctx.state);
    XorByte(ctx.state, rateBytes - 1, 0x80);
    Permute(ctx.state);
    ctx.bytePos = 0;
    ctx.squeezing = 1;
    return 0;
}

int KeccakSqueeze(Sha3Context& ctx, uint8_t* out, size_t n) {
    if (!ctx.squeezing)
        KeccakFinal(ctx, 0x01);
    const uint32_t rateBytes = ctx.rateBits / 8;
    for (size_t i = 0; i < n; ++i) {
        if (ctx.bytePos == rateBytes) {
            Permute(ctx.state);
            ctx.bytePos = 0;
        }
        out[i] = static_cast<uint8_t>(ctx.state[ctx.bytePos / 8] >> (8 * (ctx.bytePos % 8)));
        ++ctx.bytePos;
    }
    return 0;
}
