// The MPEG and Matroska readers on files made by ffmpeg, compared with what mediainfo and ffprobe
// say of the same files.
#include "media/CodecNames.h"
#include "platform/ByteOrder.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class StreamReadersTools : public ::testing::Test {
protected:
    // Made once per build tree, shared by the test processes: each is written under a private name and
    // renamed into place.
    static void SetUpTestSuite() {
        s_folder = QStringLiteral(AM_BIN_DIR "/../media-fixtures");
        QDir().mkpath(s_folder);
        const QStringList common = {"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"};
        const QStringList v = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25"};
        const QStringList a48 = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
        const QStringList a44 = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
        const QStringList mpeg2 = {"-c:v", "mpeg2video"};
        const QStringList h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
        const struct {
            const char* name;
            QStringList args;
        } fixtures[] = {
            {"ps-vcd.mpg", v + a44 + QStringList{"-t", "6", "-target", "pal-vcd"}},
            {"ps-ac3.vob",
             v + a48 + mpeg2 + QStringList{"-t", "6", "-c:a", "ac3", "-b:a", "192k", "-f", "vob"}},
            {"ps-lpcm.vob",
             v + a48 + mpeg2 + QStringList{"-t", "6", "-c:a", "pcm_dvd", "-ac", "2", "-f", "vob"}},
            {"ps-dts.vob",
             v + a48 + mpeg2 +
                 QStringList{"-t", "2", "-c:a", "dca", "-strict", "-2", "-ac", "2", "-f", "vob"}},
            {"ps-mpeg1.mpg", v + a44 +
                                 QStringList{"-t", "6", "-c:v", "mpeg1video", "-b:v", "1000k", "-maxrate",
                                             "1000k", "-bufsize", "500k", "-c:a", "mp2", "-f", "mpeg"}},
            {"ps-mp2.vob",
             v + a48 + mpeg2 + QStringList{"-t", "6", "-c:a", "mp2", "-b:a", "256k", "-f", "vob"}},
            {"ps-small.mpg",
             v + a44 + mpeg2 +
                 QStringList{"-t", "2", "-b:v", "500k", "-c:a", "mp2", "-b:a", "128k", "-f", "vob"}},
            {"ps-large.mpg",
             v + a44 + mpeg2 + QStringList{"-t", "30", "-b:v", "3000k", "-c:a", "mp2", "-f", "vob"}},
            {"ts-mpeg2.ts", v + a48 + mpeg2 + QStringList{"-t", "6", "-c:a", "mp2", "-f", "mpegts"}},
            // Time stamps that pass the top of their 33 bits 2 s in.
            {"ps-clock-wrap.vob",
             v + a48 + mpeg2 +
                 QStringList{"-t", "4", "-c:a", "mp2", "-output_ts_offset", "95442", "-f", "vob"}},
            // Audio packets whose payload starts inside a frame with bytes that look like a header.
            {"ps-mid-frame.mpg",
             QStringList{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=44100:duration=8", "-c:v", "mpeg1video", "-b:v",
                         "1150k", "-c:a", "mp2", "-b:a", "224k", "-f", "mpeg"}},
            {"es-rate.mpg", v + mpeg2 +
                                QStringList{"-t", "6", "-b:v", "1500k", "-maxrate", "1500k", "-bufsize",
                                            "1000k", "-f", "mpeg2video"}},
            {"es-norate.mpg", v + QStringList{"-t", "6", "-c:v", "mpeg1video", "-f", "mpeg1video"}},
            {"mkv-abr.mkv",
             v + a48 + h264 + QStringList{"-t", "6", "-b:v", "1000k", "-c:a", "ac3", "-b:a", "192k"}},
            {"mkv-crf.mkv",
             v + a48 + h264 + QStringList{"-t", "6", "-crf", "23", "-c:a", "ac3", "-b:a", "192k"}},
            {"mkv-clusters.mkv",
             v + a48 + h264 +
                 QStringList{"-t", "6", "-crf", "23", "-c:a", "ac3", "-cluster_time_limit", "200"}},
            {"mkv-vfw.mkv", v + a44 + QStringList{"-t", "4", "-c:v", "msvideo1", "-c:a", "adpcm_ms"}},
        };
        for (const auto& f : fixtures)
            MakeOnce(f.name,
                     [&](const QString& path) { RunTool("ffmpeg", common + f.args + QStringList{path}); });
        // Written to a pipe: segment and clusters of unknown size, no duration.
        MakeOnce("mkv-live.mkv", [&](const QString& path) {
            WriteAllBytes(path, RunTool("ffmpeg", common + v + a48 + h264 +
                                                      QStringList{"-t", "4", "-c:a", "ac3", "-f", "matroska",
                                                                  "pipe:1"}));
        });
    }

    template <typename Make> static void MakeOnce(const char* name, Make make) {
        const QString path = File(name);
        if (QFileInfo::exists(path))
            return;
        const QString temporary = s_folder +
                                  QStringLiteral("/tmp-%1-").arg(QCoreApplication::applicationPid()) +
                                  QString::fromLatin1(name);
        make(temporary);
        QFile::rename(temporary, path);
    }

    static QString File(const char* name) { return s_folder + u'/' + QString::fromLatin1(name); }

    static QJsonObject MediaInfo(const char* name, const char* type) {
        const QJsonDocument doc =
            QJsonDocument::fromJson(RunTool("mediainfo", {"--Output=JSON", File(name)}));
        for (const QJsonValue track : doc.object()["media"].toObject()["track"].toArray()) {
            if (track.toObject()["@type"].toString() == QLatin1String(type))
                return track.toObject();
        }
        return QJsonObject();
    }
    static double Number(const QJsonObject& o, const char* key) { return o[key].toString().toDouble(); }

    static QString s_folder;
};
QString StreamReadersTools::s_folder;

