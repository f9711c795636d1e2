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
const QStringList kEac3 = {"-c:a", "eac3", "-b:a", "192k"};
// Descriptors of the DVB kind in the program map: AC-3 and E-AC-3 as stream type 0x06 with a descriptor.
const QStringList kDvb = {"-mpegts_flags", "system_b"};
// A start 2 s before the 33-bit clocks wrap (2^33 / 90 kHz is 95443.7 s).
const QStringList kNearWrap = {"-output_ts_offset", "95442"};

enum Cell { kFormats = 1, kSize = 2, kAudio = 4, kAudioRate = 8, kLength = 16 };

struct Row {
    const char* name;
    QStringList ffmpeg; // arguments before the output path
    int cells;
};

const Row kRows[] = {
    {"mpegt-mpeg1.mpg", kVideo + kAudio44 + kMpeg1 + kMp2 + QStringList{"-f", "mpeg"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // MPEG-1 packs around MPEG-2 video.
    {"mpegt-mpeg2.mpg", kVideo + kAudio44 + kMpeg2 + kMp2 + QStringList{"-f", "mpeg"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-mpeg2.vob", kVideo + kAudio48 + kMpeg2 + kMp2 + QStringList{"-f", "vob"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-dvd.vob", kVideo + kAudio48 + kMpeg2 + kAc3 + QStringList{"-f", "dvd"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-h264-aac.ts", kVideo + kAudio44 + kH264 + kAac + QStringList{"-f", "mpegts"},
     kFormats | kAudio | kLength},
    {"mpegt-mpeg2-mp2.ts", kVideo + kAudio48 + kMpeg2 + kMp2 + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-h264-mp2.ts", kVideo + kAudio48 + kH264 + kMp2 + QStringList{"-f", "mpegts"},
     kFormats | kAudio | kAudioRate | kLength},
    // AC-3 as ATSC carries it (stream type 0x81) and as DVB does (0x06 with an AC-3 descriptor); E-AC-3 both
    // ways (0x87; 0x06 with an E-AC-3 descriptor). The frames carry no substream id.
    {"mpegt-mpeg2-ac3.ts", kVideo + kAudio48 + kMpeg2 + kAc3 + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-mpeg2-ac3-dvb.ts", kVideo + kAudio48 + kMpeg2 + kAc3 + kDvb + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-mpeg2-eac3.ts", kVideo + kAudio48 + kMpeg2 + kEac3 + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-mpeg2-eac3-dvb.ts", kVideo + kAudio48 + kMpeg2 + kEac3 + kDvb + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // Two programs: the first one's picture size, as mediainfo lists it first.
    {"mpegt-two-programs.ts",
     kVideo + kAudio48 + QStringList{"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25", "-t", "2"} +
         kAudio48 + QStringList{"-map", "0", "-map", "1", "-map", "2", "-map", "3"} + kMpeg2 + kMp2 +
         QStringList{"-program", "title=A:st=0:st=1", "-program", "title=B:st=2:st=3", "-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // Clocks that pass 2^33 and start again near 0.
    {"mpegt-clock-wrap.ts", kVideo + kAudio48 + kMpeg2 + kMp2 + kNearWrap + QStringList{"-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // Larger than the start read: AC-3 packets whose payload starts inside a frame.
    {"mpegt-ac3-large.vob",
     QStringList{"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000", "-t", "10", "-b:v", "3000k"} +
         kMpeg2 + kAc3 + QStringList{"-f", "vob"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // The same for DTS (mediainfo gives the exact 1413 kbit/s of the rate code the table holds as 1411).
    {"mpegt-dts-large.vob",
     QStringList{"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000", "-t", "10", "-b:v", "3000k"} +
         kMpeg2 + QStringList{"-c:a", "dca", "-strict", "-2", "-ac", "2", "-f", "vob"},
     kFormats | kSize | kAudio | kLength},
    // 5.1 AC-3: the low-frequency channel counts.
    {"mpegt-dvd-51.vob", kVideo + kAudio48 + kMpeg2 + QStringList{"-c:a", "ac3", "-ac", "6", "-f", "dvd"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // MP3 at 8 kHz: MPEG-2.5.
    {"mpegt-mp3-8k.mpg",
     kVideo + QStringList{"-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "2"} + kMpeg1 +
         QStringList{"-c:a", "libmp3lame", "-f", "mpeg"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    {"mpegt-mp3-8k.ts",
     kVideo + QStringList{"-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "2"} + kMpeg2 +
         QStringList{"-c:a", "libmp3lame", "-f", "mpegts"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
    // Mono MP2 at 44.1 kHz in MPEG-1 packs: a payload that starts inside a frame holds bytes that look like
    // a free-format header of another version and rate.
    {"mpegt-mpeg1-mono.mpg",
     QStringList{"-f", "lavfi", "-i", "testsrc", "-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3"} +
         kMpeg1 + QStringList{"-c:a", "mp2", "-ac", "1", "-f", "mpeg"},
     kFormats | kSize | kAudio | kAudioRate | kLength},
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
    // The codec table names E-AC-3 by its MP4 code, as the MP4 reader shows it.
    if (format == QLatin1String("E-AC-3"))
        return GetFourCCName(FourCC("EC-3"));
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
