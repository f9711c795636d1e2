// The RIFF reader on WAVE files made by sox, ffmpeg and mutagen, compared with what mediainfo and ffprobe
// read of the same files.
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Maker = std::function<void(const QString& path)>;

Maker Ffmpeg(const QStringList& args) {
    return [args](const QString& path) { RunTool("ffmpeg", FfmpegCommon() + args + QStringList{path}); };
}

Maker Sox(const QStringList& format) {
    return [format](const QString& path) {
        RunTool("sox", QStringList{"-n"} + format + QStringList{path, "synth", "4", "sine", "440"});
    };
}

// sox's output, then an ID3v2 tag added by mutagen (as an "id3 " chunk).
Maker SoxWithId3(const QStringList& format) {
    return [format](const QString& path) {
        Sox(format)(path);
        RunSystemPython("import sys\n"
                        "from mutagen.wave import WAVE\n"
                        "from mutagen.id3 import TIT2, TPE1, TALB, TDRC, TCON, TRCK, COMM\n"
                        "w = WAVE(sys.argv[1])\n"
                        "w.add_tags()\n"
                        "w.tags.add(TIT2(encoding=3, text=['Wave title']))\n"
                        "w.tags.add(TPE1(encoding=3, text=['Wave artist']))\n"
                        "w.tags.add(TALB(encoding=3, text=['Wave album']))\n"
                        "w.tags.add(TDRC(encoding=3, text=['2019']))\n"
                        "w.tags.add(TCON(encoding=3, text=['Jazz']))\n"
                        "w.tags.add(TRCK(encoding=3, text=['4']))\n"
                        "w.tags.add(COMM(encoding=3, lang='eng', desc='', text=['Wave comment']))\n"
                        "w.save()\n",
                        {path});
    };
}

TEST(WavTools, ValuesMatchMediaInfoAndFfprobe) {
    const QStringList pcm = {"-r", "44100", "-b", "16", "-c", "2"};
    const QStringList sine48 = {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "3", "-ac", "2"};
    const struct {
        const char* name;
        Maker make;
    } rows[] = {
        {"wavt-pcm.wav", Sox(pcm)},
        // 705.6 kbit/s, which the tools round up.
        {"wavt-mono.wav", Sox({"-r", "44100", "-b", "16", "-c", "1"})},
        // A LIST/INFO list with its recording date.
        {"wavt-info.wav",
         Ffmpeg(sine48 + QStringList{"-c:a", "pcm_s16le", "-metadata", "title=Info title", "-metadata",
                                     "artist=Info artist", "-metadata", "comment=Info comment", "-metadata",
                                     "date=2015-01-05"})},
        {"wavt-id3.wav", SoxWithId3(pcm)},
        // WAVE_FORMAT_EXTENSIBLE followed by the codec's own data.
        {"wavt-aac6.wav",
         Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3", "-ac", "6", "-c:a", "aac"})},
        {"wavt-flac6.wav",
         Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3", "-ac", "6", "-c:a", "flac"})},
        // WAVE_FORMAT_EXTENSIBLE of a subformat the codec table does not name (E-AC-3): "Extensible".
        {"wavt-eac3.wav",
         Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "3", "-ac", "6", "-c:a", "eac3"})},
        // MP3 whose format states no average rate: the frame headers state 64 kbit/s.
        {"wavt-mp3.wav",
         Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3", "-c:a", "libmp3lame"})},
        // RF64: the data size in the ds64 chunk.
        {"wavt-rf64.wav", Ffmpeg(sine48 + QStringList{"-c:a", "pcm_s24le", "-rf64", "always"})},
        {"wavt-rf64-info.wav",
         Ffmpeg(sine48 + QStringList{"-c:a", "pcm_s16le", "-rf64", "always", "-metadata", "title=Big",
                                     "-metadata", "date=2016"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = ToolFixture(QString::fromLatin1(row.name), row.make);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
        EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
        EXPECT_EQ(r.media.m_nBPC, audio["BitDepth"].toString().toInt());
        EXPECT_EQ(r.media.m_nAudioRate, std::lround(audio["BitRate"].toString().toDouble() / 1000));
        EXPECT_NEAR(static_cast<double>(r.media.m_nLength), audio["Duration"].toString().toDouble() * 1000,
                    1);
        EXPECT_FALSE(r.media.m_strAudioFormat.isEmpty());
        EXPECT_TRUE(r.media.m_strAudioFormat.contains(audio["Format"].toString()))
            << r.media.m_strAudioFormat.toStdString() << " / " << audio["Format"].toString().toStdString();

        const QJsonObject tags = FfprobeTags(path);
        EXPECT_EQ(r.document.m_strTitle, tags["title"].toString());
        EXPECT_EQ(r.tags.m_strArtist, tags["artist"].toString());
        EXPECT_EQ(r.tags.m_strAlbum, tags["album"].toString());
        // The year of the recording date ("2015" of "2015-01-05"), as mediainfo and ffprobe read the date.
        const QString date = tags["date"].toString();
        EXPECT_EQ(r.tags.m_strYear, date.left(4));
        EXPECT_EQ(date, MediaInfoTrack(path, "General")["Recorded_Date"].toString());
        EXPECT_EQ(r.tags.m_strGenre, tags["genre"].toString());
        EXPECT_EQ(r.tags.m_strTrack, tags["track"].toString());
        EXPECT_EQ(r.document.m_strComments, tags["comment"].toString());
    }
}

} // namespace
