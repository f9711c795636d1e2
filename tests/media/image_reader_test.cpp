/*
 * Checks the image reader against ImageMagick's identify, against exiftool and against crafted
 * headers. A suite fixture converts one gradient once into PNG, GIF, BMP, PCX, TIFF, TGA, ICO and
 * CUR files, patches bytes for cases the tools do not write, and deletes the folder after the
 * suite. Each test reads a file with ReadImageFile and compares the format, size, bits per pixel
 * and resolution. Some tests also count CMorFile::TotalBytesTaken to show that only the head, or
 * the window holding a TIFF directory, is read. The crafted cases cover truncated, overflowing and
 * unknown headers, and a failed read that leaves the record as it was.
 */
#include "media/ImageReader.h"
#include "platform/MorFile.h"
#include "tests/media/image_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What identify says of the first picture of a file.
struct Identified {
    // Stays all zero when identify's answer cannot be split into its seven fields.
    int width = 0, height = 0, bitsPerPixel = 0, xDpi = 0, yDpi = 0;
};

// Counts the channel letters, with a leading "srgb" losing its s, so "srgba" gives 4 and "srgb"
// gives 3.
int Channels(const QString& text) {
    QString c = text;
    if (c.startsWith(QLatin1String("srgb")))
        c = c.mid(1);
    return int(c.size());
}

int Dpi(double value, const QString& unit) {
    if (unit == QLatin1String("PixelsPerCentimeter"))
        return int(std::lround(value * 2.54));
    if (unit == QLatin1String("PixelsPerInch"))
        return int(std::lround(value));
    return 0; // the file gives no resolution
}

Identified Identify(const QString& path) {
    // Seven space-separated fields: width, height, depth per channel, channels, x and y
    // resolution, and unit; [0] limits identify to the first picture of multi-image files such as
    // icons.
    const QStringList f = QString::fromUtf8(RunTool(QStringLiteral("identify"),
                                                    {QStringLiteral("-format"),
                                                     QStringLiteral("%w %h %z %[channels] %x %y %U\\n"),
                                                     path + QStringLiteral("[0]")}))
                              .trimmed()
                              .split(u' ');
    Identified id;
    if (f.size() != 7) {
        ADD_FAILURE() << "identify: " << f.join(u' ').toStdString();
        return id;
    }
    id.width = f[0].toInt();
    id.height = f[1].toInt();
    // Depth per channel times channels, e.g. 8 × 3 = 24.
    id.bitsPerPixel = f[2].toInt() * Channels(f[3]);
    id.xDpi = Dpi(f[4].toDouble(), f[6]);
    id.yDpi = Dpi(f[5].toDouble(), f[6]);
    return id;
}

void Convert(const QStringList& args) {
    RunTool(QStringLiteral("convert"), args);
}

