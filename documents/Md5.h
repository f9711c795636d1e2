#pragma once

#include "documents/BlockBuffer.h"

#include <cstddef>
#include <cstdint>

// MD5 of RFC 1321, streaming.
struct Md5Context {
    uint32_t bitCount[2] = {0, 0}; // input length in bits, low word first
    uint32_t state[4] = {0, 0, 0, 0};
    CBlockBuffer<64> buffer;
    uint8_t digest[16] = {}; // written by Md5Final
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const uint8_t* data, size_t n);
// Pads, transforms the last block and writes the 16-byte digest into ctx.digest.
void Md5Final(Md5Context& ctx);
void Md5Transform(uint32_t state[4], const uint32_t block[16]);
