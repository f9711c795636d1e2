/*
 * Fills the format name, width, height and bits per pixel of a CMultimediaInfo, plus the
 * resolution for PNG, from the head of an image file. ReadImageInfo reads two bytes first: a JPEG
 * start hands the still-open file to ReadJpegExifAfterStart. Otherwise it reads up to 4096 bytes
 * in total and tries the readers in a fixed order: GIF, BMP, PNG, icon or cursor, PCX, then TIFF,
 * which gets the file for ReadTiffDetails, and TGA last. Each reader returns false before writing
 * any field when its checks fail, so the next reader starts from untouched values.
 */
#include "media/ImageReader.h"

#include "media/JpegExif.h"
#include "media/NumberText.h"
#include "media/TiffReader.h"
#include "model/MultimediaInfo.h"
#include "platform/ByteOrder.h"
#include "platform/MorFile.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Only this head is looked at, so a pHYs chunk or an icon's image lying beyond it is not found.
constexpr size_t kHeaderSize = 4096;

// The absolute value of a signed 32-bit field; the most negative value gives the largest positive one.
int32_t AbsoluteValue(uint32_t field) {
    // BMP heights are negative for top-down rows. For example, 0xFFFFFF38 (-200) gives 200, and
    // 0x80000000 gives the maximum because negating it would overflow.
    const int32_t value = static_cast<int32_t>(field);
    if (value == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return value < 0 ? -value : value;
}

bool ReadGif(const uint8_t* b, size_t length, CMultimediaInfo& media) {
    if (length < 13 || (std::memcmp(b, "GIF87", 5) != 0 && std::memcmp(b, "GIF89", 5) != 0))
        return false;
    media.m_strVideoFormat = QStringLiteral("GIF");
    media.m_nWidth = Le16(b + 6);
    media.m_nHeight = Le16(b + 8);
    // The size of the global colour table, 2 to the power of the low three bits plus one, as exiftool's
    // BitsPerPixel (bits 4 to 6, the colour resolution, say nothing of the colours the file holds).
    media.m_nBPP = static_cast<uint8_t>((b[10] & 7) + 1);
    return true;
}

bool ReadBmp(const uint8_t* b, size_t length, CMultimediaInfo& media) {
    if (length < 30 || !((b[0] == 'B' && b[1] == 'M') || (b[0] == 'B' && b[1] == 'A')))
        return false;
    // The DIB header size at offset 14 picks the layout. 12 has 16-bit sizes and the bit count at
    // 24. 40, 108 and 124 share signed 32-bit sizes at 18 and 22 and the bit count at 28. Other
    // sizes are not taken for BMP.
    const uint32_t headerSize = Le32(b + 14);
    if (headerSize == 12) {
        media.m_nWidth = Le16(b + 18);
        media.m_nHeight = Le16(b + 20);
        media.m_nBPP = b[24];
    } else if (headerSize == 40 || headerSize == 108 || headerSize == 124) {
        media.m_nWidth = AbsoluteValue(Le32(b + 18));
        media.m_nHeight = AbsoluteValue(Le32(b + 22));
        media.m_nBPP = b[28];
    } else {
        return false;
    }
    media.m_strVideoFormat = QStringLiteral("BMP");
    return true;
}

bool ReadPcx(const uint8_t* b, size_t length, CMultimediaInfo& media) {
    if (length < 128 || (b[0] != 0x0A && b[0] != 0xCD) || b[1] < 2 || b[1] > 5)
        return false;
    media.m_strVideoFormat = QStringLiteral("PCX");
    // The window bounds at 4 to 10 are inclusive: 0 to 639 gives a width of 640.
    media.m_nWidth = int32_t(Le16(b + 8)) - int32_t(Le16(b + 4)) + 1;
    media.m_nHeight = int32_t(Le16(b + 10)) - int32_t(Le16(b + 6)) + 1;
    const uint8_t planes = b[65], bits = b[3];
    // Other combinations of planes and bits leave the bits per pixel as they were.
    if (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8))
        media.m_nBPP = bits;
    else if (planes == 3 && bits == 8)
        media.m_nBPP = 24;
    return true;
}

