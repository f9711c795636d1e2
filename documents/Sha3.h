#pragma once

#include "documents/BlockBuffer.h"

#include <cstddef>
#include <cstdint>

// Absorbs whole blocks of laneCount 64-bit lanes into the state; returns the bytes taken.
using KeccakAbsorbFunction = size_t (*)(uint64_t state[25], uint32_t laneCount, const uint8_t* data,
                                        size_t n);
// The portable code; the same compiled for BMI1 and BMI2, for CPUs where CpuHasBmi2() is true.
size_t KeccakAbsorbPortable(uint64_t state[25], uint32_t laneCount, const uint8_t* data, size_t n);
size_t KeccakAbsorbBmi2(uint64_t state[25], uint32_t laneCount, const uint8_t* data, size_t n);

// SHA3-256 and SHA3-512 of FIPS 202: the Keccak-f[1600] sponge, streaming.
struct Sha3Context {
    uint64_t state[25] = {}; // lane i holds state bytes 8i..8i+7, little-endian as FIPS 202 orders them
    uint32_t rateBits = 0;
    CBlockBuffer<200> pending; // input towards the next block of the rate (at most the whole state)
    uint32_t bytePos = 0;      // position in the current block of the rate, from the final padding on
    int squeezing = 0;
    uint32_t digestBits = 0;
    uint8_t suffix = 0;
    KeccakAbsorbFunction absorb = nullptr; // Sha3Init picks the fastest this CPU runs
};

// rateBits 1088 / digestBits 256 for SHA3-256, 576 / 512 for SHA3-512; the SHA-3 suffix is 0x06.
void Sha3Init(Sha3Context& ctx, uint32_t rateBits, uint32_t digestBits, uint8_t suffix = 0x06);
inline void Sha3_256Init(Sha3Context& ctx) {
    Sha3Init(ctx, 1088, 256);
}
inline void Sha3_512Init(Sha3Context& ctx) {
    Sha3Init(ctx, 576, 512);
}

// Absorbs nBits / 8 whole bytes (this program passes whole bytes only). 0, or 1 when already squeezing.
int KeccakUpdate(Sha3Context& ctx, const uint8_t* data, uint64_t nBits);
// Adds the suffix and the final padding bit. 0, or 1 when the suffix is 0 or the context is squeezing.
int KeccakFinal(Sha3Context& ctx, uint8_t suffix);
// Copies n output bytes (after KeccakFinal with suffix 0x01 when not yet squeezing). Returns 0.
int KeccakSqueeze(Sha3Context& ctx, uint8_t* out, size_t n);
