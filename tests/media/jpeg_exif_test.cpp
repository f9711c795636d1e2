/*
 * Checks ReadImageFile on JPEGs that ImageMagick writes and exiftool tags, comparing each value it
 * reads with what exiftool reads back from the same file. The fixture builds one PNG and the
 * shared JPEGs once per suite in a static folder. Tests then read those files, or copy img.jpg
 * under new names and tag the copies themselves. Dates are checked against Python's conversion in
 * the same zone. Any test that reads a date must therefore first construct a BerlinTime, which
 * holds TZ for the whole process until it goes out of scope.
 */
#include "media/ImageReader.h"
#include "platform/FileTime.h"
#include "tests/media/image_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// The zone of the tests' dates, for this process and the Python that checks them.
class BerlinTime {
public:
    // Records whether TZ was set and its value before overriding it, then calls tzset so the C
    // library's local-time conversions use the new zone at once.
    BerlinTime() {
        const char* old = std::getenv("TZ");
        // The flag is kept apart from the string so that a TZ that was absent is removed again on
        // destruction rather than set.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    // Restores the earlier zone and calls tzset again, so tests that run later in the process see
    // the zone they started with.
    ~BerlinTime() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// An EXIF date as UTC, by Python in Berlin.
FileTime PythonUtc(const QString& exifDate) {
    // python3 parses the date and time.mktime reads it as Berlin local time, choosing summer or
    // standard time itself, then prints whole seconds since the epoch. The output is trimmed of
    // print's newline before it becomes a FileTime.
    const QByteArray seconds = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, time; print(int(time.mktime(time.strptime(sys.argv[1], '%Y:%m:%d %H:%M:%S'))))"),
         exifDate},
        QByteArray(), {QStringLiteral("TZ=Europe/Berlin")});
    return FileTimeFromUnixSeconds(seconds.trimmed().toLongLong());
}

// -overwrite_original edits the file in place without leaving a backup copy beside it; the
// assignments come before the path.
void ExifTool(const QString& path, const QStringList& assignments) {
    RunTool(QStringLiteral("exiftool"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + assignments +
                QStringList{path});
}

// JPEGs written by ImageMagick and tagged by exiftool, made once for the suite.
class ExifToolJpegs : public ::testing::Test {
protected:
    // Runs once before the suite's tests. Every later call to File depends on the s_folder created
    // here, and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        s_folder = new CTestFolder;
        const QString png = File("img.png");
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("300x200"),
                                            QStringLiteral("gradient:red-blue"), png});
        // Each variant is converted from the same PNG at eight bits per sample, so the JPEGs
        // differ only in the listed option.
        const auto convert = [&](const char* name, const QStringList& options) {
            RunTool(QStringLiteral("convert"),
                    QStringList{png, QStringLiteral("-depth"), QStringLiteral("8")} + options +
                        QStringList{File(name)});
        };
        convert("img.jpg", {QStringLiteral("-quality"), QStringLiteral("85")});
        convert("gray.jpg", {QStringLiteral("-colorspace"), QStringLiteral("Gray")});
        convert("cmyk.jpg", {QStringLiteral("-colorspace"), QStringLiteral("CMYK")});
        convert("progressive.jpg", {QStringLiteral("-interlace"), QStringLiteral("JPEG")});
        // Tagged files start as copies of img.jpg and are edited in place, so they share its
        // pixels and size and differ only in their tags. QFile::copy does not overwrite an
        // existing file, so every name copied into the shared folder, here or in a test, must be
        // distinct.
        const auto tagged = [&](const char* name, const QStringList& assignments) {
            QFile::copy(File("img.jpg"), File(name));
            ExifTool(File(name), assignments);
        };
        tagged("exif.jpg",
               {QStringLiteral("-Make=NIKON CORPORATION"), QStringLiteral("-Model=NIKON D90"),
                QStringLiteral("-DateTimeOriginal=2010:07:15 14:30:00"),
                QStringLiteral("-ModifyDate=2011:01:01 00:00:00"), QStringLiteral("-ExposureTime=1/125"),
                QStringLiteral("-FNumber=5.6"), QStringLiteral("-FocalLength=50"), QStringLiteral("-ISO=400"),
                QStringLiteral("-XResolution=28.35"), QStringLiteral("-YResolution=28.35"),
                QStringLiteral("-ResolutionUnit=cm"), QStringLiteral("-UserComment=hello comment"),
                QStringLiteral("-LensModel=18-105mm"), QStringLiteral("-SerialNumber=1234567"),
                QStringLiteral("-LensSerialNumber=L999")});
        // Only the APEX shutter speed and aperture are written, with no ExposureTime or FNumber,
        // for the test that expects the reader to fall back to them.
        tagged("apex.jpg",
               {QStringLiteral("-Make=EASTMAN KODAK COMPANY"), QStringLiteral("-Model=DX7590"),
                QStringLiteral("-ShutterSpeedValue=0.0078125"), QStringLiteral("-ApertureValue=4"),
                QStringLiteral("-ISO=2"), QStringLiteral("-XResolution=72"),
                QStringLiteral("-YResolution=72"), QStringLiteral("-ResolutionUnit=inches")});
        // A date outside summer time, written in little-endian byte order, so the reader is tested
        // with the other offset and the other order.
        tagged("winter.jpg", {QStringLiteral("-DateTimeOriginal=2010:12:24 18:05:09"),
                              QStringLiteral("-ExifByteOrder=II")});
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString File(const char* name) { return s_folder->File(QString::fromUtf8(name)); }

    static CTestFolder* s_folder;
};
CTestFolder* ExifToolJpegs::s_folder = nullptr;

