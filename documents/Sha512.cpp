/*
 * Computes SHA-512 in streaming form. Sha512Init resets the context and loads the starting state;
 * Sha512Update adds the input length to a 128-bit byte counter and lets the buffer pass whole
 * 128-byte blocks to TransformBlocks, which decodes each into sixteen big-endian words for
 * Sha512Transform. Sha512Final turns the counter into a 128-bit bit length, hands the 0x80 marker
 * and that trailer to the buffer and writes the eight state words big-endian. There is one
 * portable block path, with no CPU-specific choice.
 */
#include "documents/Sha512.h"

#include "platform/ByteOrder.h"

#include <bit>
#include <cstring>

namespace {

// Round constants, one per round: kK[t] joins round t's sum in Sha512Transform.
constexpr uint64_t kK[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

void TransformBlocks(Sha512Context& ctx, const uint8_t* bytes, size_t count) {
    // Each 128-byte block becomes sixteen big-endian 64-bit words.
    for (; count != 0; --count, bytes += 128) {
        uint64_t block[16];
        for (int i = 0; i < 16; ++i)
            block[i] = Be64(bytes + 8 * i);
        Sha512Transform(ctx, block);
    }
}

void AddToCount(uint32_t count[4], uint64_t n) {
    // carry holds what is still to be added at the current word: its low 32 bits join the word,
    // and the rest plus the word's overflow moves up. Adding 1 to {0xFFFFFFFF, 0, 0, 0} gives {0,
    // 1, 0, 0} in two steps; the loop ends once nothing is left, and a carry out of the top word
    // is dropped.
    uint64_t carry = n;
    for (int i = 0; i < 4 && carry != 0; ++i) {
        const uint64_t sum = static_cast<uint64_t>(count[i]) + (carry & 0xFFFFFFFFu);
        count[i] = static_cast<uint32_t>(sum);
        carry = (carry >> 32) + (sum >> 32);
    }
}

} // namespace

void Sha512Transform(Sha512Context& ctx, const uint64_t block[16]) {
    uint64_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = block[t];
    // The schedule runs to 80 words, each from four earlier ones through shifts and rotations,
    // with sums mod 2^64.
    for (int t = 16; t < 80; ++t) {
        const uint64_t s0 = std::rotr(w[t - 15], 1) ^ std::rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
        const uint64_t s1 = std::rotr(w[t - 2], 19) ^ std::rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint64_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3];
    uint64_t e = ctx.state[4], f = ctx.state[5], g = ctx.state[6], h = ctx.state[7];
    // The same round structure as SHA-256's, with 64-bit words, other rotation counts and 80
    // rounds.
    for (int t = 0; t < 80; ++t) {
        const uint64_t s1 = std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
        const uint64_t ch = g ^ (e & (f ^ g));
        const uint64_t t1 = h + s1 + ch + kK[t] + w[t];
        const uint64_t s0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
        const uint64_t maj = (a & b) | (c & (a | b));
        const uint64_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Feed-forward addition of the block result, mod 2^64 per word.
    ctx.state[0] += a;
    ctx.state[1] += b;
    ctx.state[2] += c;
    ctx.state[3] += d;
    ctx.state[4] += e;
    ctx.state[5] += f;
    ctx.state[6] += g;
    ctx.state[7] += h;
}

void Sha512Init(Sha512Context& ctx) {
    // Clears the buffer and counter before the starting state is loaded.
    ctx = Sha512Context{};
    static constexpr uint64_t kInit[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                          0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                          0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    std::memcpy(ctx.state, kInit, sizeof kInit);
}

void Sha512Update(Sha512Context& ctx, const uint8_t* data, size_t n) {
    // Empty input returns before the counter is touched.
    if (n == 0)
        return;
    AddToCount(ctx.byteCount, n);
    ctx.buffer.Add(data, n, 128,
                   [&](const uint8_t* blocks, size_t count) { TransformBlocks(ctx, blocks, count); });
}

void Sha512Final(Sha512Context& ctx, uint8_t out[64]) {
    // The bit count: the 128-bit byte count shifted left by three.
    uint8_t length[16];
    uint32_t bits[4];
    // Each word takes its own bits shifted left by three plus the top three bits of the word
    // below: byteCount {0x20000000, 0, 0, 0} gives bits {0, 1, 0, 0}. The top three bits of
    // byteCount[3] drop out.
    bits[3] = (ctx.byteCount[3] << 3) | (ctx.byteCount[2] >> 29);
    bits[2] = (ctx.byteCount[2] << 3) | (ctx.byteCount[1] >> 29);
    bits[1] = (ctx.byteCount[1] << 3) | (ctx.byteCount[0] >> 29);
    bits[0] = ctx.byteCount[0] << 3;
    // The trailer is big-endian, most significant word first, hence bits[3 - i].
    for (int i = 0; i < 4; ++i)
        StoreBe32(length + 4 * i, bits[3 - i]);
    // The buffer's Finish receives the 0x80 marker and the 16-byte length, and its whole blocks go
    // through TransformBlocks as in Update.
    ctx.buffer.Finish(0x80, length, sizeof length, 128,
                      [&](const uint8_t* blocks, size_t count) { TransformBlocks(ctx, blocks, count); });
    // The digest is the eight state words, each written big-endian.
    for (int i = 0; i < 8; ++i)
        StoreBe64(out + 8 * i, ctx.state[i]);
}
