#pragma once

#include <bitset>
#include <cstdint>

class CMorFile;

// Streams of an AVI file by number: its chunks are named by two decimal digits.
using AviStreamSet = std::bitset<100>;

// What the entries of an idx1 index give for a set of streams.
struct AviIndexedBytes {
    uint64_t bytes = 0;  // the sizes of their data chunks added up
    uint64_t chunks = 0; // their data chunks
};

// Adds up the data chunks ("00dc", "01wb"; not the palette changes "00pc") of the streams in the idx1 entries
// from position to end, reading the index once in blocks; false when a block cannot be read.
bool SumAviIndex(CMorFile& file, uint64_t position, uint64_t end, const AviStreamSet& streams,
                 AviIndexedBytes& sum);
