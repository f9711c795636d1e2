/*
 * Writes a minimal PNG file. EncodePngRgba packs the pixels into unfiltered RGBA scan lines and
 * deflates them with zlib's compress2. It then writes the signature and the IHDR, IDAT and IEND
 * chunks through AppendChunk, which puts each chunk's length big-endian before it and a CRC-32
 * after it.
 */
#include "writers/html/PngEncoder.h"

#include <zlib.h>

namespace {

void AppendBigEndian(QByteArray& out, uint32_t value) {
    out.append(static_cast<char>(value >> 24));
    out.append(static_cast<char>(value >> 16));
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value));
}

// Length, type, data and the CRC-32 of type and data.
void AppendChunk(QByteArray& out, const char (&type)[5], const QByteArray& data) {
    AppendBigEndian(out, static_cast<uint32_t>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    // The CRC covers the four type bytes and the data but not the length, so it starts at the
    // offset recorded before the type was appended.
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    AppendBigEndian(out, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

} // namespace

QByteArray EncodePngRgba(int width, int height, std::span<const uint32_t> pixels) {
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};

    // Each scan line: filter type 0, then red, green, blue, alpha of every pixel.
    QByteArray raw;
    // Each row is one filter byte plus four bytes per pixel: a 3 x 2 image gives 2 x 13 = 26
    // bytes.
    raw.reserve(static_cast<qsizetype>(height) * (1 + 4 * static_cast<qsizetype>(width)));
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t argb =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // 0xAARRGGBB is reordered to R, G, B, A: 0x80FF0000 becomes the bytes FF 00 00 80.
            raw.append(static_cast<char>(argb >> 16));
            raw.append(static_cast<char>(argb >> 8));
            raw.append(static_cast<char>(argb));
            raw.append(static_cast<char>(argb >> 24));
        }
    }
    // compressBound gives zlib's worst-case size, so the buffer is large enough; compress2 writes
    // the real size back, and the buffer is truncated to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.truncate(static_cast<qsizetype>(packedSize));

    QByteArray header;
    AppendBigEndian(header, static_cast<uint32_t>(width));
    AppendBigEndian(header, static_cast<uint32_t>(height));
    header.append('\x08'); // bits per channel
    header.append('\x06'); // RGBA
    header.append('\0');   // deflate
    header.append('\0');   // adaptive filtering
    header.append('\0');   // not interlaced

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", QByteArray());
    return png;
}
