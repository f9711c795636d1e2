/*
 * Checks how ReadImageFile turns EXIF tags into the camera name, creation time, resolution, ISO
 * speed and comment fields. Most cases go through ReadExif, which builds a TIFF block with
 * CTiffBuilder, wraps it as a JPEG's EXIF segment, writes it to a temporary folder and reads it
 * back. The Canon maker-note test lays out its TIFF bytes by hand. The damaged-segment test checks
 * that the JPEG format is still reported.
 */
#include "platform/FileTime.h"
#include "tests/media/image_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The length includes the terminating NUL, matching the strlen + 1 counts the entries state:
// "Acme" gives 5 bytes.
QByteArray Ascii(const char* text) {
    return QByteArray(text, qsizetype(std::strlen(text) + 1));
}

// Reads a JPEG made of one EXIF segment in the given byte order.
struct ExifRead {
    CMultimediaInfo media;
    DocumentProperties document;
};

// The entries in sub go to Build's second list, the sub-directory. The document is seeded from
// before, so fields the reader leaves unset keep their values.
ExifRead ReadExif(bool bigEndian, const std::vector<TiffTestEntry>& ifd0,
                  const std::vector<TiffTestEntry>& sub = {},
                  const DocumentProperties& before = DocumentProperties()) {
    CTestFolder folder;
    const QString path = folder.File(QStringLiteral("t.jpg"));
    WriteAllBytes(path, JpegFile({ExifPayload(CTiffBuilder(bigEndian).Build(ifd0, sub))}));
    ExifRead r;
    r.document = before;
    r.media = ReadImageFile(path, &r.document);
    return r;
}

FileTime Utc(int year, int month, int day, int hour, int minute, int second) {
    SystemTime st;
    st.year = uint16_t(year);
    st.month = uint16_t(month);
    st.day = uint16_t(day);
    st.hour = uint16_t(hour);
    st.minute = uint16_t(minute);
    st.second = uint16_t(second);
    FileTime ft = 0;
    EXPECT_TRUE(UtcSystemTimeToFileTime(st, ft));
    return ft;
}

TEST(ExifRules, CameraFromMakeAndModel) {
    const struct {
        const char* make;
        const char* model;
        const char* camera;
    } cases[] = {
        {"NIKON CORPORATION", "NIKON D90", "NIKON D90"},
        {"EASTMAN KODAK COMPANY", "DX7590", "Kodak DX7590"},
        {"OLYMPUS OPTICAL CO.,LTD", "C2500L", "Olympus C2500L"},
        {"hewlett-packard", "PhotoSmart 735", "HP PhotoSmart 735"},
        {"Canon", "Canon EOS 5D", "Canon EOS 5D"},
        {"  Acme  ", "acme shot 1 ", "acme shot 1"},
        {"Acme", "Shot 2", "Acme Shot 2"},
        {"", "Only Model", "Only Model"},
        {"Only Make", "", "Only Make"},
        {"Caf\xC3\xA9", "X", "Caf\u00E9 X"}, // UTF-8
        {"Caf\xE9", "X", "Caf\u00E9 X"},     // Windows-1252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        std::vector<TiffTestEntry> ifd0;
        // An empty string leaves the tag out altogether, so the "" cases test a missing Make or
        // Model, not an empty one.
        if (*c.make)
            ifd0.push_back({0x010F, 2, uint32_t(std::strlen(c.make) + 1), Ascii(c.make)});
        if (*c.model)
            ifd0.push_back({0x0110, 2, uint32_t(std::strlen(c.model) + 1), Ascii(c.model)});
        // The expected names drop the make when the model already starts with its first word,
        // ignoring case and blanks. Some long makes are replaced by short names. A make that is
        // not valid UTF-8 is read as Windows-1252.
        EXPECT_EQ(ReadExif(false, ifd0).media.m_strCamera, QString::fromUtf8(c.camera));
    }
}