TEST_F(ExifToolJpegs, CameraValuesAgreeWithExifTool) {
    BerlinTime berlin;
    DocumentProperties document;
    // The reader runs while BerlinTime is alive, because it turns the EXIF local date into UTC
    // through the process's zone.
    const CMultimediaInfo media = ReadImageFile(File("exif.jpg"), &document);
    const QJsonObject tool = ExifToolJson(
        File("exif.jpg"),
        {QStringLiteral("Model"), QStringLiteral("ExposureTime"), QStringLiteral("FNumber"),
         QStringLiteral("FocalLength"), QStringLiteral("ISO"), QStringLiteral("XResolution"),
         QStringLiteral("YResolution"), QStringLiteral("UserComment"), QStringLiteral("LensModel"),
         QStringLiteral("SerialNumber"), QStringLiteral("LensSerialNumber"), QStringLiteral("ImageWidth"),
         QStringLiteral("ImageHeight"), QStringLiteral("DateTimeOriginal")});
    EXPECT_EQ(media.m_strVideoFormat, QStringLiteral("JPEG"));
    EXPECT_EQ(media.m_nWidth, tool["ImageWidth"].toInt());
    EXPECT_EQ(media.m_nHeight, tool["ImageHeight"].toInt());
    EXPECT_EQ(media.m_nBPP, 24);
    // The make shortens to Nikon, which the model already names.
    EXPECT_EQ(media.m_strCamera, tool["Model"].toString());
    EXPECT_FLOAT_EQ(media.m_fExposure, float(tool["ExposureTime"].toDouble()));
    EXPECT_FLOAT_EQ(media.m_fAperture, float(tool["FNumber"].toDouble()));
    EXPECT_FLOAT_EQ(media.m_fFocalLength, float(tool["FocalLength"].toDouble()));
    EXPECT_EQ(media.m_nISOSpeed, tool["ISO"].toInt());
    // Pixels per centimetre shown per inch, truncated.
    EXPECT_EQ(media.m_nHorzResolution, int(tool["XResolution"].toDouble() * 2.54));
    EXPECT_EQ(media.m_nVertResolution, int(tool["YResolution"].toDouble() * 2.54));
    EXPECT_EQ(document.m_strComments, tool["UserComment"].toString());
    EXPECT_EQ(media.m_strLens, tool["LensModel"].toString());
    EXPECT_EQ(media.m_strBodySerial, tool["SerialNumber"].toVariant().toString());
    EXPECT_EQ(media.m_strLensSerial, tool["LensSerialNumber"].toString());
    // DateTimeOriginal wins over ModifyDate, and is Berlin summer time.
    EXPECT_EQ(document.m_ftCreated, PythonUtc(tool["DateTimeOriginal"].toString()));
}

