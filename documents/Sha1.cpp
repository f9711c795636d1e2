/*
 * Computes SHA-1 over a stream of bytes. Sha1Init resets the context and picks a block function:
 * the SHA-extension code when CpuHasShaExtensions() is true, the portable code otherwise.
 * Sha1Update counts bytes and lets the block buffer pass whole 64-byte blocks to that function.
 * Sha1Final closes the message with the 0x80 marker and the bit length, then writes the state
 * big-endian. Both block functions take and return the five state words in the same order, so
 * either can serve any context.
 */
#include "documents/Sha1.h"

#include "documents/CpuFeatures.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The 80 rounds unrolled five at a time, the message schedule kept as a circular buffer of 16 words.
#define AM_SHA1_W(t)                                                                                         \
    (w[(t)&15] = std::rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// Adds rotl(a, 5) + f + k + w into e and rotates b by 30; callers rename the five variables each
// round instead of moving values, so after five rounds the roles are back at a to e.
#define AM_SHA1_ROUND(a, b, c, d, e, f, k, wt)                                                               \
    do {                                                                                                     \
        e += std::rotl(a, 5) + (f) + (k) + (wt);                                                             \
        b = std::rotl(b, 30);                                                                                \
    } while (0)
// F1 takes c's bits where b is 1 and d's where b is 0, F2 is parity and F3 is majority.
#define AM_SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define AM_SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define AM_SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

void Sha1Transform(Sha1Context& ctx, const uint32_t block[16]) {
    uint32_t w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = block[t];
    uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3], e = ctx.state[4];
    // Rounds 0 to 14 use block words directly; round 15 stands outside the loop because the loop
    // steps by five and rounds 16 to 19 need schedule words.
    for (int t = 0; t < 15; t += 5) {
        AM_SHA1_ROUND(a, b, c, d, e, AM_SHA1_F1(b, c, d), 0x5a827999u, w[t]);
        AM_SHA1_ROUND(e, a, b, c, d, AM_SHA1_F1(a, b, c), 0x5a827999u, w[t + 1]);
        AM_SHA1_ROUND(d, e, a, b, c, AM_SHA1_F1(e, a, b), 0x5a827999u, w[t + 2]);
        AM_SHA1_ROUND(c, d, e, a, b, AM_SHA1_F1(d, e, a), 0x5a827999u, w[t + 3]);
        AM_SHA1_ROUND(b, c, d, e, a, AM_SHA1_F1(c, d, e), 0x5a827999u, w[t + 4]);
    }
    AM_SHA1_ROUND(a, b, c, d, e, AM_SHA1_F1(b, c, d), 0x5a827999u, w[15]);
    // AM_SHA1_W(t) overwrites slot t & 15, which held W[t-16], with rotl(W[t-3] ^ W[t-8] ^ W[t-14]
    // ^ W[t-16], 1); for t = 16 it reads slots 13, 8, 2 and 0.
    AM_SHA1_ROUND(e, a, b, c, d, AM_SHA1_F1(a, b, c), 0x5a827999u, AM_SHA1_W(16));
    AM_SHA1_ROUND(d, e, a, b, c, AM_SHA1_F1(e, a, b), 0x5a827999u, AM_SHA1_W(17));
    AM_SHA1_ROUND(c, d, e, a, b, AM_SHA1_F1(d, e, a), 0x5a827999u, AM_SHA1_W(18));
    AM_SHA1_ROUND(b, c, d, e, a, AM_SHA1_F1(c, d, e), 0x5a827999u, AM_SHA1_W(19));
    // Rounds 20 to 39 and 60 to 79 both use parity but with different constants; rounds 40 to 59
    // use majority.
    for (int t = 20; t < 40; t += 5) {
        AM_SHA1_ROUND(a, b, c, d, e, AM_SHA1_F2(b, c, d), 0x6ed9eba1u, AM_SHA1_W(t));
        AM_SHA1_ROUND(e, a, b, c, d, AM_SHA1_F2(a, b, c), 0x6ed9eba1u, AM_SHA1_W(t + 1));
        AM_SHA1_ROUND(d, e, a, b, c, AM_SHA1_F2(e, a, b), 0x6ed9eba1u, AM_SHA1_W(t + 2));
        AM_SHA1_ROUND(c, d, e, a, b, AM_SHA1_F2(d, e, a), 0x6ed9eba1u, AM_SHA1_W(t + 3));
        AM_SHA1_ROUND(b, c, d, e, a, AM_SHA1_F2(c, d, e), 0x6ed9eba1u, AM_SHA1_W(t + 4));
    }
    for (int t = 40; t < 60; t += 5) {
        AM_SHA1_ROUND(a, b, c, d, e, AM_SHA1_F3(b, c, d), 0x8f1bbcdcu, AM_SHA1_W(t));
        AM_SHA1_ROUND(e, a, b, c, d, AM_SHA1_F3(a, b, c), 0x8f1bbcdcu, AM_SHA1_W(t + 1));
        AM_SHA1_ROUND(d, e, a, b, c, AM_SHA1_F3(e, a, b), 0x8f1bbcdcu, AM_SHA1_W(t + 2));
        AM_SHA1_ROUND(c, d, e, a, b, AM_SHA1_F3(d, e, a), 0x8f1bbcdcu, AM_SHA1_W(t + 3));
        AM_SHA1_ROUND(b, c, d, e, a, AM_SHA1_F3(c, d, e), 0x8f1bbcdcu, AM_SHA1_W(t + 4));
    }
    for (int t = 60; t < 80; t += 5) {
        AM_SHA1_ROUND(a, b, c, d, e, AM_SHA1_F2(b, c, d), 0xca62c1d6u, AM_SHA1_W(t));
        AM_SHA1_ROUND(e, a, b, c, d, AM_SHA1_F2(a, b, c), 0xca62c1d6u, AM_SHA1_W(t + 1));
        AM_SHA1_ROUND(d, e, a, b, c, AM_SHA1_F2(e, a, b), 0xca62c1d6u, AM_SHA1_W(t + 2));
        AM_SHA1_ROUND(c, d, e, a, b, AM_SHA1_F2(d, e, a), 0xca62c1d6u, AM_SHA1_W(t + 3));
        AM_SHA1_ROUND(b, c, d, e, a, AM_SHA1_F2(c, d, e), 0xca62c1d6u, AM_SHA1_W(t + 4));
    }
    // Adding the working variables back into the state chains this block to the next.
    ctx.state[0] += a;
    ctx.state[1] += b;
    ctx.state[2] += c;
    ctx.state[3] += d;
    ctx.state[4] += e;
}

