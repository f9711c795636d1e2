/*
 * Checks DecodePngPredictor against PNGs written by ImageMagick, and checks that it refuses bad
 * parameters. For each image case, convert writes a 37x23 noisy image with adaptive row filters.
 * The Python script in kSplitPng joins its IDAT chunks and inflates them into a file. convert then
 * dumps the same image's raw pixels, and the decoded rows must match those bytes exactly.
 */
#include "documents/pdf/PdfPredictor.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

namespace {

// ImageMagick writes PNGs with adaptive row filters (Sub, Up, Average and Paeth mixed); Python
// inflates their image data. Undoing the filters must give the pixels ImageMagick reports.
const char* kSplitPng = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    if kind == b'IDAT':
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
open(sys.argv[2], 'wb').write(zlib.decompress(idat))
print(data[24], data[25], struct.unpack('>I', data[16:20])[0], end='')
)";

// One image kind: the convert options that make it, the decoder's colors and bits per sample, and
// the header the script must print.
struct ImageCase {
    const char* type; // ImageMagick -type
    const char* depth;
    int colors;
    int bits;
    const char* map;    // raw pixel layout
    const char* format; // output format prefix
    const char* header; // PNG bit depth, colour type and width, as the script prints them
};

TEST(PdfPredictor, UndoesThePngFiltersImageMagickWrote) {
    CTestFolder folder;
    const QString script = folder.File(QStringLiteral("split.py"));
    // The script goes to a file only to be read back as text for RunPython.
    WriteAllBytes(script, kSplitPng);
    const ImageCase cases[] = {
        {"TrueColor", "8", 3, 8, "rgb", "PNG24", "8 2 37"},
        {"TrueColor", "16", 3, 16, "rgb", "PNG48", "16 2 37"},
        {"Grayscale", "8", 1, 8, "gray", "PNG", "8 0 37"},
    };
    for (const ImageCase& c : cases) {
        // Every case reuses the same file names, so each image overwrites the one before it.
        const QString png = folder.File(QStringLiteral("i.png"));
        RunTool(QStringLiteral("convert"),
                {QStringLiteral("-size"), QStringLiteral("37x23"), QStringLiteral("plasma:"),
                 QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("+noise"),
                 QStringLiteral("Random"), QStringLiteral("-type"), QLatin1String(c.type),
                 QStringLiteral("-depth"), QLatin1String(c.depth), QStringLiteral("-define"),
                 QStringLiteral("png:compression-filter=5"), QStringLiteral("-define"),
                 QStringLiteral("png:exclude-chunks=date,time"),
                 QLatin1String(c.format) + QStringLiteral(":") + png});
        const QString filtered = folder.File(QStringLiteral("i.idat"));
        // Checking the header proves that convert wrote the bit depth, colour type and width this
        // case decodes with.
        EXPECT_EQ(RunPython(QString::fromUtf8(ReadAllBytes(script)), {png, filtered}), QByteArray(c.header))
            << c.type << c.depth;
        // MSB order matches the byte order in which PNG stores 16-bit samples, so the dump
        // compares byte for byte with the decoded rows.
        const QByteArray pixels =
            RunTool(QStringLiteral("convert"),
                    {png, QStringLiteral("-depth"), QLatin1String(c.depth), QStringLiteral("-endian"),
                     QStringLiteral("MSB"), QLatin1String(c.map) + QStringLiteral(":-")});
        const QByteArray input = ReadAllBytes(filtered);
        std::vector<uint8_t> output;
        // 37 columns is the image width; the return value is the count of bytes written.
        const int64_t written =
            DecodePngPredictor(c.colors, c.bits, 37, reinterpret_cast<const uint8_t*>(input.constData()),
                               static_cast<size_t>(input.size()), output);
        ASSERT_EQ(written, pixels.size()) << c.type << c.depth;
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char*>(output.data()), static_cast<qsizetype>(output.size())),
            pixels)
            << c.type << c.depth;
    }
}

TEST(PdfPredictor, RefusesParametersOutOfRange) {
    const std::vector<uint8_t> input(100, 0);
    struct Case {
        int64_t colors, bits, columns;
    };
    const Case bad[] = {{0, 8, 4},  {33, 8, 4},        {1, 3, 4},        {1, 32, 4},
                        {1, 8, 0},  {1, 8, 1 << 30},   {1, 8, 101},      {32, 16, 7},
                        {1, 8, -1}, {1, 8, INT64_MAX}, {INT64_MAX, 8, 1}};
    // A refusal returns -1 and must leave output untouched, even for values near INT64_MAX.
    for (const Case& c : bad) {
        std::vector<uint8_t> output;
        EXPECT_EQ(DecodePngPredictor(c.colors, c.bits, c.columns, input.data(), input.size(), output), -1)
            << c.colors << " " << c.bits << " " << c.columns;
        EXPECT_TRUE(output.empty());
    }
    std::vector<uint8_t> output;
    // The 100 zero bytes are one filter-type byte plus 99 samples, so they make exactly one row of
    // 99 bytes.
    EXPECT_EQ(DecodePngPredictor(1, 8, 99, input.data(), input.size(), output), 99); // one full row
}

} // namespace
