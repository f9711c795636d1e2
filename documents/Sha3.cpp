/*
 * Computes SHA-3 digests with a Keccak-f[1600] sponge over 25 64-bit lanes. KeccakUpdate buffers
 * input bytes in pending and hands whole blocks of the rate to AbsorbWholeBlocks, which XORs them
 * into the leading lanes and permutes, through the context's absorb function when the rate is a
 * whole number of lanes. KeccakFinal then XORs in the leftover bytes, the suffix and the closing
 * 0x80 bit, permutes and sets squeezing, after which further input is refused. KeccakSqueeze reads
 * output bytes little-endian from the state, finalizing first if needed and permuting again each
 * time a full rate has been read.
 */
#include "documents/Sha3.h"

#include "documents/CpuFeatures.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>

namespace {

// One constant per round, XORed into lane (0, 0) only, at the end of that round's chi step;
// Permute reads two per pass.
constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

// Two rounds per pass, the lanes in locals (a<x><y> is lane x + 5y): theta, rho and pi, chi and iota of one
// round written out for each of the 25 lanes.
__attribute__((always_inline)) inline void Permute(uint64_t* st) {
    // Lanes are loaded into locals named by (x, y), lane index x + 5y; the loop alternates between
    // the a set and the e set, so each pass runs two rounds with no copying between them.
    uint64_t a00 = st[0], a10 = st[1], a20 = st[2], a30 = st[3], a40 = st[4], a01 = st[5], a11 = st[6],
             a21 = st[7], a31 = st[8], a41 = st[9], a02 = st[10], a12 = st[11], a22 = st[12], a32 = st[13],
             a42 = st[14], a03 = st[15], a13 = st[16], a23 = st[17], a33 = st[18], a43 = st[19], a04 = st[20],
             a14 = st[21], a24 = st[22], a34 = st[23], a44 = st[24];
    uint64_t e00, e10, e20, e30, e40, e01, e11, e21, e31, e41, e02, e12, e22, e32, e42, e03, e13, e23, e33,
        e43, e04, e14, e24, e34, e44;
    uint64_t c0, c1, c2, c3, c4, d0, d1, d2, d3, d4, b0, b1, b2, b3, b4;
    // Twelve passes of two rounds give the 24 rounds; round is always even here, so
    // kRoundConstants[round + 1] stays within the table.
    for (int round = 0; round < 24; round += 2) {
        // Theta: c holds the parity of each column x over its five lanes, and d[x] = c[x-1] ^
        // rotl(c[x+1], 1), indices mod 5, is XORed into every lane of column x as the lanes are
        // gathered.
        c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
        c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
        c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
        c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
        c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
        d0 = c4 ^ std::rotl(c1, 1);
        d1 = c0 ^ std::rotl(c2, 1);
        d2 = c1 ^ std::rotl(c3, 1);
        d3 = c2 ^ std::rotl(c4, 1);
        d4 = c3 ^ std::rotl(c0, 1);
        // Rho and pi: each b takes one lane with theta applied and rotated by that lane's fixed
        // offset, the five lanes that land in output row 0; the next four groups build rows 1 to 4
        // the same way.
        b0 = (a00 ^ d0);
        b1 = std::rotl(a11 ^ d1, 44);
        b2 = std::rotl(a22 ^ d2, 43);
        b3 = std::rotl(a33 ^ d3, 21);
        b4 = std::rotl(a44 ^ d4, 14);
        // Chi: each lane becomes b[x] ^ (~b[x+1] & b[x+2]) within its row, and iota adds the round
        // constant to lane (0, 0) only.
        e00 = b0 ^ (~b1 & b2) ^ kRoundConstants[round];
        e10 = b1 ^ (~b2 & b3);
        e20 = b2 ^ (~b3 & b4);
        e30 = b3 ^ (~b4 & b0);
        e40 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a30 ^ d3, 28);
        b1 = std::rotl(a41 ^ d4, 20);
        b2 = std::rotl(a02 ^ d0, 3);
        b3 = std::rotl(a13 ^ d1, 45);
        b4 = std::rotl(a24 ^ d2, 61);
        e01 = b0 ^ (~b1 & b2);
        e11 = b1 ^ (~b2 & b3);
        e21 = b2 ^ (~b3 & b4);
        e31 = b3 ^ (~b4 & b0);
        e41 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a10 ^ d1, 1);
        b1 = std::rotl(a21 ^ d2, 6);
        b2 = std::rotl(a32 ^ d3, 25);
        b3 = std::rotl(a43 ^ d4, 8);
        b4 = std::rotl(a04 ^ d0, 18);
        e02 = b0 ^ (~b1 & b2);
        e12 = b1 ^ (~b2 & b3);
        e22 = b2 ^ (~b3 & b4);
        e32 = b3 ^ (~b4 & b0);
        e42 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a40 ^ d4, 27);
        b1 = std::rotl(a01 ^ d0, 36);
        b2 = std::rotl(a12 ^ d1, 10);
        b3 = std::rotl(a23 ^ d2, 15);
        b4 = std::rotl(a34 ^ d3, 56);
        e03 = b0 ^ (~b1 & b2);
        e13 = b1 ^ (~b2 & b3);
        e23 = b2 ^ (~b3 & b4);
        e33 = b3 ^ (~b4 & b0);
        e43 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a20 ^ d2, 62);
        b1 = std::rotl(a31 ^ d3, 55);
        b2 = std::rotl(a42 ^ d4, 39);
        b3 = std::rotl(a03 ^ d0, 41);
        b4 = std::rotl(a14 ^ d1, 2);
        e04 = b0 ^ (~b1 & b2);
        e14 = b1 ^ (~b2 & b3);
        e24 = b2 ^ (~b3 & b4);
        e34 = b3 ^ (~b4 & b0);
        e44 = b4 ^ (~b0 & b1);
        // The second round repeats the same steps, reading the e lanes back into the a lanes with
        // the next constant.
        c0 = e00 ^ e01 ^ e02 ^ e03 ^ e04;
        c1 = e10 ^ e11 ^ e12 ^ e13 ^ e14;
        c2 = e20 ^ e21 ^ e22 ^ e23 ^ e24;
        c3 = e30 ^ e31 ^ e32 ^ e33 ^ e34;
        c4 = e40 ^ e41 ^ e42 ^ e43 ^ e44;
        d0 = c4 ^ std::rotl(c1, 1);
        d1 = c0 ^ std::rotl(c2, 1);
        d2 = c1 ^ std::rotl(c3, 1);
        d3 = c2 ^ std::rotl(c4, 1);
        d4 = c3 ^ std::rotl(c0, 1);
        b0 = (e00 ^ d0);
        b1 = std::rotl(e11 ^ d1, 44);
        b2 = std::rotl(e22 ^ d2, 43);
        b3 = std::rotl(e33 ^ d3, 21);
        b4 = std::rotl(e44 ^ d4, 14);
        a00 = b0 ^ (~b1 & b2) ^ kRoundConstants[round + 1];
        a10 = b1 ^ (~b2 & b3);
        a20 = b2 ^ (~b3 & b4);
        a30 = b3 ^ (~b4 & b0);
        a40 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e30 ^ d3, 28);
        b1 = std::rotl(e41 ^ d4, 20);
        b2 = std::rotl(e02 ^ d0, 3);
        b3 = std::rotl(e13 ^ d1, 45);
        b4 = std::rotl(e24 ^ d2, 61);
        a01 = b0 ^ (~b1 & b2);
        a11 = b1 ^ (~b2 & b3);
        a21 = b2 ^ (~b3 & b4);
        a31 = b3 ^ (~b4 & b0);
        a41 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e10 ^ d1, 1);
        b1 = std::rotl(e21 ^ d2, 6);
        b2 = std::rotl(e32 ^ d3, 25);
        b3 = std::rotl(e43 ^ d4, 8);
        b4 = std::rotl(e04 ^ d0, 18);
        a02 = b0 ^ (~b1 & b2);
        a12 = b1 ^ (~b2 & b3);
        a22 = b2 ^ (~b3 & b4);
        a32 = b3 ^ (~b4 & b0);
        a42 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e40 ^ d4, 27);
        b1 = std::rotl(e01 ^ d0, 36);
        b2 = std::rotl(e12 ^ d1, 10);
        b3 = std::rotl(e23 ^ d2, 15);
        b4 = std::rotl(e34 ^ d3, 56);
        a03 = b0 ^ (~b1 & b2);
        a13 = b1 ^ (~b2 & b3);
        a23 = b2 ^ (~b3 & b4);
        a33 = b3 ^ (~b4 & b0);
        a43 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e20 ^ d2, 62);
        b1 = std::rotl(e31 ^ d3, 55);
        b2 = std::rotl(e42 ^ d4, 39);
        b3 = std::rotl(e03 ^ d0, 41);
        b4 = std::rotl(e14 ^ d1, 2);
        a04 = b0 ^ (~b1 & b2);
        a14 = b1 ^ (~b2 & b3);
        a24 = b2 ^ (~b3 & b4);
        a34 = b3 ^ (~b4 & b0);
        a44 = b4 ^ (~b0 & b1);
    }
    // Written back in lane order x + 5y.
    st[0] = a00;
    st[1] = a10;
    st[2] = a20;
    st[3] = a30;
    st[4] = a40;
    st[5] = a01;
    st[6] = a11;
    st[7] = a21;
    st[8] = a31;
    st[9] = a41;
    st[10] = a02;
    st[11] = a12;
    st[12] = a22;
    st[13] = a32;
    st[14] = a42;
    st[15] = a03;
    st[16] = a13;
    st[17] = a23;
    st[18] = a33;
    st[19] = a43;
    st[20] = a04;
    st[21] = a14;
    st[22] = a24;
    st[23] = a34;
    st[24] = a44;
}

