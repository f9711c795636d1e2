#include "platform/MorFile.h"
#include "tests/media/image_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray Le16(uint32_t v) {
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}
QByteArray Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
QByteArray Entry(uint16_t tag, uint16_t format, uint32_t count, const QByteArray& value) {
    return Le16(tag) + Le16(format) + Le32(count) + value;
}
// A little-endian TIFF header and one directory at offset 8, then extra bytes.
QByteArray TiffLe(const std::vector<QByteArray>& entries, const QByteArray& extra = QByteArray(),
                  uint32_t next = 0) {
    QByteArray body = Le16(uint32_t(entries.size()));
    for (const QByteArray& e : entries)
        body += e;
    return QByteArray("II*\0", 4) + Le32(8) + body + Le32(next) + extra;
}
QByteArray Segment(uint8_t marker, const QByteArray& payload) {
    const int length = int(payload.size()) + 2;
    return QByteArray(1, char(0xFF)) + char(marker) + char(length >> 8) + char(length & 0xFF) + payload;
}
const QByteArray kSoi("\xFF\xD8", 2), kEoi("\xFF\xD9", 2);
QByteArray Sof() {
    return Segment(0xC0, QByteArray::fromHex("0800100010030111000211000311 00").replace(" ", ""));
}
QByteArray Sos() {
    return Segment(0xDA, QByteArray(10, '\0'));
}
QByteArray ExifJpeg(const QByteArray& tiff) {
    return kSoi + Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff) + Sof() + Sos() + kEoi;
}

struct Hostile {
    const char* name;
    QByteArray bytes;
    const char* format;
    int width; // from a sound frame header, where the file has one
    const char* camera = "";
};

