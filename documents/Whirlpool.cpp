#include "documents/Whirlpool.h"

#include "platform/ByteOrder.h"

#include "documents/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    std::array<uint8_t, 256> s{};
    std::array<std::array<uint64_t, 256>, 8> c{};
    std::array<uint64_t, 11> rc{};
};

constexpr Tables MakeTables() {
    const std::array<uint8_t, 256> s = MakeSBox();
    constexpr uint8_t row[8] = {1, 1, 4, 1, 8, 5, 2, 9}; // the circulant MDS matrix
    Tables t;
    t.s = s;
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

// One round of the rows in into out (which holds the round key): each word's bytes are taken from the
// least significant up, column k's table entry going to row j + k.
inline void RoundInto(const uint64_t* in, uint64_t* out) {
    const auto& c = kTables.c;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        uint64_t x = in[j];
#pragma GCC unroll 8
        for (int k = 7; k > 0; --k) {
            out[(j + k) & 7] ^= c[k][static_cast<uint8_t>(x)];
            x >>= 8;
        }
        out[j] ^= c[0][x];
    }
}

#if defined(__x86_64__)

// Byte p = 8i + j of a vector holds row i, column j of the 8x8 matrix.
struct VectorTables {
    // Round r's key constant: row 0 holds S-box entries 8(r-1)..8(r-1)+7, the other rows zero.
    std::array<std::array<uint8_t, 64>, 11> rc{};
    // P_d: ShiftColumns followed by taking, for output (i, j), column (j - d) of the shifted row, i.e.
    // input ((i - j + d) mod 8, (j - d) mod 8). MixRows is the sum over d of c[d] times P_d.
    std::array<std::array<uint8_t, 64>, 8> permute{};
    // Reverses the bytes of each 64-bit word (a row between its word form and the vector form).
    std::array<uint8_t, 64> swap{};
};

constexpr VectorTables MakeVectorTables() {
    VectorTables v;
    for (int r = 1; r <= 10; ++r)
        for (int j = 0; j < 8; ++j)
            v.rc[r][j] = kTables.s[8 * (r - 1) + j];
    for (int d = 0; d < 8; ++d)
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                v.permute[d][8 * i + j] = static_cast<uint8_t>(8 * ((i - j + d + 16) % 8) + (j - d + 8) % 8);
    for (int p = 0; p < 64; ++p)
        v.swap[p] = static_cast<uint8_t>((p & ~7) % 16 + 7 - (p & 7));
    return v;
}

constexpr VectorTables kVector = MakeVectorTables();

// The 8x8 bit matrix of multiplication by c, as GF2P8AFFINEQB takes it: byte 7 - i selects the input
// bits that sum to output bit i.
constexpr uint64_t MulMatrix(uint8_t c) {
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i) {
        uint64_t row = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((GfMul(c, static_cast<uint8_t>(1u << bit)) >> i) & 1)
                row |= 1u << bit;
        m |= row << (8 * (7 - i));
    }
    return m;
}

#define AM_WHIRLPOOL_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,gfni")))

struct VectorConstants {
    __m512i s0, s1, s2, s3;
    __m512i p[8];
    __m512i mul2, mul4, mul8;
};

// Byte permute; the all-ones zero mask form, as the plain one trips GCC 12's uninitialized-value warning.
AM_WHIRLPOOL_TARGET inline __m512i Permute(__m512i index, __m512i a) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, a);
}

// SubBytes, ShiftColumns and MixRows of one matrix.
AM_WHIRLPOOL_TARGET inline __m512i Mix(__m512i a, const VectorConstants& k) {
    const __mmask64 high = _mm512_movepi8_mask(a);
    const __m512i low = _mm512_permutex2var_epi8(k.s0, a, k.s1);
    const __m512i upper = _mm512_permutex2var_epi8(k.s2, a, k.s3);
    const __m512i b = _mm512_mask_blend_epi8(high, low, upper);
    const __m512i b2 = _mm512_gf2p8affine_epi64_epi8(b, k.mul2, 0);
    const __m512i b4 = _mm512_gf2p8affine_epi64_epi8(b, k.mul4, 0);
    const __m512i b8 = _mm512_gf2p8affine_epi64_epi8(b, k.mul8, 0);
    const __m512i b5 = _mm512_xor_si512(b4, b);
    const __m512i b9 = _mm512_xor_si512(b8, b);
    // Circulant row 1, 1, 4, 1, 8, 5, 2, 9.
    const __m512i t0 =
        _mm512_ternarylogic_epi64(Permute(k.p[0], b), Permute(k.p[1], b), Permute(k.p[2], b4), 0x96);
    const __m512i t1 =
        _mm512_ternarylogic_epi64(Permute(k.p[3], b), Permute(k.p[4], b8), Permute(k.p[5], b5), 0x96);
    const __m512i t2 = _mm512_xor_si512(Permute(k.p[6], b2), Permute(k.p[7], b9));
    return _mm512_ternarylogic_epi64(t0, t1, t2, 0x96);
}

