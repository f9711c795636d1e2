#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Inflates one complete zlib stream of at most kMaxInflated bytes in a single pass; false, with output
// untouched, when the data is damaged, incomplete or inflates to more. The output holds no more capacity
// than it needs.
constexpr size_t kMaxInflated = 16384;
bool InflatePdfStream(const uint8_t* data, size_t size, std::vector<uint8_t>& output);