std::vector<Hostile> HostileFiles() {
    std::vector<Hostile> files;
    // Frame header of length 2: nothing read beyond it.
    files.push_back({"sof_short.jpg", kSoi + QByteArray("\xFF\xC0\x00\x02", 4) + Sos() + kEoi, "JPEG", 0});
    files.push_back({"exif_short.jpg", kSoi + Segment(0xE1, QByteArray("Exif\0\0", 6)) + Sof() + Sos() + kEoi,
                     "JPEG", 16});
    files.push_back({"exif_header_only.jpg",
                     kSoi + Segment(0xE1, QByteArray("Exif\0\0II*\0", 10)) + Sof() + Sos(), "JPEG", 16});
    // Every one of 5000 entries points back at the directory itself.
    std::vector<QByteArray> fan(5000, Entry(0x8769, 4, 1, Le32(8)));
    files.push_back({"exif_fanout.jpg", ExifJpeg(TiffLe(fan)), "JPEG", 16});
    // Two directories pointing at each other through the thumbnail link.
    files.push_back({"exif_link_loop.jpg",
                     ExifJpeg(TiffLe({Entry(0x0100, 3, 1, Le32(5))},
                                     Le16(1) + Entry(0x8769, 4, 1, Le32(8)) + Le32(8), 26)),
                     "JPEG", 16});
    files.push_back(
        {"exif_offset_wrap.jpg", ExifJpeg(TiffLe({Entry(0x010F, 2, 0x20, Le32(0xFFFFFFF0))})), "JPEG", 16});
    // An inline Make at the very end of the data: no link after the directory.
    files.push_back({"exif_inline_text_end.jpg",
                     kSoi +
                         Segment(0xE1, QByteArray("Exif\0\0II*\0", 10) + Le32(8) + Le16(1) +
                                           Entry(0x010F, 2, 2, QByteArray("AB\0\0", 4))) +
                         Sof() + Sos() + kEoi,
                     "JPEG", 16, "AB"});
    files.push_back({"exif_rational_count0.jpg",
                     ExifJpeg(TiffLe({Entry(0x829A, 5, 0, Le32(0)), Entry(0x011A, 5, 0, Le32(0))})), "JPEG",
                     16});
    // A directory count that reaches beyond the data.
    files.push_back(
        {"exif_count_straddles.jpg",
         ExifJpeg(QByteArray("II*\0", 4) + Le32(8) + Le16(300) + Entry(0x010F, 2, 4, QByteArray("Bad", 4))),
         "JPEG", 16});
    files.push_back({"exif_first_offset_huge.jpg",
                     ExifJpeg(QByteArray("II*\0", 4) + Le32(0xFFFFFFF0) + Le16(0)), "JPEG", 16});
    // UserComment of 8 bytes: the code only, no text.
    files.push_back(
        {"usercomment_short.jpg",
         ExifJpeg(TiffLe({Entry(0x8769, 4, 1, Le32(26))},
                         Le16(1) + Entry(0x9286, 7, 8, Le32(44)) + Le32(0) + QByteArray("UNICODE\0", 8))),
         "JPEG", 16});
    files.push_back(
        {"usercomment_ascii_short.jpg",
         ExifJpeg(TiffLe({Entry(0x8769, 4, 1, Le32(26))},
                         Le16(1) + Entry(0x9286, 7, 6, Le32(44)) + Le32(0) + QByteArray("ASCII\0", 6))),
         "JPEG", 16});
    // Canon tag 1 of 17 bytes: bytes 32-33 lie beyond it.
    const QByteArray note = Le16(1) + Entry(1, 1, 17, Le32(0)) + Le32(0);
    files.push_back({"canon_short.jpg",
                     ExifJpeg(TiffLe({Entry(0x010F, 2, 6, Le32(38)),
                                      Entry(0x927C, 7, uint32_t(note.size() + 17), Le32(44))},
                                     QByteArray("Canon\0", 6) + note + QByteArray(17, '\0'))),
                     "JPEG", 16, "Canon"});
    files.push_back({"canon_note_beyond.jpg",
                     ExifJpeg(TiffLe({Entry(0x010F, 2, 6, Le32(38)), Entry(0x927C, 7, 100, Le32(0xFFFFFFFF))},
                                     QByteArray("Canon\0", 6))),
                     "JPEG", 16, "Canon"});
    files.push_back({"junk_no_marker.jpg", kSoi + QByteArray(8 << 20, '\0'), "JPEG", 0});
    files.push_back({"fill_run.jpg", kSoi + QByteArray(3 << 20, char(0xFF)), "JPEG", 0});
    files.push_back({"png_short.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12), "PNG", 0});
    files.push_back({"ico_offset_wrap.ico",
                     Le16(0) + Le16(1) + Le16(1) + QByteArray("\x10\x10\0\0", 4) + Le16(1) + Le16(32) +
                         Le32(40) + Le32(0xFFFFFFF0) + QByteArray(64, '\0'),
                     "ICO", 16});
    files.push_back({"ico_png_cut.ico",
                     Le16(0) + Le16(1) + Le16(1) + QByteArray("\0\0\0\0", 4) + Le16(1) + Le16(32) + Le32(40) +
                         Le32(22) + QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(33, '\0'),
                     "ICO", 0});
    // TIFF: directory beyond the file, a count beyond the data, values far behind.
    files.push_back({"tiff_ifd_beyond.tif", QByteArray("II*\0", 4) + Le32(0xFFFFFFF0) + QByteArray(100, '\0'),
                     "TIFF", 0});
    files.push_back({"tiff_count_beyond.tif",
                     QByteArray("II*\0", 4) + Le32(8) + Le16(0xFFFF) + QByteArray(100, '\0'), "TIFF", 0});
    // Thousands of resolution entries, alternately beyond the file and at its last 8 bytes (0 / 0).
    const uint32_t zeroAt = 8 + 2 + 12 * 4000 + 4;
    std::vector<QByteArray> backward;
    for (int i = 0; i < 4000; ++i)
        backward.push_back(Entry(282, 5, 1, Le32(i % 2 ? zeroAt : 0x7FFFFFF0)));
    files.push_back({"tiff_rationals_everywhere.tif", TiffLe(backward, QByteArray(8, '\0')), "TIFF", 0});
    // EXIF pointers taking turns between three places far apart: each a block of its own to read.
    std::vector<QByteArray> scattered;
    for (uint32_t i = 0; i < 5000; ++i)
        scattered.push_back(Entry(0x8769, 4, 1, Le32(600000 + (i % 3) * 400000 + (i / 3) * 2)));
    files.push_back(
        {"tiff_exif_pointers_in_turn.tif", TiffLe(scattered, QByteArray(1500000, '\0')), "TIFF", 0});
    return files;
}

// Crafted files: each gives its format text, no camera data and no value from beyond its bytes, reads at
// most four times its size plus 2 MiB, and ends (a walk without end would hit the test's time-out).
TEST(HostileImages, GiveEmptyValuesAndReadLittle) {
    CTestFolder folder;
    for (const Hostile& h : HostileFiles()) {
        SCOPED_TRACE(h.name);
        const QString path = folder.File(QString::fromLatin1(h.name));
        WriteAllBytes(path, h.bytes);
        DocumentProperties document;
        const uint64_t before = CMorFile::TotalBytesTaken();
        const CMultimediaInfo media = ReadImageFile(path, &document);
        const uint64_t taken = CMorFile::TotalBytesTaken() - before;
        EXPECT_LT(taken, 4 * uint64_t(h.bytes.size()) + (2u << 20));
        EXPECT_EQ(media.m_strVideoFormat, QString::fromLatin1(h.format));
        EXPECT_EQ(media.m_nWidth, h.width);
        EXPECT_EQ(media.m_nHorzResolution, 0);
        EXPECT_EQ(media.m_nISOSpeed, 0);
        EXPECT_EQ(media.m_fExposure, 0.0f);
        EXPECT_EQ(media.m_strCamera, QString::fromLatin1(h.camera));
        EXPECT_TRUE(media.m_strLens.isEmpty());
        EXPECT_TRUE(document.m_strComments.isEmpty()) << document.m_strComments.toStdString();
    }
}

// Numbers a file can hold that no integer column can: NaN and beyond the range saturate.
TEST(HostileImages, OutOfRangeNumbersSaturate) {
    CTestFolder folder;
    const struct {
        const char* name;
        uint32_t isoBits, resolutionBits;
        int iso, resolution;
    } cases[] = {
        {"nan", 0x7FC00000, 0x7FC00000, 0, 0},
        {"huge", 0x7E967699, 0x7E967699, std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::max()},
        {"minus infinity", 0xFF800000, 0xFF800000, std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.File(QStringLiteral("n.jpg"));
        WriteAllBytes(path, ExifJpeg(TiffLe({Entry(0x011A, 11, 1, Le32(c.resolutionBits)),
                                             Entry(0x8827, 11, 1, Le32(c.isoBits))})));
        const CMultimediaInfo media = ReadImageFile(path);
        EXPECT_EQ(media.m_nISOSpeed, c.iso);
        EXPECT_EQ(media.m_nHorzResolution, c.resolution);
        EXPECT_EQ(media.m_nVertResolution, c.resolution);
    }
}

} // namespace
