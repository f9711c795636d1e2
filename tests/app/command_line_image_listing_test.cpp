/*
 * Makes a small set of pictures with ImageMagick and exiftool, lists their folder to CSV through
 * the built program, and checks each row's image columns against what identify and exiftool report
 * for the same file. The CSV is parsed into a header and a map from each row's Name cell to its
 * cells, and a lookup helper reads one column of one row by header name. Format, width, height,
 * bits per pixel and resolution are checked for five formats, camera and ISO for the two JPEGs,
 * and an empty format for a file that is no picture.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cmath>

namespace {

// A CSV listing of pictures made by ImageMagick, with the image columns, against identify.
TEST(CommandLineImageListing, ImageColumnsAgreeWithIdentify) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/pictures");
    QDir().mkpath(tree);
    const QString png = tree + QStringLiteral("/gradient.png");
    // One 300x200 PNG at 96 pixels per inch is the source of every other picture, so all share
    // size and density.
    RunTool(QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("300x200"), QStringLiteral("gradient:red-blue"),
             QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
             QStringLiteral("96"), png});
    const struct {
        const char* name;
        const char* prefix; // ImageMagick's output format, when not the extension's
    } made[] = {{"gradient.gif", ""}, {"gradient.bmp", "BMP3:"}, {"gradient.tif", ""}, {"gradient.jpg", ""}};
    // A prefix before the path selects ImageMagick's output format; an empty one leaves the format
    // to the extension.
    for (const auto& m : made)
        RunTool(QStringLiteral("convert"),
                {png, QString::fromLatin1(m.prefix) + tree + u'/' + QString::fromLatin1(m.name)});
    // Make and Model together give the Camera cell "Acme Shot 1" checked below; the ISO is 200.
    RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-Make=Acme"), QStringLiteral("-Model=Shot 1"),
                                         QStringLiteral("-ISO=200"), tree + QStringLiteral("/gradient.jpg")});
    // A phone's daylight speed, below 50.
    QFile::copy(tree + QStringLiteral("/gradient.jpg"), tree + QStringLiteral("/phone.jpg"));
    // The copy keeps the camera tags; only its ISO is set, to 32.
    RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-ISO=32"), tree + QStringLiteral("/phone.jpg")});
    // A file that is no picture, whose Video format cell must stay empty.
    WriteFile(tree + QStringLiteral("/notes.txt"), "not a picture");

    const QString out = runner.Home() + QStringLiteral("/out.csv");
    // CSV, file rows only, name and the image columns.
    const QStringList options =
        QStringLiteral("1414=1 1391=0 1215=0 1220=0 1402=0 1514=0 1519=0 1252=0 1245=1 "
                       "1283=1 1284=1 1287=1 1623=1 1285=1 1617=1 1638=1")
            .split(u' ');
    const ProgramResult r = runner.Run(
        QStringList{QStringLiteral("-l"), tree, out, QStringLiteral("-c"), QStringLiteral("1420=")} +
        options);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString text = QString::fromUtf8(ReadFile(out));
    // A leading byte-order mark would otherwise stick to the first header cell and hide the Name
    // column.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header plus at least five of the seven files' rows.
    ASSERT_GE(lines.size(), 6);
    const QStringList header = lines[0].split(u';');
    QMap<QString, QStringList> rows;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(u';');
        rows[cells[header.indexOf(QStringLiteral("Name"))]] = cells;
    }
    // A missing column or row yields "?", which no expected value equals, so the comparison fails
    // instead of reading out of range.
    const auto cell = [&](const QString& name, const char* column) {
        const qsizetype at = header.indexOf(QString::fromLatin1(column));
        EXPECT_GE(at, 0) << column;
        return at >= 0 && rows.contains(name) ? rows[name].value(at) : QStringLiteral("?");
    };

    // Resolution: 1 as identify shows it, rounded; 0 not read (GIF, BMP); -1 the JPEG's EXIF value, which
    // exiftool derived from the JFIF density and which is truncated (checked in the reader's own tests).
    const struct {
        const char* name;
        const char* format;
        bool identifyDepth; // bits per pixel equal identify's depth x channels
        int resolution;
    } cases[] = {
        {"gradient.png", "PNG", true, 1},   {"gradient.gif", "GIF", false, 0},
        {"gradient.bmp", "BMP", true, 0},   {"gradient.tif", "TIFF", true, 1},
        {"gradient.jpg", "JPEG", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Six fields: width, height, depth per channel, channel names, horizontal resolution and
        // its unit.
        const QStringList id =
            QString::fromUtf8(RunTool(QStringLiteral("identify"),
                                      {QStringLiteral("-format"),
                                       QStringLiteral("%w %h %z %[channels] %x %U"), tree + u'/' + name}))
                .split(u' ');
        ASSERT_EQ(id.size(), 6);
        EXPECT_EQ(cell(name, "Video format"), QString::fromLatin1(c.format));
        EXPECT_EQ(cell(name, "Width"), id[0]);
        EXPECT_EQ(cell(name, "Height"), id[1]);
        // Channels are counted from the letters of the channel name, less one for an srgb prefix:
        // "srgb" gives 3 and "srgba" gives 4.
        const int channels = int(id[3].size()) - (id[3].startsWith(QLatin1String("srgb")) ? 1 : 0);
        if (c.identifyDepth) {
            // For example, 8 bits per channel with 3 channels must show 24.
            EXPECT_EQ(cell(name, "BPP").toInt(), id[2].toInt() * channels);
        }
        // A density per centimetre is turned into one per inch: 37.8 × 2.54 is about 96.01,
        // rounded to 96 below.
        const double x = id[4].toDouble() * (id[5] == QLatin1String("PixelsPerCentimeter") ? 2.54 : 1.0);
        // The JPEG, marked -1, is skipped here.
        if (c.resolution >= 0) {
            // Shown as "96 DPI", empty when 0.
            const QString dpi =
                c.resolution ? QString::number(std::lround(x)) + QStringLiteral(" DPI") : QString();
            EXPECT_EQ(cell(name, "Horizontal resolution"), dpi);
            EXPECT_EQ(cell(name, "Vertical resolution"), dpi);
        }
    }
    EXPECT_EQ(cell(QStringLiteral("gradient.jpg"), "Camera"), QStringLiteral("Acme Shot 1"));
    // The speed as stored, as exiftool prints it.
    for (const QString& name : {QStringLiteral("gradient.jpg"), QStringLiteral("phone.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString iso =
            QString::fromUtf8(RunTool(QStringLiteral("exiftool"),
                                      {QStringLiteral("-s3"), QStringLiteral("-ISO"), tree + u'/' + name})
                                  .trimmed());
        EXPECT_FALSE(iso.isEmpty());
        // gradient.jpg must show 200 and phone.jpg 32, as set above.
        EXPECT_EQ(cell(name, "ISO speed"), iso);
    }
    EXPECT_EQ(cell(QStringLiteral("notes.txt"), "Video format"), QString());
}

} // namespace