TEST(ExifRules, DateTakenIsLocalTimeMadeUtc) {
    // Berlin is UTC+2 in July and UTC+1 in January. So 14:30 on 15 July becomes 12:30 UTC, and
    // 00:30 on 1 January 2011 becomes 23:30 on 31 December 2010.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Any date the reader rejects must leave this arbitrary creation time in place.
    const FileTime kept = 42;
    const auto date = [](uint16_t tag, const char* text) {
        return TiffTestEntry{tag, 2, uint32_t(std::strlen(text) + 1), Ascii(text)};
    };
    const struct {
        const char* name;
        std::vector<TiffTestEntry> ifd0, sub;
        FileTime created;
    } cases[] = {
        {"original", {}, {date(0x9003, "2010:07:15 14:30:00")}, Utc(2010, 7, 15, 12, 30, 0)},
        {"dotted, month first", {}, {date(0x9003, "07.15.2010 14:30:00")}, Utc(2010, 7, 15, 12, 30, 0)},
        {"modify date alone", {date(0x0132, "2011:01:01 00:30:00")}, {}, Utc(2010, 12, 31, 23, 30, 0)},
        {"original over modify",
         {date(0x0132, "2011:01:01 00:00:00")},
         {date(0x9003, "2010:07:15 14:30:00")},
         Utc(2010, 7, 15, 12, 30, 0)},
        {"digitized after original",
         {},
         {date(0x9003, "2010:07:15 14:30:00"), date(0x9004, "2012:01:01 00:00:00")},
         Utc(2010, 7, 15, 12, 30, 0)},
        {"digitized over blank",
         {date(0x0132, "    :  :     :  :  ")},
         {date(0x9004, "2012:01:01 01:00:00")},
         Utc(2012, 1, 1, 0, 0, 0)},
        {"zeros", {}, {date(0x9003, "0000:00:00 00:00:00")}, kept},
        {"31 February", {}, {date(0x9003, "2010:02:31 10:00:00")}, kept},
        {"hour 24", {}, {date(0x9003, "2010:07:15 24:00:00")}, kept},
        {"before 1601", {}, {date(0x9003, "1600:07:15 10:00:00")}, kept},
        {"year only", {}, {date(0x9003, "2010")}, kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentProperties before;
        before.m_ftCreated = kept;
        // The original date (0x9003) wins over both the modify date (0x0132) and the digitized
        // date (0x9004), and a blank date gives way to the next one. Zero, impossible, pre-1601
        // and year-only dates are rejected.
        EXPECT_EQ(ReadExif(true, c.ifd0, c.sub, before).document.m_ftCreated, c.created);
    }
    unsetenv("TZ");
    tzset();
}

TEST(ExifRules, ResolutionAndSpeed) {
    const CTiffBuilder b(true);
    const struct {
        const char* name;
        std::vector<TiffTestEntry> ifd0, sub;
        int horizontal, vertical, iso;
    } cases[] = {
        {"72 per inch",
         {{0x011A, 5, 1, b.Rational(72, 1)}, {0x011B, 5, 1, b.Rational(72, 1)}, {0x0128, 3, 1, b.U16(2)}},
         {},
         72,
         72,
         0},
        {"per centimetre",
         {{0x011A, 5, 1, b.Rational(2835, 100)},
          {0x011B, 5, 1, b.Rational(2835, 100)},
          {0x0128, 3, 1, b.U16(3)}},
         {},
         72,
         72,
         0},
        {"x alone", {{0x011A, 5, 1, b.Rational(300, 1)}}, {}, 300, 300, 0},
        {"zero denominator", {{0x011A, 5, 1, b.Rational(300, 0)}}, {}, 0, 0, 0},
        {"resolution in a sub-directory", {}, {{0x011A, 5, 1, b.Rational(300, 1)}}, 0, 0, 0},
        {"speed below 50 as stored", {}, {{0x8827, 3, 1, b.U16(32)}}, 0, 0, 32},
        {"exposure index alone", {}, {{0xA215, 5, 1, b.Rational(160, 1)}}, 0, 0, 160},
        {"exposure index after speed",
         {},
         {{0x8827, 3, 1, b.U16(800)}, {0xA215, 5, 1, b.Rational(160, 1)}},
         0,
         0,
         800},
        {"float speed", {}, {{0x8827, 11, 1, b.U32(0x43C80000)}}, 0, 0, 400}, // 400.0f
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExifRead r = ReadExif(true, c.ifd0, c.sub);
        // Unit 3 means per centimetre, so 2835/100 gives 28.35 × 2.54 = 72.009, rounded to 72. A
        // lone X value also fills the vertical resolution. A zero denominator gives 0, and a
        // resolution in the sub-directory is ignored.
        EXPECT_EQ(r.media.m_nHorzResolution, c.horizontal);
        EXPECT_EQ(r.media.m_nVertResolution, c.vertical);
        // Speed tag 0x8827 is taken as stored even below 50. The exposure index 0xA215 counts only
        // when no speed tag is present.
        EXPECT_EQ(r.media.m_nISOSpeed, c.iso);
    }
}

TEST(ExifRules, UserCommentCodes) {
    const auto comment = [](const QByteArray& value) {
        return TiffTestEntry{0x9286, 7, uint32_t(value.size()), value};
    };
    const QByteArray utf16le("h\0\xE9\0l\0", 6), utf16be("\0h\0\xE9\0l", 6);
    const struct {
        const char* name;
        bool bigEndian;
        QByteArray value;
        const char* text;
    } cases[] = {
        {"ascii code", false, QByteArray("ASCII\0\0\0hello", 13), "hello"},
        {"ascii code, trailing blanks", false, QByteArray("ASCII\0\0\0hi   ", 13), "hi"},
        {"undefined code", false, QByteArray(8, '\0') + "shown\0rest", "shown"},
        {"blanks as code", true, QByteArray(8, ' ') + "shown too  ", "shown too"},
        {"ascii code, text starting with a blank", false, QByteArray("ASCII\0\0\0 hi", 11), " hi"},
        {"ascii then other letters", false, QByteArray("ASCIIxyzhi", 10), "ASCIIxyzhi"},
        {"unicode, little-endian data", false, QByteArray("UNICODE\0", 8) + utf16le, "h\u00E9l"},
        {"unicode, big-endian data", true, QByteArray("UNICODE\0", 8) + utf16be, "h\u00E9l"},
        {"no code", false, QByteArray("plain\0rest", 10), "plain"},
        {"unicode code alone", true, QByteArray("UNICODE", 7), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first 8 bytes name the encoding. ASCII text stops at a NUL and loses trailing blanks
        // but not leading ones; zero or blank codes read the same way. "ASCIIxyz" is no code, so
        // the whole text shows. UNICODE data follows the file's byte order, and a code alone gives
        // an empty comment.
        EXPECT_EQ(ReadExif(c.bigEndian, {}, {comment(c.value)}).document.m_strComments,
                  QString::fromUtf8(c.text));
    }
}

TEST(ExifRules, CanonMakerNoteSpeed) {
    // The maker note: a little-endian directory whose tag 1 carries the speed code at bytes 32-33.
    const auto note = [](uint32_t noteOffset, uint16_t format, uint32_t count, uint16_t code) {
        const CTiffBuilder le(false);
        // Tag 1's data follows the note's directory: a 2-byte count, one 12-byte entry and a
        // 4-byte next-directory offset. With noteOffset 44 it starts at 62.
        const uint32_t valueAt = noteOffset + 2 + 12 + 4;
        // Format 3 takes two bytes per item, so 17 items give 34 bytes, room for bytes 32-33.
        // Format 1 gives only 17 bytes and no code, so the "17 bytes" case expects 0.
        QByteArray value(int(count * (format == 3 ? 2 : 1)), '\0');
        if (value.size() >= 34) {
            value[32] = char(code & 0xFF);
            value[33] = char(code >> 8);
        }
        return le.U16(1) + le.U16(1) + le.U16(format) + le.U32(count) + le.U32(valueAt) + le.U32(0) + value;
    };
    // IFD0 at 8: Make "Canon" and the maker note, two entries of 12 bytes; Make's text follows the directory.
    const CTiffBuilder be(true);
    // makeAt is 8 + 2 + 24 + 4 = 38, past IFD0's next-directory offset. The note follows the 6
    // bytes of the make's text, at 44.
    const uint32_t makeAt = 8 + 2 + 2 * 12 + 4, noteAt = makeAt + 6;
    const struct {
        const char* name;
        QByteArray make;
        QByteArray note;
        int iso;
    } cases[] = {
        {"code 18", QByteArray("Canon", 6), note(noteAt, 3, 17, 18), 200},
        {"code 16", QByteArray("Canon", 6), note(noteAt, 3, 17, 16), 50},
        {"code 25", QByteArray("Canon", 6), note(noteAt, 3, 17, 25), 0},
        {"other make", QByteArray("Nikon", 6), note(noteAt, 3, 17, 18), 0},
        {"17 bytes", QByteArray("Canon", 6), note(noteAt, 1, 17, 18), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The big-endian header is followed by IFD0 at 8, holding Make as 6 ASCII bytes and the
        // maker note as undefined bytes. Next come the make's text and the little-endian note.
        const QByteArray tiff = QByteArray("MM") + be.U16(42) + be.U32(8) + be.U16(2) + be.U16(0x010F) +
                                be.U16(2) + be.U32(6) + be.U32(makeAt) + be.U16(0x927C) + be.U16(7) +
                                be.U32(uint32_t(c.note.size())) + be.U32(noteAt) + be.U32(0) + c.make +
                                c.note;
        CTestFolder folder;
        const QString path = folder.File(QStringLiteral("canon.jpg"));
        WriteAllBytes(path, JpegFile({ExifPayload(tiff)}));
        // Code 18 maps to 200 and code 16 to 50. Code 25, or any make other than Canon, leaves the
        // speed at 0.
        EXPECT_EQ(ReadImageFile(path).m_nISOSpeed, c.iso);
    }
}

TEST(ExifRules, DamagedSegmentsKeepTheFormatOnly) {
    CTestFolder folder;
    const QByteArray withExif =
        JpegFile({ExifPayload(CTiffBuilder(false).Build({{0x010F, 2, 5, Ascii("Acme")}}))}, 640, 480);
    // An end-of-image marker sits right after the start of image, followed by the rest of a valid
    // file without its own start marker.
    const QByteArray eoiFirst = QByteArray("\xFF\xD8\xFF\xD9", 4) + withExif.mid(2);
    const struct {
        const char* name;
        QByteArray bytes;
        int width, bpp;
        const char* camera;
    } cases[] = {
        {"frame and exif", withExif, 640, 24, "Acme"},
        {"frame without exif", JpegFile({}, 640, 480), 640, 24, ""},
        {"grey frame", JpegFile({}, 640, 480, 1), 640, 8, ""},
        {"end of image before the scan", eoiFirst, 0, 0, ""},
        {"cut inside a segment", withExif.left(40), 0, 0, ""},
        {"fill bytes before markers", QByteArray("\xFF\xD8\xFF\xFF\xFF", 5) + withExif.mid(2), 640, 24,
         "Acme"},
        {"start of image alone", QByteArray("\xFF\xD8", 2), 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.File(QStringLiteral("d.jpg"));
        WriteAllBytes(path, c.bytes);
        const CMultimediaInfo media = ReadImageFile(path);
        // JPEG is reported even when no frame is found. An early end, a cut segment or a lone
        // start marker gives no size or camera, while 0xFF fill bytes before a marker are skipped.
        EXPECT_EQ(media.m_strVideoFormat, QStringLiteral("JPEG"));
        EXPECT_EQ(media.m_nWidth, c.width);
        EXPECT_EQ(media.m_nBPP, c.bpp);
        EXPECT_EQ(media.m_strCamera, QString::fromUtf8(c.camera));
    }
}

} // namespace