#endif

} // namespace

void WhirlpoolBlocksPortable(uint64_t hash[8], const uint8_t* blocks, size_t count) {
    for (; count != 0; --count, blocks += 64) {
        uint64_t block[8], key[8], state[8], next[8];
        for (int i = 0; i < 8; ++i) {
            block[i] = Be64(blocks + 8 * i);
            key[i] = hash[i];
            state[i] = block[i] ^ key[i];
        }
        for (int r = 1; r <= 10; ++r) {
            next[0] = kTables.rc[r];
            for (int i = 1; i < 8; ++i)
                next[i] = 0;
            RoundInto(key, next);
            std::memcpy(key, next, sizeof key);
            RoundInto(state, next);
            std::memcpy(state, next, sizeof state);
        }
        for (int i = 0; i < 8; ++i)
            hash[i] ^= state[i] ^ block[i];
    }
}

#if defined(__x86_64__)
AM_WHIRLPOOL_TARGET void WhirlpoolBlocksAvx512(uint64_t hash[8], const uint8_t* blocks, size_t count) {
    VectorConstants k;
    k.s0 = _mm512_loadu_si512(kTables.s.data());
    k.s1 = _mm512_loadu_si512(kTables.s.data() + 64);
    k.s2 = _mm512_loadu_si512(kTables.s.data() + 128);
    k.s3 = _mm512_loadu_si512(kTables.s.data() + 192);
    for (int d = 0; d < 8; ++d)
        k.p[d] = _mm512_loadu_si512(kVector.permute[size_t(d)].data());
    k.mul2 = _mm512_set1_epi64(static_cast<long long>(MulMatrix(2)));
    k.mul4 = _mm512_set1_epi64(static_cast<long long>(MulMatrix(4)));
    k.mul8 = _mm512_set1_epi64(static_cast<long long>(MulMatrix(8)));
    __m512i rc[11];
    for (int r = 1; r <= 10; ++r)
        rc[r] = _mm512_loadu_si512(kVector.rc[size_t(r)].data());
    const __m512i swap = _mm512_loadu_si512(kVector.swap.data());
    __m512i h = _mm512_shuffle_epi8(_mm512_loadu_si512(hash), swap);
    for (; count != 0; --count, blocks += 64) {
        const __m512i m = _mm512_loadu_si512(blocks);
        __m512i key = h;
        __m512i state = _mm512_xor_si512(m, h);
#pragma GCC unroll 10
        for (int r = 1; r <= 10; ++r) {
            key = _mm512_xor_si512(Mix(key, k), rc[r]);
            state = _mm512_xor_si512(Mix(state, k), key);
        }
        h = _mm512_ternarylogic_epi64(h, state, m, 0x96);
    }
    _mm512_storeu_si512(hash, _mm512_shuffle_epi8(h, swap));
}
#else
void WhirlpoolBlocksAvx512(uint64_t hash[8], const uint8_t* blocks, size_t count) {
    WhirlpoolBlocksPortable(hash, blocks, count);
}
#endif

void WhirlpoolInit(WhirlpoolContext& ctx) {
    ctx = WhirlpoolContext{};
    ctx.blocks = CpuHasAvx512Gfni() ? WhirlpoolBlocksAvx512 : WhirlpoolBlocksPortable;
}

void WhirlpoolAdd(const uint8_t* data, uint64_t nBits, WhirlpoolContext& ctx) {
    // The 256-bit bit counter grows by nBits, from its least significant byte, with carry.
    uint64_t carry = nBits;
    for (int i = 31; i >= 0 && carry != 0; --i) {
        carry += ctx.bitLength[i];
        ctx.bitLength[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
    const WhirlpoolBlockFunction blocks = ctx.blocks ? ctx.blocks : WhirlpoolBlocksPortable;
    ctx.buffer.Add(data, static_cast<size_t>(nBits / 8), 64,
                   [&](const uint8_t* whole, size_t count) { blocks(ctx.hash, whole, count); });
}

void WhirlpoolFinish(WhirlpoolContext& ctx, uint8_t out[64]) {
    const WhirlpoolBlockFunction blocks = ctx.blocks ? ctx.blocks : WhirlpoolBlocksPortable;
    ctx.buffer.Finish(0x80, ctx.bitLength, sizeof ctx.bitLength, 64,
                      [&](const uint8_t* whole, size_t count) { blocks(ctx.hash, whole, count); });
    for (int i = 0; i < 8; ++i)
        StoreBe64(out + 8 * i, ctx.hash[i]);
}
