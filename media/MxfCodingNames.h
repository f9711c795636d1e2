#pragma once

#include <cstdint>

// A range of the last eight bytes of a UL (big-endian) naming an essence coding or container.
struct MxfCodingName {
    enum Kind : uint8_t { kData = 1, kVideo = 2, kAudio = 3 };
    uint64_t from;
    uint64_t to;
    Kind kind;
    const char* name;
};

constexpr int kMxfCodingNameCount = 70;
extern const MxfCodingName MxfCodingNames[kMxfCodingNameCount];

// A VC-3 compression id with the bit depth and the bit rate (Mbit/s) it stands for.
struct MxfVc3Compression {
    uint32_t id;
    uint8_t bitDepth;
    uint32_t megabits;
};

constexpr int kMxfVc3CompressionCount = 10;
extern const MxfVc3Compression MxfVc3Compressions[kMxfVc3CompressionCount];