TEST_F(StreamReadersTools, MpegStreamsMatchMediaInfoAndFfprobe) {
    // Known differences. A large file is read from its start only until the headers of the streams its
    // system header announces are known, and a private-stream (AC-3, DTS, LPCM) or unannounced audio
    // stream is not announced: its first time stamp and its first packets are then not read. So the
    // video CD, whose first system header names the video stream alone, shows no audio, and the length
    // is the video stream's.
    const struct {
        const char* name;
        const char* audioFormat; // "": none found; "AC-3": the name of the codec table
        int32_t videoRate;       // from the sequence header, kbit/s; -1: not compared
        int32_t audioRate;       // kbit/s
        uint8_t bits;
    } cases[] = {
        {"ps-vcd.mpg", "", 1150, 0, 0},
        {"ps-mpeg1.mpg", "MPEG-1 Layer 2", 1000, 384, 0},
        {"ps-ac3.vob", "AC-3", -1, 192, 16},
        {"ps-lpcm.vob", "DVD Audio (LPCM)", -1, 1536, 16},
        {"ps-dts.vob", "DTS", -1, 1411, 16},
        {"ps-mp2.vob", "MPEG-1 Layer 2", -1, 256, 0},
        {"ps-small.mpg", "MPEG-1 Layer 2", -1, 128, 0},
        {"ps-large.mpg", "MPEG-1 Layer 2", -1, 384, 0},
        {"ts-mpeg2.ts", "MPEG-1 Layer 2", -1, 384, 0},
        {"ps-mid-frame.mpg", "MPEG-1 Layer 2", -1, 224, 0},
        {"ps-clock-wrap.vob", "MPEG-1 Layer 2", -1, 384, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadThroughDispatch(File(c.name));
        const QJsonObject video = MediaInfo(c.name, "Video");
        const QJsonObject audio = MediaInfo(c.name, "Audio");
        // The video format is that of the video stream, whatever the packs around it are.
        EXPECT_EQ(video["Format"].toString(), QStringLiteral("MPEG Video"));
        EXPECT_EQ(r.media.m_strVideoFormat,
                  QStringLiteral("MPEG-%1 Video").arg(video["Format_Version"].toString()));
        EXPECT_EQ(r.media.m_nWidth, video["Width"].toString().toInt());
        EXPECT_EQ(r.media.m_nHeight, video["Height"].toString().toInt());
        EXPECT_EQ(r.media.m_nFPS, std::lround(Number(video, "FrameRate") * 100));
        EXPECT_EQ(r.media.m_nBPP, 8);
        if (c.videoRate >= 0) {
            EXPECT_EQ(r.media.m_nVideoRate, c.videoRate);
            EXPECT_EQ(r.media.m_nVideoRate * 1000, Number(video, "BitRate_Maximum"));
        }
        const QString audioFormat = QString::fromLatin1(c.audioFormat);
        EXPECT_EQ(r.media.m_strAudioFormat,
                  audioFormat == QLatin1String("AC-3") ? GetFourCCName(FourCC("AC-3")) : audioFormat);
        if (!audioFormat.isEmpty()) {
            EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
            EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
            EXPECT_EQ(r.media.m_nAudioRate, c.audioRate);
            // DTS: mediainfo gives the exact 1411.2 kbit/s of the rate code the table holds as 1411.
            EXPECT_NEAR(r.media.m_nAudioRate * 1000, Number(audio, "BitRate"), 2000);
            EXPECT_EQ(r.media.m_nBPC, c.bits);
        }
        // A transport stream lasts as long as its program clock references run.
        if (QString::fromLatin1(c.name).endsWith(QLatin1String(".ts"))) {
            EXPECT_EQ(r.media.m_nLength,
                      std::llround(Number(MediaInfo(c.name, "General"), "Duration") * 1000));
            continue;
        }
        // A program stream lasts as long as its longest stream, to the end of its last frame; the video's
        // where the audio's first packets are not read.
        const QJsonObject lasting = audioFormat.isEmpty() ? video : MediaInfo(c.name, "General");
        EXPECT_EQ(r.media.m_nLength, std::llround(Number(lasting, "Duration") * 1000));
    }
}

TEST_F(StreamReadersTools, VideoElementaryStreams) {
    const struct {
        const char* name;
        const char* format;
        bool rateInHeader;
    } cases[] = {{"es-rate.mpg", "MPEG-2 Video", true}, {"es-norate.mpg", "MPEG-1 Video", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadThroughDispatch(File(c.name));
        const QJsonObject video = MediaInfo(c.name, "Video");
        const double size = QFileInfo(File(c.name)).size();
        EXPECT_EQ(r.media.m_strVideoFormat, QString::fromLatin1(c.format));
        EXPECT_EQ(r.media.m_nWidth, video["Width"].toString().toInt());
        EXPECT_EQ(r.media.m_nFPS, std::lround(Number(video, "FrameRate") * 100));
        if (c.rateInHeader) {
            // The length is what the file would last at the header's (maximum) rate.
            EXPECT_EQ(r.media.m_nVideoRate * 1000, Number(video, "BitRate_Maximum"));
            EXPECT_EQ(r.media.m_nLength, static_cast<int64_t>(size * 8 / r.media.m_nVideoRate));
        } else {
            // From the first to the last group-of-pictures time code plus the first picture after it: the
            // pictures of the last group (twelve here) are not counted.
            EXPECT_LE(static_cast<double>(r.media.m_nLength), Number(video, "Duration") * 1000);
            EXPECT_GE(static_cast<double>(r.media.m_nLength), Number(video, "Duration") * 1000 - 12 * 40);
            EXPECT_EQ(r.media.m_nVideoRate, std::lround(size * 8 / r.media.m_nLength));
        }
    }
}

TEST_F(StreamReadersTools, MatroskaMatchesMediaInfoAndFfprobe) {
    const struct {
        const char* name;
        int32_t videoRate; // the encoder's, kbit/s; 0: none stated
    } cases[] = {
        {"mkv-abr.mkv", 1000},
        {"mkv-crf.mkv", 0},
        {"mkv-clusters.mkv", 0},
        {"mkv-vfw.mkv", 0},
        // Written to a pipe: segment and clusters of unknown size.
        {"mkv-live.mkv", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadThroughDispatch(File(c.name));
        const QJsonObject general = MediaInfo(c.name, "General");
        const QJsonObject video = MediaInfo(c.name, "Video");
        const QJsonObject audio = MediaInfo(c.name, "Audio");
        EXPECT_EQ(r.media.m_nWidth, video["Width"].toString().toInt());
        EXPECT_EQ(r.media.m_nHeight, video["Height"].toString().toInt());
        EXPECT_EQ(r.media.m_nFPS, std::lround(Number(video, "FrameRate") * 100));
        EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
        EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
        // mediainfo rounds the segment duration, the reader truncates it.
        EXPECT_NEAR(static_cast<double>(r.media.m_nLength), Number(general, "Duration") * 1000, 1);
        EXPECT_NEAR(r.media.m_nFrames, Number(video, "FrameCount"), 1);
        if (c.videoRate != 0) {
            EXPECT_EQ(r.media.m_nVideoRate, c.videoRate);
            EXPECT_EQ(r.media.m_nVideoRate * 1000, Number(video, "BitRate_Nominal"));
        }
        // Mixed with another stream, a rate the file does not state is not known.
        if (c.videoRate == 0) {
            EXPECT_EQ(r.media.m_nVideoRate, 0);
        }
        // AC-3 states its rate in every frame header, as mediainfo reads it.
        if (r.media.m_strAudioFormat != GetTwoCCName(2)) {
            EXPECT_EQ(r.media.m_nAudioRate * 1000, Number(audio, "BitRate"));
        }
    }
    const MediaRecords abr = ReadThroughDispatch(File("mkv-abr.mkv"));
    EXPECT_EQ(abr.media.m_strVideoFormat, QStringLiteral("MPEG4/ISO/AVC"));
    EXPECT_EQ(abr.media.m_strAudioFormat, QStringLiteral("AC3"));
    const MediaRecords vfw = ReadThroughDispatch(File("mkv-vfw.mkv"));
    EXPECT_EQ(vfw.media.m_strVideoFormat, GetFourCCName(FourCC("MSVC")));
    EXPECT_EQ(vfw.media.m_strAudioFormat, GetTwoCCName(2));
    // An ACM track's rate is its wave header's average bytes per second, as mediainfo shows it.
    EXPECT_EQ(vfw.media.m_nAudioRate * 1000, Number(MediaInfo("mkv-vfw.mkv", "Audio"), "BitRate"));
    EXPECT_FALSE(vfw.media.m_strAudioFormat.isEmpty());
}

} // namespace
