#pragma once

#include "documents/BlockBuffer.h"

#include <cstddef>
#include <cstdint>

// Whole 64-byte blocks into a chaining value (hash[i] is row i, most significant byte first).
using WhirlpoolBlockFunction = void (*)(uint64_t hash[8], const uint8_t* blocks, size_t count);
// The portable table code; the one with AVX-512 byte permutes and GFNI, for CPUs where
// CpuHasAvx512Gfni() is true.
void WhirlpoolBlocksPortable(uint64_t hash[8], const uint8_t* blocks, size_t count);
void WhirlpoolBlocksAvx512(uint64_t hash[8], const uint8_t* blocks, size_t count);

// Whirlpool of ISO/IEC 10118-3 (the final version), streaming.
struct WhirlpoolContext {
    uint8_t bitLength[32] = {}; // 256-bit input length in bits, most significant byte first
    CBlockBuffer<64> buffer;
    uint64_t hash[8] = {};
    WhirlpoolBlockFunction blocks = nullptr; // WhirlpoolInit picks the fastest this CPU runs
};

void WhirlpoolInit(WhirlpoolContext& ctx);
// Appends nBits of data; this program passes whole bytes only (nBits a multiple of 8).
void WhirlpoolAdd(const uint8_t* data, uint64_t nBits, WhirlpoolContext& ctx);
void WhirlpoolFinish(WhirlpoolContext& ctx, uint8_t out[64]);
