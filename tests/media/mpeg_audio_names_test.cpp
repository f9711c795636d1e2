/*
 * Checks the genre and MPEG audio name tables. For each genre number it writes a small MP3 file
 * with four frame-header bytes, zero fill and an ID3v1 tag whose last byte is that genre. It then
 * has exiftool read the whole folder as JSON in one run and compares every name with the program's
 * own. The frame-header names are checked against a fixed list.
 */
#include "media/MpegAudioNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// Every genre against exiftool's: one MP3 file with an ID3v1 tag per genre number, read in one run.
TEST(MpegAudioNames, GenresMatchExiftool) {
    QTemporaryDir dir;
    for (int genre = 0; genre < kGenreCount; ++genre) {
        QByteArray tag = "TAG";
        for (const char* field : {"title", "artist", "album"})
            tag += QByteArray(field).leftJustified(30, '\0');
        // The tag adds up to 3 + 3×30 + 4 + 30 + 1 = 128 bytes, the ID3v1 tag size.
        tag += "2001" + QByteArray("comment").leftJustified(30, '\0') + char(genre);
        QFile f(dir.filePath(QStringLiteral("g%1.mp3").arg(genre, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(413, '\0') + tag);
    }
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-Genre"), dir.path()});
    ASSERT_TRUE(exiftool.waitForFinished(120000));
    const QJsonArray files = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    // exiftool gives one JSON object per file, so any file it skipped shows up here as a count
    // mismatch.
    ASSERT_EQ(files.size(), kGenreCount);
    // Where exiftool's spelling differs from mediainfo's, which this program shows.
    const QHash<int, QString> differences{{84, QStringLiteral("Fast Fusion")}};
    for (const QJsonValue& file : files) {
        const QJsonObject o = file.toObject();
        const int genre =
            QFileInfo(o.value(QStringLiteral("SourceFile")).toString()).baseName().mid(1).toInt();
        const QString theirs = o.value(QStringLiteral("Genre")).toString();
        // Falls back to exiftool's name, so only the genres listed in differences keep their own
        // spelling.
        EXPECT_EQ(GenreName(genre), differences.value(genre, theirs)) << genre;
    }
    EXPECT_EQ(GenreName(0), QStringLiteral("Blues"));
    EXPECT_EQ(GenreName(147), QStringLiteral("Synthpop"));
    EXPECT_EQ(GenreName(191), QStringLiteral("Psybient"));
    // Numbers outside the table, above or below, give an empty name.
    EXPECT_TRUE(GenreName(192).isEmpty());
    EXPECT_TRUE(GenreName(-1).isEmpty());
}

TEST(MpegAudioNames, FrameHeaderNames) {
    const char* const expected[] = {"MPEG-1",         "MPEG-2",  "reserved", "MPEG-2.5",     "Layer 1",
                                    "Layer 2",        "Layer 3", "Stereo",   "Joint stereo", "Dual channel",
                                    "Single channel", "none",    "50/15 ms", "reserved",     "CCIT J.17"};
    for (int k = 0; k < kMpegAudioNameCount; ++k)
        EXPECT_EQ(MpegAudioName(k), QString::fromLatin1(expected[k])) << k;
    EXPECT_TRUE(MpegAudioName(15).isEmpty());
}