#undef AM_SHA1_W
#undef AM_SHA1_ROUND
#undef AM_SHA1_F1
#undef AM_SHA1_F2
#undef AM_SHA1_F3

// Works on a temporary context because Sha1Transform takes one; each block is read as 16
// big-endian words.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
    Sha1Context ctx;
    std::copy(state, state + 5, ctx.state);
    for (; count > 0; --count, blocks += 64) {
        uint32_t block[16];
        for (int i = 0; i < 16; ++i)
            block[i] = Be32(blocks + 4 * i);
        Sha1Transform(ctx, block);
    }
    std::copy(ctx.state, ctx.state + 5, state);
}

#if defined(__x86_64__) || defined(__i386__)
// Four rounds per sha1rnds4; the schedule word i of four: msg2(msg1(w[i-4], w[i-3]) ^ w[i-2], w[i-1]).
__attribute__((target("sha,sse4.1,ssse3"))) void
Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    // The mask reverses all 16 bytes, turning four big-endian words into native ones in reversed
    // word order; the 0x1B shuffle likewise reverses the state so A sits in the top lane, where E
    // also goes in e0.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i w[20];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                                    byteSwap);
        // w[i] holds words 4i to 4i+3, so 20 groups give all 80 schedule words.
        for (int i = 4; i < 20; ++i)
            w[i] =
                _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w[i - 4], w[i - 3]), w[i - 2]), w[i - 1]);
        // The first four rounds take E straight from the state; after that sha1nexte derives the
        // next E from the abcd before the previous four rounds and adds the next words.
        __m128i e = _mm_add_epi32(e0, w[0]);
        __m128i before = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