TEST_F(ExifToolJpegs, ApexValuesStandInForMissingOnes) {
    const CMultimediaInfo media = ReadImageFile(File("apex.jpg"));
    const QJsonObject tool =
        ExifToolJson(File("apex.jpg"), {QStringLiteral("ShutterSpeedValue"), QStringLiteral("ApertureValue"),
                                        QStringLiteral("ISO"), QStringLiteral("XResolution"),
                                        QStringLiteral("ExposureTime"), QStringLiteral("FNumber")});
    // If exiftool reported these tags, the comparisons below would not exercise the fallback to
    // the APEX values.
    ASSERT_FALSE(tool.contains(QStringLiteral("ExposureTime")));
    ASSERT_FALSE(tool.contains(QStringLiteral("FNumber")));
    // Kodak is the make as shortened, and it is put in front because the model does not already
    // contain it.
    EXPECT_EQ(media.m_strCamera, QStringLiteral("Kodak DX7590"));
    EXPECT_FLOAT_EQ(media.m_fExposure, float(tool["ShutterSpeedValue"].toDouble()));
    EXPECT_FLOAT_EQ(media.m_fAperture, float(tool["ApertureValue"].toDouble()));
    EXPECT_EQ(media.m_nISOSpeed, tool["ISO"].toInt());
    // The unit here is inches, so unlike exif.jpg's centimetres the value is compared without
    // scaling.
    EXPECT_EQ(media.m_nHorzResolution, tool["XResolution"].toInt());
}

