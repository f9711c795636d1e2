#pragma once

#include "documents/BlockBuffer.h"

#include <cstddef>
#include <cstdint>

// Whole 64-byte blocks into a state.
using Sha1BlockFunction = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);
// The portable code; the one with the x86 SHA extensions, for CPUs where CpuHasShaExtensions() is true.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count);

// SHA-1 of FIPS 180-4, streaming.
struct Sha1Context {
    uint32_t state[5] = {};
    Sha1BlockFunction blocks = nullptr; // Sha1Init picks the fastest this CPU runs
    CBlockBuffer<64> buffer;
    uint32_t byteCount[2] = {0, 0}; // input length in bytes, high word first
};

void Sha1Init(Sha1Context& ctx);
void Sha1Update(Sha1Context& ctx, const uint8_t* data, size_t n);
void Sha1Final(Sha1Context& ctx, uint8_t out[20]);
void Sha1Transform(Sha1Context& ctx, const uint32_t block[16]);