#define AM_SHA1_FOUR(i, f)                                                                                   \
    e = _mm_sha1nexte_epu32(before, w[i]);                                                                   \
    before = abcd;                                                                                           \
    abcd = _mm_sha1rnds4_epu32(abcd, e, f)
        // The immediate selects function and constant, each used for five groups of four rounds.
        AM_SHA1_FOUR(1, 0);
        AM_SHA1_FOUR(2, 0);
        AM_SHA1_FOUR(3, 0);
        AM_SHA1_FOUR(4, 0);
        AM_SHA1_FOUR(5, 1);
        AM_SHA1_FOUR(6, 1);
        AM_SHA1_FOUR(7, 1);
        AM_SHA1_FOUR(8, 1);
        AM_SHA1_FOUR(9, 1);
        AM_SHA1_FOUR(10, 2);
        AM_SHA1_FOUR(11, 2);
        AM_SHA1_FOUR(12, 2);
        AM_SHA1_FOUR(13, 2);
        AM_SHA1_FOUR(14, 2);
        AM_SHA1_FOUR(15, 3);
        AM_SHA1_FOUR(16, 3);
        AM_SHA1_FOUR(17, 3);
        AM_SHA1_FOUR(18, 3);
        AM_SHA1_FOUR(19, 3);
#undef AM_SHA1_FOUR
        // Deriving E once more from the last abcd and adding the saved E gives the feed-forward
        // for E; abcd is added lane by lane.
        e0 = _mm_sha1nexte_epu32(before, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    // The word order is reversed back for the caller, and E is taken from the top lane.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#else
// On other processors this name forwards to the portable code.
void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    Sha1BlocksPortable(state, blocks, count);
}
#endif

void Sha1Init(Sha1Context& ctx) {
    ctx = Sha1Context{};
    ctx.blocks = CpuHasShaExtensions() ? Sha1BlocksShaExtensions : Sha1BlocksPortable;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.state[4] = 0xc3d2e1f0;
}

void Sha1Update(Sha1Context& ctx, const uint8_t* data, size_t n) {
    if (n == 0)
        return;
    // The count is kept as two 32-bit words, high first, and grows modulo 2^64.
    const uint64_t count = (static_cast<uint64_t>(ctx.byteCount[0]) << 32 | ctx.byteCount[1]) + n;
    ctx.byteCount[0] = static_cast<uint32_t>(count >> 32);
    ctx.byteCount[1] = static_cast<uint32_t>(count);
    // Falls back to the portable code when no block function was picked.
    const Sha1BlockFunction blocks = ctx.blocks ? ctx.blocks : Sha1BlocksPortable;
    ctx.buffer.Add(data, n, 64, [&](const uint8_t* whole, size_t count) { blocks(ctx.state, whole, count); });
}

void Sha1Final(Sha1Context& ctx, uint8_t out[20]) {
    // Bytes times 8, modulo 2^64: 3 bytes give 24, stored big-endian as the last 8 bytes of the
    // padded message.
    const uint64_t bits = (static_cast<uint64_t>(ctx.byteCount[0]) << 32 | ctx.byteCount[1]) * 8;
    uint8_t length[8];
    StoreBe64(length, bits);
    const Sha1BlockFunction blocks = ctx.blocks ? ctx.blocks : Sha1BlocksPortable;
    ctx.buffer.Finish(0x80, length, sizeof length, 64,
                      [&](const uint8_t* whole, size_t count) { blocks(ctx.state, whole, count); });
    // The digest is the five state words written big-endian.
    for (int i = 0; i < 5; ++i)
        StoreBe32(out + 4 * i, ctx.state[i]);
}