// Speeds as stored, in either byte order: a phone's daylight ISO 32 is not a multiple of anything.
TEST_F(ExifToolJpegs, SpeedsAsExifToolShowsThem) {
    const struct {
        const char* name;
        QStringList assignments;
        int iso;
    } cases[] = {
        {"iso32.jpg", {QStringLiteral("-ISO=32")}, 32},
        {"iso49-le.jpg", {QStringLiteral("-ExifByteOrder=II"), QStringLiteral("-ISO=49")}, 49},
        {"iso50.jpg", {QStringLiteral("-ISO=50")}, 50},
        {"iso6400.jpg", {QStringLiteral("-ISO=6400")}, 6400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::copy(File("img.jpg"), File(c.name));
        ExifTool(File(c.name), c.assignments);
        // Exiftool must first read back the speed that was written, so a failure of the next check
        // points at the reader.
        const int tool = ExifToolJson(File(c.name), {QStringLiteral("ISO")})["ISO"].toInt();
        EXPECT_EQ(tool, c.iso);
        EXPECT_EQ(ReadImageFile(File(c.name)).m_nISOSpeed, tool);
    }
}

TEST_F(ExifToolJpegs, WinterDateInLittleEndianExif) {
    BerlinTime berlin;
    DocumentProperties document;
    // The expected UTC carries Berlin's standard-time offset, unlike the summer date of exif.jpg.
    ReadImageFile(File("winter.jpg"), &document);
    EXPECT_EQ(document.m_ftCreated, PythonUtc(QStringLiteral("2010:12:24 18:05:09")));
}

TEST_F(ExifToolJpegs, CommentsInEitherByteOrder) {
    const struct {
        const char* name;
        QStringList assignments;
        const char* tag;
    } cases[] = {
        {"u-be.jpg", {QStringLiteral("-UserComment=héllo")}, "UserComment"},
        {"u-le.jpg",
         {QStringLiteral("-ExifByteOrder=II"), QStringLiteral("-UserComment=héllo")},
         "UserComment"},
        {"u-cjk.jpg", {QStringLiteral("-UserComment=日本語のコメント")}, "UserComment"},
        {"ascii.jpg", {QStringLiteral("-UserComment=plain words")}, "UserComment"},
        {"xp.jpg", {QStringLiteral("-XPComment=wide ü")}, "XPComment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::copy(File("img.jpg"), File(c.name));
        ExifTool(File(c.name), c.assignments);
        DocumentProperties document;
        ReadImageFile(File(c.name), &document);
        const QString tag = QString::fromLatin1(c.tag);
        // The XPComment case is compared with exiftool's XPComment, the others with its
        // UserComment, each as exiftool decodes it.
        EXPECT_EQ(document.m_strComments, ExifToolJson(File(c.name), {tag})[tag].toString());
        // Equality alone would also pass if both the reader and exiftool found nothing; this check
        // rules that out.
        EXPECT_FALSE(document.m_strComments.isEmpty());
    }
}

TEST_F(ExifToolJpegs, BitsPerPixelOfEachLayout) {
    for (const char* name : {"img.jpg", "gray.jpg", "cmyk.jpg", "progressive.jpg"}) {
        SCOPED_TRACE(name);
        const QJsonObject tool =
            ExifToolJson(File(name), {QStringLiteral("BitsPerSample"), QStringLiteral("ColorComponents"),
                                      QStringLiteral("ImageWidth"), QStringLiteral("ImageHeight")});
        const CMultimediaInfo media = ReadImageFile(File(name));
        // Expected depth is bits per sample times components, for example 8 × 3 = 24 for colour, 8
        // × 1 for gray and 8 × 4 for CMYK.
        EXPECT_EQ(media.m_nBPP, tool["BitsPerSample"].toInt() * tool["ColorComponents"].toInt());
        EXPECT_EQ(media.m_nWidth, tool["ImageWidth"].toInt());
        EXPECT_EQ(media.m_nHeight, tool["ImageHeight"].toInt());
        // These untagged files carry no camera, and the test expects 0 for their resolution.
        EXPECT_EQ(media.m_strCamera, QString());
        EXPECT_EQ(media.m_nHorzResolution, 0);
    }
    // Fixed numbers, so a misreading shared by the reader and exiftool would still fail.
    EXPECT_EQ(ReadImageFile(File("gray.jpg")).m_nBPP, 8);
    EXPECT_EQ(ReadImageFile(File("cmyk.jpg")).m_nBPP, 32);
    EXPECT_EQ(ReadImageFile(File("progressive.jpg")).m_nBPP, 24);
}

TEST_F(ExifToolJpegs, DocumentValuesOfAnEarlierStepSurvive) {
    for (const char* name : {"img.jpg", "exif.jpg"}) {
        SCOPED_TRACE(name);
        DocumentProperties document;
        // Values set before the call stand for an earlier step, and the reader must leave the
        // fields it has nothing for. The loop checks only keywords and title.
        document.m_strKeywords = QStringLiteral("kept, words");
        document.m_strTitle = QStringLiteral("title");
        document.m_ftCreated = 123;
        ReadImageFile(File(name), &document);
        EXPECT_EQ(document.m_strKeywords, QStringLiteral("kept, words"));
        EXPECT_EQ(document.m_strTitle, QStringLiteral("title"));
    }
    // Only img.jpg is used for the date check, since it has no date; the date of exif.jpg would
    // replace 123.
    DocumentProperties document;
    document.m_ftCreated = 123;
    ReadImageFile(File("img.jpg"), &document);
    EXPECT_EQ(document.m_ftCreated, 123); // no date in the file
}

} // namespace
