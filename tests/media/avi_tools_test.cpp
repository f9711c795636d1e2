// The RIFF reader on AVI files made by ffmpeg, compared with what mediainfo reads of the same files.
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AviTools, StreamValuesMatchMediaInfo) {
    const QStringList video = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3"};
    const struct {
        const char* name;
        QStringList audio; // the audio input and codec
    } rows[] = {
        // MP3, whose wave format states no average rate: the frames of its chunks state it.
        {"avit-mp3-mono.avi",
         {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-ac", "1", "-c:a", "libmp3lame"}},
        {"avit-mp3-22k.avi",
         {"-f", "lavfi", "-i", "sine=sample_rate=22050", "-ac", "2", "-c:a", "libmp3lame"}},
        // 705.6 kbit/s, which mediainfo rounds up.
        {"avit-pcm-mono.avi",
         {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-ac", "1", "-c:a", "pcm_s16le"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = ToolFixture(QString::fromLatin1(row.name), [&](const QString& out) {
            RunFfmpeg(video + row.audio + QStringList{"-c:v", "mpeg4", "-shortest"}, out);
        });
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(audio.isEmpty());
        EXPECT_EQ(r.media.m_nFrequency * 10, MediaInfoNumber(audio, "SamplingRate"));
        EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        EXPECT_EQ(r.media.m_nAudioRate, std::lround(MediaInfoNumber(audio, "BitRate") / 1000));
        // The file lasts as long as its longest stream (here the audio); the video's bit rate is its
        // chunks' bytes over its own length.
        const QJsonObject general = MediaInfoTrack(path, "General");
        EXPECT_EQ(r.media.m_nLength, std::lround(MediaInfoNumber(general, "Duration") * 1000));
        EXPECT_EQ(r.media.m_nVideoRate,
                  std::lround(MediaInfoNumber(MediaInfoTrack(path, "Video"), "BitRate") / 1000));
    }
}

} // namespace
