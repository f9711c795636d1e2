// The image readers on files that ImageMagick, ffmpeg and exiftool write, every value compared with
// exiftool's reading of the same file. A missing tool fails the test.
#include "platform/FileTime.h"
#include "tests/media/image_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QDateTime>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

void Convert(const QStringList& args) {
    RunTool(QStringLiteral("convert"), args);
}

void ExifTool(const QString& path, const QStringList& assignments) {
    RunTool(QStringLiteral("exiftool"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + assignments +
                QStringList{path});
}

void Ffmpeg(const QString& path, const QString& source) {
    RunTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             source, QStringLiteral("-frames:v"), QStringLiteral("1"), path});
}

// A picture of ImageMagick's as a baseline JPEG or a TIFF.
void Gradient(const QString& path, const QStringList& options = {}) {
    Convert(QStringList{QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:red-blue"),
                        QStringLiteral("-depth"), QStringLiteral("8")} +
            options + QStringList{path});
}

// Segments of a JPEG before its frame header (SOFn).
int SegmentsBeforeFrame(const QByteArray& jpeg) {
    int count = 0;
    for (qsizetype at = 2; at + 4 <= jpeg.size(); ++count) {
        const uint8_t marker = uint8_t(jpeg[at + 1]);
        if (uint8_t(jpeg[at]) != 0xFF || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4))
            break;
        at += 2 + ((uint8_t(jpeg[at + 2]) << 8) | uint8_t(jpeg[at + 3]));
    }
    return count;
}

const QStringList kCameraTags = {
    QStringLiteral("-Make=Canon"),
    QStringLiteral("-Model=Canon EOS 5D"),
    QStringLiteral("-DateTimeOriginal=2010:07:15 14:30:00"),
    QStringLiteral("-ExposureTime=1/250"),
    QStringLiteral("-FNumber=8"),
    QStringLiteral("-FocalLength=35"),
    QStringLiteral("-ISO=200"),
    QStringLiteral("-LensModel=EF35mm f/2"),
    QStringLiteral("-SerialNumber=99887"),
    QStringLiteral("-LensSerialNumber=L42"),
};

// One file of the table: how a tool makes it, and how exiftool names its bits per pixel.
struct Row {
    const char* name;
    enum { kBitsPerPixel, kJpegComponents, kTiffSamples } depth;
    std::function<void(const QString& path)> make;
};

std::vector<Row> Rows(const CTestFolder& folder) {
    return {
        {"imagemagick.gif", Row::kBitsPerPixel, [](const QString& path) { Gradient(path); }},
        // Two colours: a colour table of two entries, with the colour resolution of eight bits.
        {"two-colour.gif", Row::kBitsPerPixel,
         [](const QString& path) {
             Convert({QStringLiteral("-size"), QStringLiteral("40x30"),
                      QStringLiteral("pattern:checkerboard"), QStringLiteral("-colors"), QStringLiteral("2"),
                      path});
         }},
        {"ffmpeg.gif", Row::kBitsPerPixel,
         [](const QString& path) { Ffmpeg(path, QStringLiteral("testsrc=size=64x48")); }},
        // Below 256 x 256 ImageMagick writes a bitmap, whose header counts the mask's rows too.
        {"bitmap-256x210.ico", Row::kBitsPerPixel,
         [](const QString& path) {
             Convert({QStringLiteral("-size"), QStringLiteral("256x210"), QStringLiteral("gradient:red-blue"),
                      path});
         }},
        {"ffmpeg.jpg", Row::kJpegComponents,
         [](const QString& path) { Ffmpeg(path, QStringLiteral("testsrc=size=64x48")); }},
        {"camera.jpg", Row::kJpegComponents,
         [](const QString& path) {
             Gradient(path);
             ExifTool(path, kCameraTags + QStringList{QStringLiteral("-UserComment=a JPEG's note")});
         }},
        // An XMP packet of 1.5 MB goes into extended-XMP segments before the frame header.
        {"many-segments.jpg", Row::kJpegComponents,
         [&folder](const QString& path) {
             Gradient(path);
             const QString text = folder.File(QStringLiteral("description.txt"));
             WriteAllBytes(text, QByteArray(1500000, 'x'));
             ExifTool(path, {QStringLiteral("-XMP-dc:Description<=") + text, QStringLiteral("-Make=Acme"),
                             QStringLiteral("-Model=Z1")});
             EXPECT_GT(SegmentsBeforeFrame(ReadAllBytes(path)), 20);
         }},
        // The character code of eight zero bytes ("undefined"), which exiftool cannot write: its "ASCII"
        // made zero.
        {"undefined-code.jpg", Row::kJpegComponents,
         [](const QString& path) {
             Gradient(path);
             ExifTool(path, {QStringLiteral("-UserComment=written with no code")});
             QByteArray bytes = ReadAllBytes(path);
             const QByteArray ascii("ASCII\0\0\0written", 15);
             EXPECT_EQ(bytes.count(ascii), 1);
             bytes.replace(ascii, QByteArray(8, '\0') + "written");
             WriteAllBytes(path, bytes);
         }},
        {"camera.tif", Row::kTiffSamples,
         [](const QString& path) {
             Gradient(path, {QStringLiteral("-compress"), QStringLiteral("lzw")});
             ExifTool(path, kCameraTags + QStringList{QStringLiteral("-UserComment=a TIFF's note")});
         }},
        // Big-endian, with a comment in UTF-16 and the date only as the time of the change.
        {"camera-msb.tif", Row::kTiffSamples,
         [](const QString& path) {
             Gradient(path, {QStringLiteral("-endian"), QStringLiteral("MSB")});
             ExifTool(path,
                      {QStringLiteral("-Make=NIKON"), QStringLiteral("-Model=D90"),
                       QStringLiteral("-ModifyDate=2011:06:01 08:09:10"), QStringLiteral("-ISO=800"),
                       QStringLiteral("-ExposureTime=1/60"), QStringLiteral("-UserComment=ünïcode note")});
         }},
    };
}

