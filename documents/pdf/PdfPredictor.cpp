/*
 * Undoes the TIFF and PNG predictors in image stream data and appends the decoded bytes to an
 * output vector. Both decoders check their parameters through RowBytes. The TIFF decoder works in
 * place on an appended copy and uses the sample helpers for sizes below a byte. The PNG decoder
 * keeps the previous and current rows, each with a zero pixel in front, and applies the filter
 * byte every row carries.
 */
#include "documents/pdf/PdfPredictor.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Picks the neighbour closest to left + above - upperLeft, with ties going to left, then above.
// For left 10, above 20, upperLeft 15: p is 15, pa 5, pb 5, pc 0, so the result is 15.
uint8_t Paeth(int left, int above, int upperLeft) {
    const int p = left + above - upperLeft;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - above);
    const int pc = std::abs(p - upperLeft);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(left);
    if (pb <= pc)
        return static_cast<uint8_t>(above);
    return static_cast<uint8_t>(upperLeft);
}

// The bytes of a row, or -1 when the parameters are out of range (see the header).
int64_t RowBytes(int64_t colors, int64_t bitsPerComponent, int64_t columns, const uint8_t* input,
                 size_t inputLength) {
    // At most 32 colors of 16 bits each keep a pixel within 512 bits.
    if (colors < 1 || colors > 32 || columns < 1 || input == nullptr)
        return -1;
    if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 && bitsPerComponent != 8 &&
        bitsPerComponent != 16)
        return -1;
    // Rejecting more columns than the input has bits keeps the product below small enough to fit.
    if (columns > static_cast<int64_t>(inputLength) * 8)
        return -1;
    // For colors 3, 8 bits and 100 columns, (2400 + 7) / 8 gives 300 bytes.
    const int64_t rowBytes = (colors * bitsPerComponent * columns + 7) / 8; // a pixel is at most 512 bits
    // A row longer than the whole input is refused.
    return rowBytes > static_cast<int64_t>(inputLength) ? -1 : rowBytes;
}

// Samples of bits (1, 2, 4, 8 or 16) each, packed big-endian from the first byte of a row.
uint32_t SampleAt(const uint8_t* row, size_t index, int bits) {
    if (bits == 16)
        return static_cast<uint32_t>(row[2 * index] << 8 | row[2 * index + 1]);
    const size_t bit = index * static_cast<size_t>(bits);
    // For 2 bits and index 5: bit 10, so byte 1, and shift 8 - 2 - 2 = 4 selects bits 5 and 4.
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return static_cast<uint32_t>(row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void SetSampleAt(uint8_t* row, size_t index, int bits, uint32_t value) {
    if (bits == 16) {
        row[2 * index] = static_cast<uint8_t>(value >> 8);
        row[2 * index + 1] = static_cast<uint8_t>(value);
        return;
    }
    const size_t bit = index * static_cast<size_t>(bits);
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    // The mask keeps the neighbouring samples in the same byte unchanged.
    const uint32_t mask = ((1u << bits) - 1) << shift;
    uint8_t& byte = row[bit / 8];
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
}

} // namespace

int64_t DecodeTiffPredictor(int64_t colors, int64_t bitsPerComponent, int64_t columns, const uint8_t* input,
                            size_t inputLength, std::vector<uint8_t>& output) {
    const int64_t rowBytes = RowBytes(colors, bitsPerComponent, columns, input, inputLength);
    if (rowBytes < 0)
        return -1;
    // Decoding runs on the copy appended after whatever output already held, so rows count from
    // start.
    const size_t start = output.size();
    output.insert(output.end(), input, input + inputLength);
    const int bits = static_cast<int>(bitsPerComponent);
    const uint32_t mask = (1u << bits) - 1;
    const size_t components = static_cast<size_t>(colors);
    const size_t row = static_cast<size_t>(rowBytes);
    // Each sample adds the same component of the pixel to its left, row by row; a last row cut short
    // decodes the samples it holds whole.
    for (size_t at = start; at < output.size(); at += row) {
        uint8_t* bytes = output.data() + at;
        // For a 300-byte row with only 100 bytes left at 8 bits, 100 samples are decoded.
        const size_t samples = std::min(row, output.size() - at) * 8 / static_cast<size_t>(bits);
        // Samples start at components because the first pixel has no left neighbour.
        for (size_t i = components; i < samples; ++i) {
            if (bits == 8)
                bytes[i] = static_cast<uint8_t>(bytes[i] + bytes[i - components]);
            else
                SetSampleAt(bytes, i, bits,
                            (SampleAt(bytes, i, bits) + SampleAt(bytes, i - components, bits)) & mask);
        }
    }
    // The result is the count of bytes appended, which equals the input length.
    return static_cast<int64_t>(inputLength);
}

int64_t DecodePngPredictor(int64_t colors, int64_t bitsPerComponent, int64_t columns, const uint8_t* input,
                           size_t inputLength, std::vector<uint8_t>& output) {
    const int64_t rowBytes = RowBytes(colors, bitsPerComponent, columns, input, inputLength);
    if (rowBytes < 0)
        return -1;
    // The pixel size is rounded up to whole bytes: a 1-bit gray pixel counts as 1 byte.
    const size_t pixel = static_cast<size_t>((colors * bitsPerComponent + 7) / 8);
    const size_t row = static_cast<size_t>(rowBytes);
    // Each row is preceded by one pixel of zero bytes, so that "left" needs no test at the row's start.
    std::vector<uint8_t> previous(pixel + row, 0);
    std::vector<uint8_t> current(pixel + row, 0);
    const size_t start = output.size();
    size_t at = 0;
    // A row needs its filter byte and at least one data byte, so a lone trailing filter byte is
    // dropped.
    while (at + 1 < inputLength) {
        const uint8_t filter = input[at++];
        // A short last row decodes only the bytes it holds.
        const size_t count = inputLength - at < row ? inputLength - at : row;
        for (size_t i = 0; i < count; ++i) {
            const size_t k = pixel + i;
            const uint8_t raw = input[at + i];
            // For the first pixel of a row, k - pixel reads the zero pad, which is never written.
            const int left = current[k - pixel];
            const int above = previous[k];
            const int upperLeft = previous[k - pixel];
            switch (filter) {
            case 1:
                current[k] = static_cast<uint8_t>(raw + left);
                break;
            case 2:
                current[k] = static_cast<uint8_t>(raw + above);
                break;
            case 3:
                // The sum is taken as int, so it does not wrap: (200 + 100) / 2 gives 150.
                current[k] = static_cast<uint8_t>(raw + (left + above) / 2);
                break;
            case 4:
                current[k] = static_cast<uint8_t>(raw + Paeth(left, above, upperLeft));
                break;
            // Filter 0 and any unknown filter byte copy the raw bytes.
            default:
                current[k] = raw;
                break;
            }
        }
        at += count;
        // Only the decoded bytes are appended, never the pad.
        output.insert(output.end(), current.begin() + static_cast<std::ptrdiff_t>(pixel),
                      current.begin() + static_cast<std::ptrdiff_t>(pixel + count));
        // After the swap, the next row overwrites every position it reads as "left" before it
        // reads it.
        current.swap(previous);
    }
    // The output is one byte per row shorter than the input, because filter bytes are not kept.
    return static_cast<int64_t>(output.size() - start);
}
