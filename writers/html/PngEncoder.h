#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// PNG files of small images, written with zlib: 8-bit RGBA (colour type 6), not interlaced, every
// scan line unfiltered.

// The PNG file of a width x height image whose pixels are given row by row, top row first, each as
// 0xAARRGGBB. Empty when the sizes do not match the pixels or zlib fails.
QByteArray EncodePngRgba(int width, int height, std::span<const uint32_t> pixels);
