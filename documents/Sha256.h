#pragma once

#include <cstddef>
#include <cstdint>

// SHA-256 of FIPS 180-4, streaming.
struct Sha256Context {
    uint32_t state[8] = {};
    uint8_t buffer[64] = {};
    uint32_t bufferCount = 0;       // bytes in buffer
    uint32_t byteCount[2] = {0, 0}; // input length in bytes, high word first
};

void Sha256Init(Sha256Context& ctx);
void Sha256Update(Sha256Context& ctx, const uint8_t* data, size_t n);
void Sha256Final(Sha256Context& ctx, uint8_t out[32]);
void Sha256Transform(Sha256Context& ctx, const uint32_t block[16]);
