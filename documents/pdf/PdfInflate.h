#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class PdfInflateResult { kDone, kDamaged, kTooLong };

// Inflates one complete zlib stream into output, a piece at a time: the cost follows the bytes inflated,
// and inflating ends once they pass maxOutput. kTooLong when the stream inflates to more than maxOutput
// bytes, kDamaged when it is damaged or incomplete; output is then empty. The output holds no more
// capacity than it needs (callers may hold many streams at once). inflatedBytes, when given, takes the
// bytes inflated, also when the stream was damaged or too long.
PdfInflateResult InflatePdfStream(const uint8_t* data, size_t size, size_t maxOutput,
                                  std::vector<uint8_t>& output, size_t* inflatedBytes = nullptr);