// ImageMagick's pictures of one gradient, made once for the suite.
class ImageMagickFiles : public ::testing::Test {
protected:
    // Static, so the files are made once for all tests; s_folder is owned here until
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        s_folder = new CTestFolder;
        const auto f = [](const char* name) { return s_folder->File(QString::fromLatin1(name)); };
        // The 300x200 PNG at 96 pixels per inch is the source of every other file.
        Convert({QStringLiteral("-size"), QStringLiteral("300x200"), QStringLiteral("gradient:red-blue"),
                 QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                 QStringLiteral("96"), f("img.png")});
        const QString png = f("img.png");
        Convert({png, QStringLiteral("PNG64:") + f("img64.png")});
        Convert({png, f("img.gif")});
        // BMP3: gives the 40-byte header, the default the 124-byte one, and BMP2: the 12-byte core
        // header, matching the file names.
        Convert({png, QStringLiteral("BMP3:") + f("img40.bmp")});
        Convert({png, f("img124.bmp")});
        Convert({png, QStringLiteral("BMP2:") + f("img12.bmp")});
        Convert({png, f("img.pcx")});
        Convert({png, QStringLiteral("-compress"), QStringLiteral("lzw"), f("img.tif")});
        Convert({png, QStringLiteral("-endian"), QStringLiteral("MSB"), f("img_msb.tif")});
        // Uncompressed and larger than the reader's window: the directory lies behind 720,000 bytes of
        // pixels.
        Convert({png, QStringLiteral("-resize"), QStringLiteral("600x400!"), QStringLiteral("-depth"),
                 QStringLiteral("8"), QStringLiteral("-compress"), QStringLiteral("none"),
                 QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                 QStringLiteral("150x300"), f("img_inch.tif")});
        Convert({png, f("img.tga")});
        Convert({png, QStringLiteral("-resize"), QStringLiteral("256x256!"), QStringLiteral("-define"),
                 QStringLiteral("icon:auto-resize=256"), f("ico256.ico")});
        // One icon holding 48- and 16-pixel pictures; identify is asked about the first.
        Convert({png, QStringLiteral("-define"), QStringLiteral("icon:auto-resize=48,16"), f("img.ico")});
        // Top-down rows: the height negated; a real cursor: type 2; an icon under another name.
        QByteArray bmp = ReadAllBytes(f("img40.bmp"));
        // The height sits at bytes 22 to 25; its low 16 bits are negated and written back as
        // 32-bit two's complement, so 200 becomes 0xFFFFFF38.
        const int32_t height = -int32_t(uint8_t(bmp[22]) | (uint8_t(bmp[23]) << 8));
        for (int i = 0; i < 4; ++i)
            bmp[22 + i] = char((uint32_t(height) >> (8 * i)) & 0xFF);
        WriteAllBytes(f("topdown.bmp"), bmp);
        // ImageMagick writes no 108-byte header: the 124-byte one relabelled reads the same (identify and
        // exiftool take it).
        QByteArray v4 = ReadAllBytes(f("img124.bmp"));
        // Byte 14 is the low byte of the info header size.
        v4[14] = 108;
        WriteAllBytes(f("img108.bmp"), v4);
        QByteArray icon = ReadAllBytes(f("img.ico"));
        // The copy is written before the type byte changes, so it stays an icon.
        WriteAllBytes(f("icon_as.dat"), icon);
        // Byte 2 is the directory type: 1 for an icon, 2 for a cursor.
        icon[2] = 2;
        WriteAllBytes(f("img.cur"), icon);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString File(const char* name) { return s_folder->File(QString::fromLatin1(name)); }

    static CTestFolder* s_folder;
};
CTestFolder* ImageMagickFiles::s_folder = nullptr;

