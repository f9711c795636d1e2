/*
 * Draws the two 16 x 16 icons as pictures made of characters and turns them into PNG bytes. Encode
 * looks up each character in the palette passed with the picture, collects the colours row by row
 * from the top into one pixel vector and hands it to EncodePngRgba. Each icon function keeps its
 * picture in a function-local static array, so the picture is built once, but the PNG is encoded
 * again on every call.
 */
#include "writers/html/ExplorerIcons.h"

#include "writers/html/PngEncoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr int kSize = 16;
using Drawing = std::array<const char*, kSize>;

struct PaletteEntry {
    char key;
    uint32_t argb;
};

// '.' is transparent; every other character names a colour of the palette.
QByteArray Encode(const Drawing& rows, std::initializer_list<PaletteEntry> palette) {
    std::vector<uint32_t> pixels;
    pixels.reserve(kSize * kSize);
    // Every row string must hold at least kSize characters, because all 16 positions are read;
    // each row below holds exactly 16.
    for (const char* row : rows) {
        for (int x = 0; x < kSize; ++x) {
            // A character with no palette entry, '.' included, keeps 0, which is a fully
            // transparent pixel. If a key were listed twice, the later entry would win, because
            // the loop does not stop at the first match.
            uint32_t argb = 0;
            for (const PaletteEntry& entry : palette) {
                if (entry.key == row[x])
                    argb = entry.argb;
            }
            pixels.push_back(argb);
        }
    }
    return EncodePngRgba(kSize, kSize, pixels);
}

} // namespace

QByteArray FolderIconPng() {
    static const Drawing rows = {
        "................", //
        "................", //
        ".ooooo..........", //
        "oyyyyyo.........", //
        "oyyyyyyoooooooo.", //
        "ollllllllllllllo", //
        "oyyyyyyyyyyyyyyo", //
        "oyyyyyyyyyyyyyyo", //
        "oyyyyyyyyyyyyyyo", //
        "oyyyyyyyyyyyyyyo", //
        "oyyyyyyyyyyyyyyo", //
        "oyyyyyyyyyyyyyyo", //
        "oddddddddddddddo", //
        "oooooooooooooooo", //
        "................", //
        "................", //
    };
    return Encode(rows, {{'o', 0xFF9A7510u}, {'y', 0xFFF4C542u}, {'l', 0xFFFDE8A6u}, {'d', 0xFFD9A521u}});
}

QByteArray FileIconPng() {
    static const Drawing rows = {
        "..ooooooooo.....", //
        "..owwwwwwwoo....", //
        "..owwwwwwwolo...", //
        "..owwwwwwwollo..", //
        "..owwwwwwwoooo..", //
        "..owwwwwwwwwwo..", //
        "..owggggggggwo..", //
        "..owwwwwwwwwwo..", //
        "..owggggggggwo..", //
        "..owwwwwwwwwwo..", //
        "..owggggggggwo..", //
        "..owwwwwwwwwwo..", //
        "..owgggggwwwwo..", //
        "..owwwwwwwwwwo..", //
        "..oooooooooooo..", //
        "................", //
    };
    return Encode(rows, {{'o', 0xFF6E7781u}, {'w', 0xFFFFFFFFu}, {'l', 0xFFD5DAE0u}, {'g', 0xFFA8B0BAu}});
}
