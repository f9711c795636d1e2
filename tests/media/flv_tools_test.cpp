// The FLV reader on files made by ffmpeg, compared with what mediainfo and ffprobe read of them.
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <bit>
#include <cmath>

namespace {

// Sorenson video at 20 frames a second with mono MP3, 2 s.
const QStringList kSparkMp3 = {"-f",   "lavfi", "-i",   "testsrc=size=320x240:rate=20",
                               "-f",   "lavfi", "-i",   "sine=sample_rate=44100",
                               "-c:v", "flv1",  "-c:a", "libmp3lame",
                               "-ac",  "1",     "-t",   "2"};

// What the reader reads of the fixture ffmpeg makes with the arguments.
MediaRecords ReadMade(const char* name, const QStringList& args) {
    MakeToolFixture(name, [&](const QString& path) { RunFfmpeg(args, path); });
    return ReadThroughDispatch(ToolFixture(name));
}

TEST(FlvTools, AudioValuesMatchMediaInfoAndFfprobe) {
    const QStringList video = {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-c:v", "flv1"};
    const QStringList noMetadata = {"-flvflags", "no_metadata"};
    const auto tone = [](int rate) {
        return QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=sample_rate=%1").arg(rate), "-t", "3"};
    };
    const QStringList mp3 = {"-c:a", "libmp3lame", "-b:a", "32k"};
    const QStringList aac = {"-c:a", "aac", "-ac", "1"};
    // The tag header can say 5.5, 11, 22 or 44 kHz only: ffmpeg writes 44 kHz for MP3 at 48 kHz and for
    // any AAC stream.
    const struct {
        const char* name;
        QStringList args;
        bool mp3;
    } cases[] = {
        {"flv-mp3-11k.flv", video + tone(44100) + mp3 + QStringList{"-ar", "11025"}, true},
        {"flv-mp3-48k.flv", tone(48000) + mp3 + noMetadata, true},
        {"flv-mp3-48k-meta.flv", video + tone(48000) + mp3, true},
        {"flv-aac-22k.flv", tone(22050) + aac + noMetadata, false},
        {"flv-aac-22k-meta.flv", video + tone(22050) + aac, false},
        // PCM states no frame size: its last tag lasts as long as the tags lie apart.
        {"flv-pcm-22k.flv", video + tone(22050) + QStringList{"-c:a", "pcm_s16le", "-ac", "1"}, false},
        // The header has no code for 8 kHz: PCM then plays at 5.5 kHz, whatever the metadata states.
        {"flv-pcm-8k-meta.flv", video + tone(8000) + QStringList{"-c:a", "pcm_s16le", "-ac", "1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadMade(c.name, c.args);
        const QString path = ToolFixture(c.name);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(audio.isEmpty());
        // In units of 10 Hz: 11025 Hz is 1102.
        EXPECT_EQ(r.media.m_nFrequency, static_cast<int32_t>(MediaInfoNumber(audio, "SamplingRate")) / 10);
        // ffprobe gives 5.5 kHz as 5512 Hz.
        EXPECT_NEAR(r.media.m_nFrequency, ProbeStream(path, "audio")["sample_rate"].toString().toInt() / 10,
                    1);
        EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        // The length ends after the last frame (1152 samples of MP3, 1024 of AAC), as mediainfo's does.
        EXPECT_EQ(r.media.m_nLength,
                  std::lround(MediaInfoNumber(MediaInfoTrack(path, "General"), "Duration") * 1000));
        if (c.mp3) {
            EXPECT_EQ(r.media.m_nAudioRate, MediaInfoNumber(audio, "BitRate") / 1000);
            // The frame's version names it: 11.025 kHz is MPEG-2.5.
            EXPECT_EQ(r.media.m_strAudioFormat,
                      QStringLiteral("MPEG-%1 %2")
                          .arg(audio["Format_Version"].toString(), audio["Format_Profile"].toString()));
        }
    }
}

TEST(FlvTools, LengthAndFramesMatchMediaInfo) {
    const QStringList video = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=20"};
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        // The metadata's duration ends with the last video frame; the last MP3 frame ends later.
        {"flv-spark-mp3.flv", kSparkMp3},
        {"flv-spark-mp3-nometa.flv", kSparkMp3 + QStringList{"-flvflags", "no_metadata"}},
        {"flv-spark-only.flv", video + QStringList{"-c:v", "flv1", "-t", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadMade(c.name, c.args);
        const QString path = ToolFixture(c.name);
        const QJsonObject general = MediaInfoTrack(path, "General");
        ASSERT_FALSE(general.isEmpty());
        EXPECT_EQ(r.media.m_nFrames, MediaInfoNumber(MediaInfoTrack(path, "Video"), "FrameCount"));
        EXPECT_EQ(r.media.m_nLength, std::lround(MediaInfoNumber(general, "Duration") * 1000));
    }
}

// The file cut after its first audio and its first video tag: a stub whose metadata states the whole
// file's values, as exiftool's Flash.flv holds one tag of each kind.
QByteArray FirstTagsOnly(const QByteArray& flv) {
    qsizetype at = 13;
    bool audio = false;
    bool video = false;
    while (at + 11 <= flv.size() && !(audio && video)) {
        const int type = flv[at] & 0x1F;
        const auto byte = [&](qsizetype i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(flv[at + i]));
        };
        at += 11 + ((byte(1) << 16) | (byte(2) << 8) | byte(3)) + 4;
        audio = audio || type == 8;
        video = video || type == 9;
    }
    return flv.left(at);
}

// exiftool's reading of a file, numbers as numbers.
QJsonObject ExifToolValues(const QString& path) {
    return QJsonDocument::fromJson(RunTool("exiftool", {"-j", "-n", path})).array().at(0).toObject();
}

TEST(FlvTools, StatedValuesWinOverStubsAndMeasures) {
    ReadMade("flv-spark-mp3.flv", kSparkMp3);
    MakeToolFixture("flv-stub.flv", [](const QString& path) {
        QFile source(ToolFixture("flv-spark-mp3.flv"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        WriteAllBytes(path, FirstTagsOnly(source.readAll()));
    });
    // One tag of each kind gives no span to time: the metadata's duration stands, and the frames at its
    // frame rate over it, as mediainfo and exiftool read them.
    const QString stub = ToolFixture("flv-stub.flv");
    const MediaRecords r = ReadThroughDispatch(stub);
    const QJsonObject general = MediaInfoTrack(stub, "General");
    ASSERT_FALSE(general.isEmpty());
    EXPECT_EQ(r.media.m_nLength, std::lround(MediaInfoNumber(general, "Duration") * 1000));
    EXPECT_EQ(r.media.m_nLength, std::lround(ExifToolValues(stub)["Duration"].toDouble() * 1000));
    EXPECT_EQ(r.media.m_nFrames, MediaInfoNumber(MediaInfoTrack(stub, "Video"), "FrameCount"));

    // The metadata states the video's rate; a file without metadata states none, and the cell stays empty
    // where mediainfo measures one from the file's size.
    const QString stated = ToolFixture("flv-spark-mp3.flv");
    EXPECT_EQ(ReadThroughDispatch(stated).media.m_nVideoRate,
              std::lround(ExifToolValues(stated)["VideoBitrate"].toDouble() / 1000));
    const MediaRecords bare =
        ReadMade("flv-spark-mp3-nometa.flv", kSparkMp3 + QStringList{"-flvflags", "no_metadata"});
    EXPECT_GT(MediaInfoNumber(MediaInfoTrack(ToolFixture("flv-spark-mp3-nometa.flv"), "Video"), "BitRate"),
              0);
    EXPECT_EQ(bare.media.m_nVideoRate, 0);
}

// An FLV file of one script tag whose metadata holds these numbers.
QByteArray MetadataOnlyFlv(const QList<QPair<QByteArray, double>>& numbers) {
    const auto be = [](uint64_t value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    QByteArray body = QByteArray("\x02\x00\x0AonMetaData\x08", 14) + be(numbers.size(), 4);
    for (const auto& [key, number] : numbers)
        body += be(key.size(), 2) + key + '\0' + be(std::bit_cast<uint64_t>(number), 8);
    body += QByteArray("\0\0\x09", 3);
    return QByteArray("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13) + '\x12' + be(body.size(), 3) +
           QByteArray(7, '\0') + body + be(11 + body.size(), 4);
}

TEST(FlvTools, StatedBitRatesRoundAsTheTools) {
    CTestFolder folder;
    const QString path = folder.File(QStringLiteral("rates.flv"));
    WriteAllBytes(path, MetadataOnlyFlv({{"duration", 3.089},
                                         {"audiocodecid", 10},
                                         {"audiodatarate", 65.8},
                                         {"videocodecid", 4},
                                         {"videodatarate", 419.6}}));
    const MediaRecords r = ReadThroughDispatch(path);
    const QJsonObject exif = ExifToolValues(path);
    EXPECT_EQ(r.media.m_nAudioRate, std::lround(exif["AudioBitrate"].toDouble() / 1000));
    EXPECT_EQ(r.media.m_nVideoRate, std::lround(exif["VideoBitrate"].toDouble() / 1000));
    EXPECT_EQ(r.media.m_nAudioRate,
              std::lround(MediaInfoNumber(MediaInfoTrack(path, "Audio"), "BitRate") / 1000));
    EXPECT_EQ(r.media.m_nVideoRate,
              std::lround(MediaInfoNumber(MediaInfoTrack(path, "Video"), "BitRate") / 1000));
}

} // namespace