// pos counts bytes of the state, little-endian within each lane: pos 10 is lane 1, shifted left 16
// bits.
inline void XorByte(uint64_t state[25], uint32_t pos, uint8_t byte) {
    state[pos / 8] ^= static_cast<uint64_t>(byte) << (8 * (pos % 8));
}

// Whole blocks of the rate, with the state in locals from the first block to the last. Returns the bytes
// taken.
template <uint32_t kLanes>
__attribute__((always_inline)) inline size_t AbsorbBlocks(uint64_t state[25], const uint8_t* data, size_t n) {
    // Works on a local copy across all the blocks and writes it back once; kLanes as a template
    // argument fixes the XOR loop's length at compile time.
    uint64_t st[25];
    std::copy(state, state + 25, st);
    size_t done = 0;
    // Only whole blocks are taken and done never exceeds n, so n - done cannot wrap; with n = 300
    // and 17 lanes (136 bytes) two blocks go in and 272 is returned, leaving 28 bytes to the
    // caller.
    for (; n - done >= kLanes * 8; done += kLanes * 8) {
        for (uint32_t i = 0; i < kLanes; ++i)
            st[i] ^= Le64(data + done + 8 * i);
        Permute(st);
    }
    std::copy(st, st + 25, state);
    return done;
}

// The same loop with the lane count read at run time, for rates other than 9 and 17 lanes.
size_t AbsorbAnyRate(uint64_t state[25], uint32_t laneCount, const uint8_t* data, size_t n) {
    uint64_t st[25];
    std::copy(state, state + 25, st);
    const size_t blockBytes = size_t(laneCount) * 8;
    size_t done = 0;
    for (; n - done >= blockBytes; done += blockBytes) {
        for (uint32_t i = 0; i < laneCount; ++i)
            st[i] ^= Le64(data + done + 8 * i);
        Permute(st);
    }
    std::copy(st, st + 25, state);
    return done;
}

