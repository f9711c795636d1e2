#include "documents/pdf/PdfPredictor.h"

#include <cstdlib>

namespace {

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

} // namespace

int64_t DecodePngPredictor(int64_t colors, int64_t bitsPerComponent, int64_t columns, const uint8_t* input,
                           size_t inputLength, std::vector<uint8_t>& output) {
    if (colors < 1 || colors > 32 || columns < 1 || input == nullptr)
        return -1;
    if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 && bitsPerComponent != 8 &&
        bitsPerComponent != 16)
        return -1;
    const int64_t bitsPerPixel = colors * bitsPerComponent; // at most 512
    if (columns > static_cast<int64_t>(inputLength) * 8)
        return -1;
    const int64_t rowBytes = (bitsPerPixel * columns + 7) / 8;
    if (rowBytes > static_cast<int64_t>(inputLength))
        return -1;
    const size_t pixel = static_cast<size_t>((bitsPerPixel + 7) / 8);
    const size_t row = static_cast<size_t>(rowBytes);
    // Each row is preceded by one pixel of zero bytes, so that "left" needs no test at the row's start.
    std::vector<uint8_t> previous(pixel + row, 0);
    std::vector<uint8_t> current(pixel + row, 0);
    const size_t start = output.size();
    size_t at = 0;
    while (at + 1 < inputLength) {
        const uint8_t filter = input[at++];
        const size_t count = inputLength - at < row ? inputLength - at : row;
        for (size_t i = 0; i < count; ++i) {
            const size_t k = pixel + i;
            const uint8_t raw = input[at + i];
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
                current[k] = static_cast<uint8_t>(raw + (left + above) / 2);
                break;
            case 4:
                current[k] = static_cast<uint8_t>(raw + Paeth(left, above, upperLeft));
                break;
            default:
                current[k] = raw;
                break;
            }
        }
        at += count;
        output.insert(output.end(), current.begin() + static_cast<std::ptrdiff_t>(pixel),
                      current.begin() + static_cast<std::ptrdiff_t>(pixel + count));
        current.swap(previous);
    }
    return static_cast<int64_t>(output.size() - start);
}
