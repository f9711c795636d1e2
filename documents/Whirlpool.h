#pragma once

#include <cstdint>

// Whirlpool of ISO/IEC 10118-3 (the final version), streaming.
struct WhirlpoolContext {
    uint8_t bitLength[32] = {}; // 256-bit input length in bits, most significant byte first
    uint8_t buffer[64] = {};
    uint32_t bufferBits = 0;
    uint32_t bufferPos = 0;
    uint64_t hash[8] = {};
};

void WhirlpoolInit(WhirlpoolContext& ctx);
// Appends nBits of data; this program passes whole bytes only (nBits a multiple of 8).
void WhirlpoolAdd(const uint8_t* data, uint64_t nBits, WhirlpoolContext& ctx);
void WhirlpoolFinish(WhirlpoolContext& ctx, uint8_t out[64]);
void WhirlpoolTransform(WhirlpoolContext& ctx);
