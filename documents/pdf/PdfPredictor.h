#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Undoes the PNG row filters (None, Sub, Up, Average, Paeth; other filter types change nothing) of
// input, each row a filter-type byte followed by the row's bytes, and appends the rows to output.
// Returns the number of bytes written, or -1 when the parameters are out of range: colors 1..32,
// bits per component 1, 2, 4, 8 or 16, columns at least 1, and a row no longer than the input.
int64_t DecodePngPredictor(int64_t colors, int64_t bitsPerComponent, int64_t columns, const uint8_t* input,
                           size_t inputLength, std::vector<uint8_t>& output);

// Undoes the TIFF predictor 2 (horizontal differencing): in each row of input, each sample of bits per
// component bits adds the same component of the pixel to its left (modulo its range); rows have no
// filter-type byte. Appends the decoded rows to output. Returns the number of bytes written, or -1 for
// parameters out of range, as DecodePngPredictor.
int64_t DecodeTiffPredictor(int64_t colors, int64_t bitsPerComponent, int64_t columns, const uint8_t* input,
                            size_t inputLength, std::vector<uint8_t>& output);
