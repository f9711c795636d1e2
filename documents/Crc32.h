#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// CRC-32 of ISO 3309 / ITU-T V.42 (as in ZIP): reflected polynomial 0xEDB88320, register preset to all
// ones, result complemented. The register lives with its user; this is the table step over a run of bytes.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

// Crc32Table()[0] is the classic one-byte table; the others let the update take eight bytes per step.
const Crc32Tables& Crc32Table();

// register := the table step applied to each byte in order. Start with 0xFFFFFFFF, complement at the end.
uint32_t UpdateCrc32Register(uint32_t reg, const uint8_t* data, size_t n);

// The complete CRC-32 of a buffer.
uint32_t Crc32(const uint8_t* data, size_t n);
