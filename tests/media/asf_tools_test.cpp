// The ASF reader on files made by ffmpeg, some given the bit-rate objects that Windows Media encoders
// write, compared with what mediainfo reads of them.
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Adds to an ASF file an Extended Stream Properties object (data bit rate, alternate data bit rate,
// stream number, average time per frame) inside its header extension and, when a rate is given, a Stream
// Bitrate Properties object for the same stream: source, target, data rate, alternate rate, stream,
// time per frame, average rate.
const char* const kAddStreamRates = R"(
import struct, sys, uuid
source, target = sys.argv[1], sys.argv[2]
data_rate, alternate, stream, per_frame, average = (int(a) for a in sys.argv[3:8])
guid = lambda text: uuid.UUID(text).bytes_le
d = bytearray(open(source, 'rb').read())
esp = struct.pack('<QQIIIIIIIIHHQHH', 0, 0, data_rate, 0, 0, alternate, 0, 0, 0, 0, stream, 0, per_frame, 0, 0)
esp = guid('14E6A5CB-C672-4332-8399-A96952065B5A') + struct.pack('<Q', 24 + len(esp)) + esp
count = struct.unpack_from('<I', d, 24)[0]
p, added = 30, 0
for i in range(count):
    size = struct.unpack_from('<Q', d, p + 16)[0]
    if bytes(d[p:p + 16]) == guid('5FBF03B5-A92E-11CF-8EE3-00C00C205365'):
        d[p + size:p + size] = esp
        struct.pack_into('<Q', d, p + 16, size + len(esp))
        struct.pack_into('<I', d, p + 42, struct.unpack_from('<I', d, p + 42)[0] + len(esp))
        added += len(esp)
        size += len(esp)
    p += size
if average:
    sbp = guid('7BF875CE-468D-11D1-8D82-006097C9A2B2') + struct.pack('<QHHI', 32, 1, stream, average)
    d[p:p] = sbp
    added += len(sbp)
    struct.pack_into('<I', d, 24, count + 1)
struct.pack_into('<Q', d, 16, struct.unpack_from('<Q', d, 16)[0] + added)
open(target, 'wb').write(d)
)";

void AddStreamRates(const QString& source, const QString& target, int dataRate, int alternate, int stream,
                    int timePerFrame, int average) {
    RunPython(kAddStreamRates,
              {source, target, QString::number(dataRate), QString::number(alternate), QString::number(stream),
               QString::number(timePerFrame), QString::number(average)});
}

TEST(AsfTools, ValuesMatchMediaInfo) {
    const QStringList tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "5"};
    MakeToolFixture("asf-32k.wma", [&](const QString& path) {
        RunFfmpeg(tone + QStringList{"-c:a", "wmav2", "-b:a", "32k"}, path);
    });
    MakeToolFixture("asf-tone.wmv", [&](const QString& path) {
        RunFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"} + tone +
                      QStringList{"-c:v", "wmv2", "-b:v", "500k", "-c:a", "wmav2", "-b:a", "32k"},
                  path);
    });
    // The audio stream is stream 1 of the audio file; the video stream is stream 1 of the video file.
    MakeToolFixture("asf-esp.wma", [](const QString& path) {
        AddStreamRates(ToolFixture("asf-32k.wma"), path, 38000, 576000, 1, 0, 0);
    });
    MakeToolFixture("asf-esp-average.wma", [](const QString& path) {
        AddStreamRates(ToolFixture("asf-32k.wma"), path, 38000, 576000, 1, 0, 50000);
    });
    MakeToolFixture("asf-average.wma", [](const QString& path) {
        AddStreamRates(ToolFixture("asf-32k.wma"), path, 0, 576000, 1, 0, 50000);
    });
    MakeToolFixture("asf-esp.wmv", [](const QString& path) {
        AddStreamRates(ToolFixture("asf-tone.wmv"), path, 700000, 1500000, 1, 400000, 0);
    });
    // Rates of a fraction of a kbit/s, which the tools round up.
    MakeToolFixture("asf-esp-round.wma", [](const QString& path) {
        AddStreamRates(ToolFixture("asf-32k.wma"), path, 38600, 576000, 1, 0, 0);
    });
    MakeToolFixture("asf-esp-round.wmv", [](const QString& path) {
        AddStreamRates(ToolFixture("asf-tone.wmv"), path, 700600, 1500000, 1, 400000, 0);
    });

    const struct {
        const char* name;
        bool video;
        bool videoRate; // the extended stream properties give the video stream's rate and frame time
    } cases[] = {
        {"asf-32k.wma", false, false},
        {"asf-esp.wma", false, false},
        {"asf-esp-average.wma", false, false},
        {"asf-average.wma", false, false},
        {"asf-esp.wmv", true, true},
        {"asf-esp-round.wma", false, false},
        {"asf-esp-round.wmv", true, true},
        // ffmpeg states neither: mediainfo counts and measures the data packets, which the reader does not
        // read.
        {"asf-tone.wmv", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ToolFixture(c.name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfoTrack(path, "General");
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(audio.isEmpty());
        EXPECT_NEAR(static_cast<double>(r.media.m_nLength), MediaInfoNumber(general, "Duration") * 1000, 1);
        EXPECT_EQ(r.media.m_nFrequency * 10, MediaInfoNumber(audio, "SamplingRate"));
        EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        EXPECT_EQ(r.media.m_nBPC, MediaInfoNumber(audio, "BitDepth"));
        EXPECT_EQ(r.media.m_nAudioRate, std::lround(MediaInfoNumber(audio, "BitRate") / 1000));
        if (!c.video)
            continue;
        const QJsonObject video = MediaInfoTrack(path, "Video");
        EXPECT_EQ(r.media.m_nWidth, MediaInfoNumber(video, "Width"));
        EXPECT_EQ(r.media.m_nHeight, MediaInfoNumber(video, "Height"));
        if (c.videoRate) {
            EXPECT_EQ(r.media.m_nFPS, std::lround(MediaInfoNumber(video, "FrameRate") * 100));
            EXPECT_EQ(r.media.m_nFrames, MediaInfoNumber(video, "FrameCount"));
            EXPECT_EQ(r.media.m_nVideoRate, std::lround(MediaInfoNumber(video, "BitRate") / 1000));
        } else {
            EXPECT_EQ(r.media.m_nFPS, 0);
            EXPECT_EQ(r.media.m_nFrames, 0);
            EXPECT_EQ(r.media.m_nVideoRate, 0);
        }
    }
}

} // namespace
