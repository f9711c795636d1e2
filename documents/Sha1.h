#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 of FIPS 180-4, streaming.
struct Sha1Context {
    uint32_t state[5] = {};
    uint8_t buffer[64] = {};
    uint32_t bufferCount = 0;       // bytes in buffer
    uint32_t byteCount[2] = {0, 0}; // input length in bytes, high word first
};

void Sha1Init(Sha1Context& ctx);
void Sha1Update(Sha1Context& ctx, const uint8_t* data, size_t n);
void Sha1Final(Sha1Context& ctx, uint8_t out[20]);
void Sha1Transform(Sha1Context& ctx, const uint32_t block[16]);