// Whole blocks of the rate into the state: through the absorb function when the rate is whole lanes.
void AbsorbWholeBlocks(Sha3Context& ctx, const uint8_t* blocks, size_t count) {
    // Rates that are not a whole number of lanes go byte by byte through XorByte; SHA3-256's 136
    // bytes are 17 lanes and SHA3-512's 72 are 9.
    const uint32_t rateBytes = ctx.rateBits / 8;
    if (rateBytes % 8 == 0) {
        const KeccakAbsorbFunction absorb = ctx.absorb ? ctx.absorb : KeccakAbsorbPortable;
        // The bytes passed are exactly count blocks, so the whole run is absorbed in this one
        // call.
        absorb(ctx.state, rateBytes / 8, blocks, count * rateBytes);
        return;
    }
    for (; count != 0; --count, blocks += rateBytes) {
        for (uint32_t i = 0; i < rateBytes; ++i)
            XorByte(ctx.state, i, blocks[i]);
        Permute(ctx.state);
    }
}

int KeccakAbsorb(Sha3Context& ctx, const uint8_t* data, size_t n) {
    // Once squeezing has begun, input is refused with 1 and the state is left as it is.
    if (ctx.squeezing)
        return 1;
    // The block size given to the buffer is the rate in bytes, so only complete rate blocks reach
    // the state; the rest waits in pending for more input or for KeccakFinal.
    ctx.pending.Add(data, n, ctx.rateBits / 8,
                    [&](const uint8_t* blocks, size_t count) { AbsorbWholeBlocks(ctx, blocks, count); });
    return 0;
}

} // namespace