TEST_F(ImageMagickFiles, AgreeWithIdentify) {
    const struct {
        const char* file;
        const char* format;
        // topdown.bmp is compared with the unflipped img40.bmp, and img.cur with img.ico, whose
        // bytes differ from it only in the type.
        const char* sameAs; // the file identify is asked about, when not the file itself
        bool hasResolution; // BMP and PCX resolutions are not read
        bool gifTableSize;  // GIF: bits per pixel is the colour table's size, compared with exiftool's
    } cases[] = {
        {"img.png", "PNG", nullptr, true, false},      {"img64.png", "PNG", nullptr, true, false},
        {"img.gif", "GIF", nullptr, false, true},      {"img40.bmp", "BMP", nullptr, false, false},
        {"img108.bmp", "BMP", nullptr, false, false},  {"img124.bmp", "BMP", nullptr, false, false},
        {"img12.bmp", "BMP", nullptr, false, false},   {"topdown.bmp", "BMP", "img40.bmp", false, false},
        {"img.pcx", "PCX", nullptr, false, false},     {"img.tif", "TIFF", nullptr, true, false},
        {"img_msb.tif", "TIFF", nullptr, true, false}, {"img_inch.tif", "TIFF", nullptr, true, false},
        {"img.tga", "TGA", nullptr, false, false},     {"ico256.ico", "ICO", nullptr, true, false},
        {"img.cur", "CUR", "img.ico", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CMultimediaInfo media = ReadImageFile(File(c.file));
        const Identified id = Identify(File(c.sameAs ? c.sameAs : c.file));
        EXPECT_EQ(media.m_strVideoFormat, QString::fromLatin1(c.format));
        EXPECT_EQ(media.m_nWidth, id.width);
        EXPECT_EQ(media.m_nHeight, id.height);
        // For GIF, bits per pixel comes from exiftool, since the reader takes the colour table's
        // size.
        const int bitsPerPixel =
            c.gifTableSize
                ? ExifToolJson(File(c.file), {QStringLiteral("BitsPerPixel")})["BitsPerPixel"].toInt()
                : id.bitsPerPixel;
        EXPECT_EQ(media.m_nBPP, bitsPerPixel);
        // Formats without a read resolution must give 0, not identify's value.
        EXPECT_EQ(media.m_nHorzResolution, c.hasResolution ? id.xDpi : 0);
        EXPECT_EQ(media.m_nVertResolution, c.hasResolution ? id.yDpi : 0);
    }
}

TEST_F(ImageMagickFiles, AgreeWithExifTool) {
    // Width and height as exiftool reads them from the files' own headers.
    for (const char* name : {"img.png", "img.gif", "img40.bmp", "img124.bmp", "img.tif", "img_msb.tif"}) {
        SCOPED_TRACE(name);
        const QJsonObject tool =
            ExifToolJson(File(name), {QStringLiteral("ImageWidth"), QStringLiteral("ImageHeight")});
        const CMultimediaInfo media = ReadImageFile(File(name));
        EXPECT_EQ(media.m_nWidth, tool["ImageWidth"].toInt());
        EXPECT_EQ(media.m_nHeight, tool["ImageHeight"].toInt());
    }
    // exiftool also sees the TGA as a cursor file by its content: the icon test needs the extension.
    const CMultimediaInfo tga = ReadImageFile(File("img.tga"));
    EXPECT_EQ(tga.m_strVideoFormat, QStringLiteral("TGA"));
}

TEST_F(ImageMagickFiles, TiffDirectoryAfterTheImageData) {
    // ImageMagick writes the directory behind the pixels.
    const QByteArray tiff = ReadAllBytes(File("img_inch.tif"));
    // The first directory's offset, read as a little-endian 32-bit value from bytes 4 to 7.
    const uint32_t directory = uint8_t(tiff[4]) | (uint8_t(tiff[5]) << 8) | (uint8_t(tiff[6]) << 16) |
                               (uint32_t(uint8_t(tiff[7])) << 24);
    // The assertion stops the test if the directory falls inside the first window, where the byte
    // count below would prove nothing.
    ASSERT_GT(directory, uint32_t(CMorFile::kWindowSize));
    const uint64_t before = CMorFile::TotalBytesTaken();
    const CMultimediaInfo media = ReadImageFile(File("img_inch.tif"));
    EXPECT_EQ(media.m_nWidth, 600);
    EXPECT_EQ(media.m_nHorzResolution, 150);
    EXPECT_EQ(media.m_nVertResolution, 300);
    // The head, then the directory's window: not the whole file in between.
    EXPECT_LT(CMorFile::TotalBytesTaken() - before, uint64_t(tiff.size()));
}

TEST_F(ImageMagickFiles, IconOnlyByItsExtension) {
    const CMultimediaInfo media = ReadImageFile(File("icon_as.dat"));
    // Without the .ico extension the same bytes are neither ICO nor CUR.
    EXPECT_NE(media.m_strVideoFormat, QStringLiteral("ICO"));
    EXPECT_NE(media.m_strVideoFormat, QStringLiteral("CUR"));
    // The same bytes named .ICO (any case) are an icon.
    const QString upper = File("upper.ICO");
    QFile::copy(File("icon_as.dat"), upper);
    EXPECT_EQ(ReadImageFile(upper).m_strVideoFormat, QStringLiteral("ICO"));
}

TEST_F(ImageMagickFiles, ReadsOnlyTheHeadOfAFile) {
    // A picture whose pixels lie beyond the first window: the reader takes one window only.
    const QString big = File("big.bmp");
    // 1200 × 1200 pixels put the pixel data far beyond the header's window.
    Convert({QStringLiteral("-size"), QStringLiteral("1200x1200"), QStringLiteral("xc:gray"),
             QStringLiteral("BMP3:") + big});
    const uint64_t before = CMorFile::TotalBytesTaken();
    EXPECT_EQ(ReadImageFile(big).m_nWidth, 1200);
    // At most one window's worth of bytes may be taken.
    EXPECT_LE(CMorFile::TotalBytesTaken() - before, uint64_t(CMorFile::kWindowSize));
}

// Headers made here for the cases the tools do not write.
TEST(ImageHeaders, CraftedHeaders) {
    CTestFolder folder;
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    const auto le32 = [&](uint32_t v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); };
    const auto be32 = [](uint32_t v) {
        return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF);
    };
    // Signature, an IHDR of 13 bytes for 640 × 480, the depth and colour type, three zero bytes, a
    // zero CRC and then the tail.
    const auto png = [&](uint8_t depth, uint8_t colourType, const QByteArray& tail) {
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(640) + be32(480) + char(depth) +
               char(colourType) + QByteArray(3, '\0') + be32(0) + tail;
    };
    const auto phys = [&](uint32_t x, uint32_t y, uint8_t unit) {
        // Unit 1 is the metre: 3780 per metre × 0.0254 gives 96.012, so 96 dpi.
        return be32(9) + "pHYs" + be32(x) + be32(y) + char(unit) + be32(0);
    };
    // Manufacturer 0x0A, version 5, 1 bit per pixel and 4 planes at byte 65; with xmin and ymin 0
    // the size is xmax + 1 by ymax + 1.
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[3] = 1;
    pcx[8] = char(99); // xmax 99, ymax 49
    pcx[10] = char(49);
    pcx[65] = 4;
    // GIF flags 0xF0 set the table flag, 8-bit colour resolution and a 2-entry table, while 0x87
    // gives a 256-entry table and 8 bits. BMP sizes of 0x80000000 saturate to INT32_MAX, and an
    // info header size of 20 or a TGA depth of 40 leaves the format empty.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* format;
        int width, height, bpp, dpi;
    } cases[] = {
        {"short12.gif", QByteArray("GIF89a\x10\0\x10\0\x80\0", 12), "", 0, 0, 0, 0},
        // Colour resolution of 8 bits, a colour table of 2 entries: 1 bit per pixel, as exiftool says.
        {"depth7.gif", QByteArray("GIF89a\x10\0\x08\0\xF0\0\0", 13), "GIF", 16, 8, 1, 0},
        {"table256.gif", QByteArray("GIF89a\x10\0\x08\0\x87\0\0", 13), "GIF", 16, 8, 8, 0},
        {"rgba16.png", png(16, 6, QByteArray()), "PNG", 640, 480, 64, 0},
        {"grey-alpha.png", png(8, 4, QByteArray()), "PNG", 640, 480, 16, 0},
        {"unknown-type.png", png(8, 5, QByteArray()), "PNG", 640, 480, 0, 0},
        {"metre.png", png(8, 2, phys(3780, 3780, 1)), "PNG", 640, 480, 24, 96},
        {"small.png", png(8, 2, phys(50, 50, 1)), "PNG", 640, 480, 24, 1},         // 1.27
        {"away.png", png(8, 2, phys(59055, 59055, 1)), "PNG", 640, 480, 24, 1500}, // 1499.997
        {"no-unit.png", png(8, 2, phys(3780, 3780, 0)), "PNG", 640, 480, 24, 0},
        {"cut-phys.png", png(8, 2, phys(3780, 3780, 1).left(16)), "PNG", 640, 480, 24, 0},
        {"short.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12), "PNG", 0, 0, 0, 0},
        {"planes4.pcx", pcx, "PCX", 100, 50, 0, 0},
        {"core.bmp",
         "BM" + le32(0) + le32(0) + le32(26) + le32(12) + le16(33) + le16(22) + le16(1) + le16(4) +
             QByteArray(8, '\0'),
         "BMP", 33, 22, 4, 0},
        {"intmin.bmp",
         "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(0x80000000u) + le32(0x80000000u) +
             QByteArray(40, '\0'),
         "BMP", 2147483647, 2147483647, 0, 0},
        {"size20.bmp", "BM" + le32(0) + le32(0) + le32(54) + le32(20) + QByteArray(40, '\1'), "", 0, 0, 0, 0},
        {"wrap.ico",
         le16(0) + le16(1) + le16(1) + QByteArray("\x10\x10\0\0", 4) + le16(1) + le16(32) + le32(40) +
             le32(0xFFFFFFF0u) + QByteArray(64, '\0'),
         "ICO", 16, 16, 32, 0},
        {"bitmap.ico",
         le16(0) + le16(1) + le16(1) + QByteArray("\x20\x20\0\0", 4) + le16(1) + le16(8) + le32(40) +
             le32(22) + le32(40) + le32(32) + le32(64) + QByteArray(40, '\0'),
         "ICO", 32, 32, 8, 0},
        // A cursor's hot spot (5, 7) where an icon has planes and bits per pixel: the bitmap's depth.
        {"hotspot.cur",
         le16(0) + le16(2) + le16(1) + QByteArray("\x20\x20\0\0", 4) + le16(5) + le16(7) + le32(40) +
             le32(22) + le32(40) + le32(32) + le32(64) + le16(1) + le16(4) + QByteArray(36, '\0'),
         "CUR", 32, 32, 4, 0},
        // No bitmap header where the entry points: the directory's sizes stay.
        {"no-header.ico",
         le16(0) + le16(1) + le16(1) + QByteArray("\x30\x20\0\0", 4) + le16(1) + le16(8) + le32(40) +
             le32(22) + le32(0) + le32(32) + le32(64) + QByteArray(40, '\0'),
         "ICO", 48, 32, 8, 0},
        {"mm.tif", QByteArray("MM\0\x2A\0\0\0\x08", 8), "TIFF", 0, 0, 0, 0},
        {"tga16.tga",
         QByteArray(2, '\0') + char(2) + QByteArray(9, '\0') + le16(10) + le16(5) + char(16) + char(0), "TGA",
         10, 5, 16, 0},
        {"tga-depth40.tga",
         QByteArray(2, '\0') + char(2) + QByteArray(9, '\0') + le16(10) + le16(5) + char(40) + char(0), "", 0,
         0, 0, 0},
    };
    // All cases share one folder, each under its own name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.File(QString::fromLatin1(c.name));
        WriteAllBytes(path, c.bytes);
        const CMultimediaInfo media = ReadImageFile(path);
        EXPECT_EQ(media.m_strVideoFormat, QString::fromLatin1(c.format));
        EXPECT_EQ(media.m_nWidth, c.width);
        EXPECT_EQ(media.m_nHeight, c.height);
        EXPECT_EQ(media.m_nBPP, c.bpp);
        EXPECT_EQ(media.m_nHorzResolution, c.dpi);
        EXPECT_EQ(media.m_nVertResolution, c.dpi);
    }
}

TEST(ImageHeaders, UnrecognisedOrMissingFileLeavesTheRecord) {
    CTestFolder folder;
    // Six hundred bytes with no known signature under an unknown extension, then an empty PNG and,
    // below, a GIF that does not exist.
    WriteAllBytes(folder.File(QStringLiteral("pict.pict")), QByteArray(600, 'x'));
    WriteAllBytes(folder.File(QStringLiteral("empty.png")), QByteArray());
    for (const QString& name :
         {QStringLiteral("pict.pict"), QStringLiteral("empty.png"), QStringLiteral("none.gif")}) {
        CMultimediaInfo media;
        media.m_strVideoFormat = QStringLiteral("kept");
        media.m_nWidth = 7;
        // Only the media slot is filled; the other records stay null.
        const CAmPropertyRecords records{&media, nullptr, nullptr, nullptr};
        // A false result must leave the values set beforehand, "kept" and 7, unchanged.
        EXPECT_FALSE(ReadImageInfo(folder.File(name), records));
        EXPECT_EQ(media.m_strVideoFormat, QStringLiteral("kept"));
        EXPECT_EQ(media.m_nWidth, 7);
    }
}

} // namespace
