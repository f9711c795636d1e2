// The MPEG program and transport stream readers on files made by ffmpeg, each cell compared with what
// mediainfo reads of the same file.
#include "media/CodecNames.h"
#include "media/MediaInfoProcess.h"
#include "platform/ByteOrder.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QStringList kVideo = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-t", "2"};
const QStringList kAudio44 = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2"};
const QStringList kAudio48 = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2"};
const QStringList kLong = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                           "-t", "30"};
const QStringList kMpeg1 = {"-c:v", "mpeg1video"};
const QStringList kMpeg2 = {"-c:v", "mpeg2video"};
const QStringList kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
const QStringList kMp2 = {"-c:a", "mp2", "-b:a", "192k"};
const QStringList kAac = {"-c:a", "aac", "-ac", "1"};
const QStringList kAc3 = {"-c:a", "ac3", "-b:a", "192k"};

enum Cell { kFormats = 1, kSize = 2, kAudio = 4, kAudioRate = 8, kLength = 16 };

struct Row {
    const char* name;
    QStringList ffmpeg; // arguments before the output path
    int cells;
};

const Row kRows[] = {
    {"mpegt-mpeg1.mpg", kVideo + kAudio44 + kMpeg1 + kMp2 + QStringList{"-f", "mpeg"},
     kFormats | kSize | kAudio | kAudioRate},
    // MPEG-1 packs around MPEG-2 video.
    {"mpegt-mpeg2.mpg", kVideo + kAudio44 + kMpeg2 + kMp2 + QStringList{"-f", "mpeg"},
     kFormats | kSize | kAudio | kAudioRate},
    {"mpegt-mpeg2.vob", kVideo + kAudio48 + kMpeg2 + kMp2 + QStringList{"-f", "vob"},
     kFormats | kSize | kAudio | kAudioRate},
    {"mpegt-dvd.vob", kVideo + kAudio48 + kMpeg2 + kAc3 + QStringList{"-f", "dvd"},
     kFormats | kSize | kAudio | kAudioRate},
    {"mpegt-h264-aac.ts", kVideo + kAudio44 + kH264 + kAac + QStringList{"-f", "mpegts"},
     kFormats | kAudio | kLength},
    {"mpegt-mpeg2-mp2.ts", kVideo + kAudio48 + kMpeg2 + kMp2 + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-h264-mp2.ts", kVideo + kAudio48 + kH264 + kMp2 + QStringList{"-f", "mpegts"},
     kFormats | kAudio | kAudioRate | kLength},
    // AC-3 in a transport stream is named by the second entry of the program map.
    {"mpegt-mpeg2-ac3.ts", kVideo + kAudio48 + kMpeg2 + kAc3 + QStringList{"-f", "mpegts"},
     kFormats | kSize | kLength},
    // Larger than the part read from the start: the last clock reference comes from the file's end.
    {"mpegt-long-mpeg2-aac.ts",
     kLong + kMpeg2 + QStringList{"-b:v", "2000k", "-c:a", "aac", "-ac", "2", "-f", "mpegts"},
     kFormats | kSize | kAudio | kLength},
    {"mpegt-long-h264-mp2.ts", kLong + kH264 + kMp2 + QStringList{"-f", "mpegts"},
     kFormats | kAudio | kAudioRate | kLength},
    // 192-byte packets: read through the dispatch's reader of .m2ts files.
    {"mpegt-h264-ac3.m2ts",
     kVideo + kAudio48 + kH264 + kAc3 + QStringList{"-f", "mpegts", "-mpegts_m2ts_mode", "1"},
     kSize | kAudio | kLength},
};

// The format text the program gives a stream that mediainfo names: MPEG video and audio with their
// version (and layer), AC-3 by the codec table, the others by mediainfo's name.
QString ListedFormat(const QJsonObject& track) {
    const QString format = track["Format"].toString();
    const QString version = track["Format_Version"].toString();
    if (format == QLatin1String("MPEG Video"))
        return QStringLiteral("MPEG-%1 Video").arg(version);
    if (format == QLatin1String("MPEG Audio"))
        return QStringLiteral("MPEG-%1 %2").arg(version, track["Format_Profile"].toString());
    if (format == QLatin1String("AC-3"))
        return GetFourCCName(FourCC("AC-3"));
    return format;
}

class MpegTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadShippedCodecTables();
        // The reader of .m2ts files asks the program's MediaInfo helper.
        CAmMediaInfoProcess::Shared().SetProgram(QStringLiteral(AM_BIN_DIR "/ambrelon"));
    }
    static void TearDownTestSuite() { CAmMediaInfoProcess::Shared().Shutdown(); }
};

TEST_F(MpegTools, ValuesMatchMediaInfo) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const QString path = ToolFixture(QString::fromLatin1(row.name),
                                         [&](const QString& out) { RunFfmpeg(row.ffmpeg, out); });
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfoTrack(path, "General");
        const QJsonObject video = MediaInfoTrack(path, "Video");
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(video.isEmpty());
        ASSERT_FALSE(audio.isEmpty());
        if (row.cells & kFormats) {
            EXPECT_EQ(r.media.m_strVideoFormat, ListedFormat(video));
            EXPECT_EQ(r.media.m_strAudioFormat, ListedFormat(audio));
        }
        if (row.cells & kSize) {
            EXPECT_EQ(r.media.m_nWidth, MediaInfoNumber(video, "Width"));
            EXPECT_EQ(r.media.m_nHeight, MediaInfoNumber(video, "Height"));
        }
        if (row.cells & kAudio) {
            EXPECT_EQ(r.media.m_nFrequency * 10, MediaInfoNumber(audio, "SamplingRate"));
            EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        }
        if (row.cells & kAudioRate) {
            EXPECT_EQ(r.media.m_nAudioRate * 1000, MediaInfoNumber(audio, "BitRate"));
        }
        if (row.cells & kLength) {
            EXPECT_EQ(r.media.m_nLength, std::llround(MediaInfoNumber(general, "Duration") * 1000));
        }
    }
}

} // namespace