// The camera as the listing composes it from exiftool's make and model (makes the shortening table leaves).
QString Camera(const QJsonObject& tool) {
    const QString make = tool["Make"].toString().trimmed(), model = tool["Model"].toString().trimmed();
    if (make.isEmpty() || model.toUpper().contains(make.toUpper()))
        return model;
    return model.isEmpty() ? make : make + u' ' + model;
}

int BitsPerPixel(const Row& row, const QJsonObject& tool) {
    switch (row.depth) {
    case Row::kBitsPerPixel:
        return tool["BitsPerPixel"].toInt();
    case Row::kJpegComponents:
        return tool["BitsPerSample"].toInt() * tool["ColorComponents"].toInt();
    case Row::kTiffSamples: {
        // One number per sample: "8 8 8".
        int sum = 0;
        for (const QString& bits : tool["BitsPerSample"].toVariant().toString().split(u' '))
            sum += bits.toInt();
        return sum;
    }
    }
    return 0;
}

// The date taken, local time, as the reader turns it to UTC: DateTimeOriginal, else the date of the change
// or of the digitising; 0 when the file gives none.
FileTime Created(const QJsonObject& tool) {
    for (const char* tag : {"DateTimeOriginal", "ModifyDate", "CreateDate"}) {
        const QDateTime local =
            QDateTime::fromString(tool[QLatin1String(tag)].toString(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (local.isValid())
            return FileTimeFromUnixSeconds(local.toSecsSinceEpoch());
    }
    return 0;
}

TEST(ImageTools, EveryValueAsExifToolReadsIt) {
    CTestFolder folder;
    const QStringList tags = {
        QStringLiteral("FileType"),
        QStringLiteral("ImageWidth"),
        QStringLiteral("ImageHeight"),
        QStringLiteral("BitsPerPixel"),
        QStringLiteral("BitsPerSample"),
        QStringLiteral("ColorComponents"),
        QStringLiteral("Make"),
        QStringLiteral("Model"),
        QStringLiteral("LensModel"),
        QStringLiteral("SerialNumber"),
        QStringLiteral("LensSerialNumber"),
        QStringLiteral("ExposureTime"),
        QStringLiteral("FNumber"),
        QStringLiteral("FocalLength"),
        QStringLiteral("ISO"),
        QStringLiteral("UserComment"),
        QStringLiteral("DateTimeOriginal"),
        QStringLiteral("ModifyDate"),
        QStringLiteral("CreateDate"),
    };
    for (const Row& row : Rows(folder)) {
        SCOPED_TRACE(row.name);
        const QString path = folder.File(QString::fromLatin1(row.name));
        row.make(path);
        const QJsonObject tool = ExifToolJson(path, tags);
        DocumentProperties document;
        const CMultimediaInfo media = ReadImageFile(path, &document);
        EXPECT_EQ(media.m_strVideoFormat, tool["FileType"].toString());
        EXPECT_EQ(media.m_nWidth, tool["ImageWidth"].toInt());
        EXPECT_EQ(media.m_nHeight, tool["ImageHeight"].toInt());
        EXPECT_EQ(media.m_nBPP, BitsPerPixel(row, tool));
        EXPECT_EQ(media.m_strCamera, Camera(tool));
        EXPECT_EQ(media.m_strLens, tool["LensModel"].toString());
        EXPECT_EQ(media.m_strBodySerial, tool["SerialNumber"].toVariant().toString());
        EXPECT_EQ(media.m_strLensSerial, tool["LensSerialNumber"].toString());
        EXPECT_FLOAT_EQ(media.m_fExposure, float(tool["ExposureTime"].toDouble()));
        EXPECT_FLOAT_EQ(media.m_fAperture, float(tool["FNumber"].toDouble()));
        EXPECT_FLOAT_EQ(media.m_fFocalLength, float(tool["FocalLength"].toDouble()));
        EXPECT_EQ(media.m_nISOSpeed, tool["ISO"].toInt());
        EXPECT_EQ(document.m_strComments, tool["UserComment"].toString());
        EXPECT_EQ(document.m_ftCreated, Created(tool));
    }
}

} // namespace