bool IsTiff(const uint8_t* b, size_t length) {
    if (length < 4 || !((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')))
        return false;
    // The 42 may be stored in either byte order, whatever the II or MM mark says.
    return (b[2] == 0x2A && b[3] == 0) || (b[2] == 0 && b[3] == 0x2A);
}

bool ReadTga(const uint8_t* b, size_t length, CMultimediaInfo& media) {
    // TGA has no signature, so only these plausibility checks tell it: byte 1 is 0 or 1, the type
    // is one of six, the sizes are non-zero and the depth is 8 to 32. That is why it is tried
    // last.
    if (length < 18 || b[1] > 1)
        return false;
    const uint8_t type = b[2];
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return false;
    const uint16_t width = Le16(b + 12), height = Le16(b + 14);
    if (width == 0 || height == 0 || b[16] < 8 || b[16] > 32)
        return false;
    media.m_strVideoFormat = QStringLiteral("TGA");
    media.m_nWidth = width;
    media.m_nHeight = height;
    media.m_nBPP = b[16];
    return true;
}

} // namespace

bool ReadPngInfo(const uint8_t* b, size_t length, CMultimediaInfo& media) {
    static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (length < 8 || std::memcmp(b, kSignature, 8) != 0)
        return false;
    media.m_strVideoFormat = QStringLiteral("PNG");
    // Width, height, bit depth (24) and colour type (25) come from the chunk after the signature.
    // The colour type gives the samples per pixel: one for grey or palette, two for grey with
    // alpha, three for RGB and four for RGBA. Depth 8 with type 6, for example, gives 32.
    if (length >= 26) {
        media.m_nWidth = static_cast<int32_t>(Be32(b + 16));
        media.m_nHeight = static_cast<int32_t>(Be32(b + 20));
        const uint8_t depth = b[24];
        switch (b[25]) {
        case 0:
        case 3:
            media.m_nBPP = depth;
            break;
        case 4:
            media.m_nBPP = static_cast<uint8_t>(depth * 2);
            break;
        case 2:
            media.m_nBPP = static_cast<uint8_t>(depth * 3);
            break;
        case 6:
            media.m_nBPP = static_cast<uint8_t>(depth * 4);
            break;
        default:
            break;
        }
    }
    // The first "pHYs" found ends the search, whatever its unit.
    for (size_t i = 0; i + 4 <= length; ++i) {
        if (std::memcmp(b + i, "pHYs", 4) != 0)
            continue;
        // Pixels per unit X and Y, then the unit: 1 is the metre.
        if (length - i - 4 >= 9 && b[i + 12] == 1) {
            media.m_nHorzResolution = SaturateToInt32(std::round(Be32(b + i + 4) * 0.0254));
            media.m_nVertResolution = SaturateToInt32(std::round(Be32(b + i + 8) * 0.0254));
        }
        break;
    }
    return true;
}

bool ReadIconInfo(const QString& path, const uint8_t* b, size_t length, CMultimediaInfo& media) {
    // Icons and cursors have no signature beyond a zero word and type 1 or 2, so the extension
    // decides.
    const QString suffix = path.right(4);
    const bool isIcon = suffix.compare(QLatin1String(".ico"), Qt::CaseInsensitive) == 0;
    if (!isIcon && suffix.compare(QLatin1String(".cur"), Qt::CaseInsensitive) != 0)
        return false;
    if (length < 24 || Le16(b) != 0)
        return false;
    const uint16_t type = Le16(b + 2);
    if (type != 1 && type != 2)
        return false;
    // These come from the first directory entry, where 0 stands for 256.
    media.m_nWidth = b[6] == 0 ? 256 : b[6];
    media.m_nHeight = b[7] == 0 ? 256 : b[7];
    // A cursor's entry holds its hot spot where an icon's holds the planes and bits per pixel.
    const bool cursor = type == 2;
    if (!cursor)
        media.m_nBPP = b[12];
    const uint64_t imageOffset = Le32(b + 18);
    // The first entry's image lies at the offset in bytes 18 to 21. A PNG image there overrides
    // the entry's values, format included, and the format is set again below. Otherwise, a header
    // of at least 40 bytes is read as a bitmap header.
    if (imageOffset + 40 < length && !ReadPngInfo(b + imageOffset, length - imageOffset, media) &&
        Le32(b + imageOffset) >= 40) {
        // A bitmap image: its header's height counts the colour rows and the mask's, one half each.
        media.m_nWidth = static_cast<int32_t>(Le32(b + imageOffset + 4));
        // A 32 by 32 icon, for example, stores a height of 64.
        media.m_nHeight = AbsoluteValue(Le32(b + imageOffset + 8)) / 2;
        if (cursor)
            media.m_nBPP = static_cast<uint8_t>(Le16(b + imageOffset + 14));
    }
    media.m_strVideoFormat = cursor ? QStringLiteral("CUR") : QStringLiteral("ICO");
    return true;
}

bool ReadImageInfo(const QString& path, const CAmPropertyRecords& records) {
    CMorFile file;
    if (!file.Open(path) || !records.media) {
        file.Close();
        return false;
    }
    CMultimediaInfo& media = *records.media;
    // The first two bytes tell a JPEG, which is read on from there; other formats get the whole head.
    uint8_t header[kHeaderSize] = {};
    // length is both the count asked for and, after Read, the count delivered.
    uint32_t length = 2;
    file.Read(header, length);
    bool recognised = true;
    if (length == 2 && header[0] == 0xFF && header[1] == 0xD8) {
        // The result stays recognised whatever the EXIF reading finds.
        ReadJpegExifAfterStart(file, records);
    } else {
        // Fewer than two bytes means the file has ended, so nothing more is read.
        uint32_t rest = length == 2 ? kHeaderSize - 2 : 0;
        file.Read(header + 2, rest);
        length += rest;
        if (length == 0)
            recognised = false;
        else if (ReadGif(header, length, media) || ReadBmp(header, length, media) ||
                 ReadPngInfo(header, length, media) || ReadIconInfo(path, header, length, media) ||
                 ReadPcx(header, length, media))
            recognised = true;
        else if (IsTiff(header, length)) {
            media.m_strVideoFormat = QStringLiteral("TIFF");
            // A TIFF counts as recognised whatever ReadTiffDetails finds.
            ReadTiffDetails(file, header, length, records);
        } else {
            recognised = ReadTga(header, length, media);
        }
    }
    file.Close();
    return recognised;
}

void ReadImageProperties(const QString& path, const CAmPropertyRecords& records, const CAmReadContext&) {
    ReadImageInfo(path, records);
}
