/*
 * Computes SHA-256 in streaming form. Sha256Init resets a context, loads the starting state and
 * picks a block function; Sha256Update adds to the 64-bit byte count and lets the context's buffer
 * pass whole 64-byte blocks to that function; Sha256Final adds the 0x80 marker and the bit length
 * and writes the state out big-endian. The two block functions share one signature: a portable one
 * that runs Sha256Transform on each block, and one using the x86 SHA instructions, which on other
 * builds falls back to the portable code. Update and Final use the portable code when the context
 * holds no function.
 */
#include "documents/Sha256.h"

#include "documents/CpuFeatures.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Round constants, one per round: kK[t] joins round t's sum in Sha256Transform, and the
// SHA-extension code reads them four at a time beside each four-word schedule vector.
constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

} // namespace

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
    // Sha256Transform works on a context, so the caller's state goes through a scratch context and
    // is written back once, after the last block; with count zero it comes back unchanged.
    Sha256Context ctx;
    std::copy(state, state + 8, ctx.state);
    for (; count > 0; --count, blocks += 64) {
        uint32_t block[16];
        // Each block is read as sixteen big-endian 32-bit words.
        for (int i = 0; i < 16; ++i)
            block[i] = Be32(blocks + 4 * i);
        Sha256Transform(ctx, block);
    }
    std::copy(ctx.state, ctx.state + 8, state);
}

#if defined(__x86_64__) || defined(__i386__)
// The state as the rounds instruction takes it (ABEF, CDGH); four rounds per pair of sha256rnds2; the
// schedule word i of four: msg2(msg1(w[i-4], w[i-3]) + (w[i-1]:w[i-2] shifted by one word), w[i-1]).
__attribute__((target("sha,sse4.1,ssse3"))) void
Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count) {
    // Shuffle mask that reverses the four bytes of each 32-bit lane, so the big-endian message
    // words load as native integers.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The two loads are reordered so that the alignr and blend below can gather a, b, e, f into
    // one register (a in the top lane, f in the bottom) and c, d, g, h into the other, the split
    // that sha256rnds2 works on.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    const __m128i efgh =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        // Kept for the feed-forward addition after the block's 64 rounds.
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i w[16];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                                    byteSwap);
        // w[i] holds schedule words 4i..4i+3, so sixteen vectors cover all 64, and each is built
        // from the four vectors before it.
        for (int i = 4; i < 16; ++i)
            w[i] = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w[i - 4], w[i - 3]),
                                                      _mm_alignr_epi8(w[i - 1], w[i - 2], 4)),
                                        w[i - 1]);
        // Each pass runs four rounds: sha256rnds2 uses the low two words of its third operand, and
        // the 0x0E shuffle moves words 2 and 3 down for the second call. Two rounds shift the
        // state by two words, so the new a, b, e, f replace what was c, d, g, h; this is why the
        // first call writes cdgh and the second writes abef.
        for (int i = 0; i < 16; ++i) {
            __m128i words =
                _mm_add_epi32(w[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK + 4 * i)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            words = _mm_shuffle_epi32(words, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    // Undoes the lane reordering made on entry, so the state is stored back as a..h in order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#else
// Without x86 the name still exists for Sha256Init's choice and runs the portable code.
void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count) {
    Sha256BlocksPortable(state, blocks, count);
}
#endif

void Sha256Transform(Sha256Context& ctx, const uint32_t block[16]) {
    // Expands the 16 block words into the 64-word schedule; each new word mixes four earlier ones
    // through shifts and rotations, with all sums taken mod 2^32.
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = block[t];
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3];
    uint32_t e = ctx.state[4], f = ctx.state[5], g = ctx.state[6], h = ctx.state[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        // ch takes f where e has a 1 bit and g where it has a 0, in three operations; maj below is
        // the bitwise majority of a, b and c.
        const uint32_t ch = g ^ (e & (f ^ g));
        const uint32_t t1 = h + s1 + ch + kK[t] + w[t];
        const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const uint32_t maj = (a & b) | (c & (a | b));
        const uint32_t t2 = s0 + maj;
        // The eight words move down one place per round, with the two sums entering at a and e.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Feed-forward: the block's result is added to the state it started from, mod 2^32 per word.
    ctx.state[0] += a;
    ctx.state[1] += b;
    ctx.state[2] += c;
    ctx.state[3] += d;
    ctx.state[4] += e;
    ctx.state[5] += f;
    ctx.state[6] += g;
    ctx.state[7] += h;
}

void Sha256Init(Sha256Context& ctx) {
    // Zeroes the buffer and byte count before the starting state is loaded.
    ctx = Sha256Context{};
    // The choice is made once per context; every later Update and Final call goes through the
    // stored pointer.
    ctx.blocks = CpuHasShaExtensions() ? Sha256BlocksShaExtensions : Sha256BlocksPortable;
    static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(ctx.state, kInit, sizeof kInit);
}

void Sha256Update(Sha256Context& ctx, const uint8_t* data, size_t n) {
    // Empty input returns before the count is touched.
    if (n == 0)
        return;
    // The count is kept as two 32-bit halves, high first, and added to as one 64-bit number: {0,
    // 0xFFFFFFFF} plus 1 gives {1, 0}.
    const uint64_t count = (static_cast<uint64_t>(ctx.byteCount[0]) << 32 | ctx.byteCount[1]) + n;
    ctx.byteCount[0] = static_cast<uint32_t>(count >> 32);
    ctx.byteCount[1] = static_cast<uint32_t>(count);
    // A context whose pointer was never set gets the portable code.
    const Sha256BlockFunction blocks = ctx.blocks ? ctx.blocks : Sha256BlocksPortable;
    ctx.buffer.Add(data, n, 64, [&](const uint8_t* whole, size_t count) { blocks(ctx.state, whole, count); });
}

void Sha256Final(Sha256Context& ctx, uint8_t out[32]) {
    // The bit length is the byte count times eight, kept mod 2^64; 3 bytes give 24, stored
    // big-endian as the eight-byte trailer.
    const uint64_t bits = (static_cast<uint64_t>(ctx.byteCount[0]) << 32 | ctx.byteCount[1]) * 8;
    uint8_t length[8];
    StoreBe64(length, bits);
    const Sha256BlockFunction blocks = ctx.blocks ? ctx.blocks : Sha256BlocksPortable;
    // The buffer's Finish gets the 0x80 marker and the length trailer, and its whole 64-byte
    // blocks go through the same block function as Update's.
    ctx.buffer.Finish(0x80, length, sizeof length, 64,
                      [&](const uint8_t* whole, size_t count) { blocks(ctx.state, whole, count); });
    // The digest is the eight state words, each written big-endian.
    for (int i = 0; i < 8; ++i)
        StoreBe32(out + 4 * i, ctx.state[i]);
}