// Lane counts 9 and 17 get their own instantiations; any other count runs the general loop.
size_t KeccakAbsorbPortable(uint64_t state[25], uint32_t laneCount, const uint8_t* data, size_t n) {
    if (laneCount == 9)
        return AbsorbBlocks<9>(state, data, n);
    if (laneCount == 17)
        return AbsorbBlocks<17>(state, data, n);
    return AbsorbAnyRate(state, laneCount, data, n);
}

// The same code, where the compiler may use BMI's and-not and BMI2's flagless rotates.
#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) size_t KeccakAbsorbBmi2(uint64_t state[25], uint32_t laneCount,
                                                            const uint8_t* data, size_t n) {
    // Dispatches exactly as KeccakAbsorbPortable does, so both give the same state for the same
    // input.
    if (laneCount == 9)
        return AbsorbBlocks<9>(state, data, n);
    if (laneCount == 17)
        return AbsorbBlocks<17>(state, data, n);
    return AbsorbAnyRate(state, laneCount, data, n);
}
#else
// Elsewhere the name still exists for Sha3Init's choice and runs the portable code.
size_t KeccakAbsorbBmi2(uint64_t state[25], uint32_t laneCount, const uint8_t* data, size_t n) {
    return KeccakAbsorbPortable(state, laneCount, data, n);
}
#endif

void Sha3Init(Sha3Context& ctx, uint32_t rateBits, uint32_t digestBits, uint8_t suffix) {
    // Starts from a zeroed state with squeezing off; the absorb function is chosen once here for
    // the context's lifetime.
    ctx = Sha3Context{};
    ctx.absorb = CpuHasBmi2() ? KeccakAbsorbBmi2 : KeccakAbsorbPortable;
    ctx.rateBits = rateBits;
    ctx.digestBits = digestBits;
    ctx.suffix = suffix;
}

int KeccakUpdate(Sha3Context& ctx, const uint8_t* data, uint64_t nBits) {
    if (ctx.squeezing)
        return 1;
    // nBits / 8 rounds down, so 12 bits absorb one byte.
    return KeccakAbsorb(ctx, data, static_cast<size_t>(nBits / 8));
}

int KeccakFinal(Sha3Context& ctx, uint8_t suffix) {
    // Refuses a zero suffix and a second finalization, returning 1 with the state unchanged.
    if (suffix == 0 || ctx.squeezing)
        return 1;
    const uint32_t rateBytes = ctx.rateBits / 8;
    // The input of the last, partial block, then the padding after it.
    for (size_t i = 0; i < ctx.pending.Count(); ++i)
        XorByte(ctx.state, static_cast<uint32_t>(i), ctx.pending.Bytes()[i]);
    // bytePos marks the first free byte of the last block, where the suffix goes.
    ctx.bytePos = static_cast<uint32_t>(ctx.pending.Count());
    ctx.pending.Clear();
    XorByte(ctx.state, ctx.bytePos, suffix);
    // When the suffix's top bit lands in the block's last byte, that block is permuted first, so
    // the closing 0x80 starts a fresh block instead of cancelling that bit.
    if ((suffix & 0x80) != 0 && ctx.bytePos == rateBytes - 1)
        Permute(ctx.state);
    // The closing bit is always the top bit of the rate's last byte: with 5 bytes left over in
    // SHA3-256, the suffix 0x06 goes at byte 5 and 0x80 at byte 135, and with 135 left over both
    // fall in byte 135 as 0x86.
    XorByte(ctx.state, rateBytes - 1, 0x80);
    Permute(ctx.state);
    // Output starts at byte 0 of the permuted state.
    ctx.bytePos = 0;
    ctx.squeezing = 1;
    return 0;
}

int KeccakSqueeze(Sha3Context& ctx, uint8_t* out, size_t n) {
    // A context not yet finalized is finalized here with suffix 0x01 before output starts.
    if (!ctx.squeezing)
        KeccakFinal(ctx, 0x01);
    const uint32_t rateBytes = ctx.rateBits / 8;
    for (size_t i = 0; i < n; ++i) {
        // After a full rate of output the state is permuted and reading restarts at byte 0, so 200
        // bytes from SHA3-256 (136-byte rate) take one extra permutation.
        if (ctx.bytePos == rateBytes) {
            Permute(ctx.state);
            ctx.bytePos = 0;
        }
        // Byte bytePos is read little-endian from its lane, the inverse of XorByte.
        out[i] = static_cast<uint8_t>(ctx.state[ctx.bytePos / 8] >> (8 * (ctx.bytePos % 8)));
        ++ctx.bytePos;
    }
    return 0;
}
