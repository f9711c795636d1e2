#pragma once

#include "documents/BlockBuffer.h"

#include <cstddef>
#include <cstdint>

// SHA-512 of FIPS 180-4, streaming.
struct Sha512Context {
    uint64_t state[8] = {};
    CBlockBuffer<128> buffer;
    uint32_t byteCount[4] = {0, 0, 0, 0}; // 128-bit input length in bytes, least significant word first
};

void Sha512Init(Sha512Context& ctx);
void Sha512Update(Sha512Context& ctx, const uint8_t* data, size_t n);
void Sha512Final(Sha512Context& ctx, uint8_t out[64]);
void Sha512Transform(Sha512Context& ctx, const uint64_t block[16]);
