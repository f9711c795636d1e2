#pragma once

#include "documents/BlockBuffer.h"

#include <cstddef>
#include <cstdint>

// Whole 64-byte blocks into a state.
using Sha256BlockFunction = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);
// The portable code; the one with the x86 SHA extensions, for CPUs where CpuHasShaExtensions() is true.
void Sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count);
void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count);

// SHA-256 of FIPS 180-4, streaming.
struct Sha256Context {
    uint32_t state[8] = {};
    Sha256BlockFunction blocks = nullptr; // Sha256Init picks the fastest this CPU runs
    CBlockBuffer<64> buffer;
    uint32_t byteCount[2] = {0, 0}; // input length in bytes, high word first
};

void Sha256Init(Sha256Context& ctx);
void Sha256Update(Sha256Context& ctx, const uint8_t* data, size_t n);
void Sha256Final(Sha256Context& ctx, uint8_t out[32]);
void Sha256Transform(Sha256Context& ctx, const uint32_t block[16]);
