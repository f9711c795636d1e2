// The title, year and bit rates of Matroska files made by ffmpeg and mkvmerge, compared with what mediainfo
// reads of them.
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A tags file of mkvmerge: one Tag per entry, each its targets and its simple tags.
QByteArray TagsXml(const QList<QPair<QString, QStringList>>& tags) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tags>\n";
    for (const auto& [targets, simple] : tags) {
        xml += "<Tag><Targets>" + targets.toUtf8() + "</Targets>\n";
        for (const QString& pair : simple)
            xml += "<Simple><Name>" + pair.section(u'=', 0, 0).toUtf8() + "</Name><String>" +
                   pair.section(u'=', 1).toUtf8() + "</String></Simple>\n";
        xml += "</Tag>\n";
    }
    return xml + "</Tags>\n";
}

TEST(MatroskaTools, TitleAndYearMatchMediaInfo) {
    const QStringList media = {"-f",   "lavfi",   "-i",       "testsrc=size=160x120:rate=25",
                               "-f",   "lavfi",   "-i",       "sine=sample_rate=48000",
                               "-c:v", "libx264", "-pix_fmt", "yuv420p",
                               "-c:a", "ac3"};
    MakeToolFixture("mkv-plain-2s.mkv", [&](const QString& path) {
        RunFfmpeg(media + QStringList{"-t", "2", "-map_metadata", "-1"}, path);
    });
    MakeToolFixture("mkv-plain-6s.mkv", [&](const QString& path) {
        RunFfmpeg(media + QStringList{"-t", "6", "-map_metadata", "-1"}, path);
    });
    const QString level50 = QStringLiteral("<TargetTypeValue>50</TargetTypeValue>");
    const QString level30 = QStringLiteral("<TargetTypeValue>30</TargetTypeValue>");
    const struct {
        const char* name;
        const char* source;
        QStringList mkvmerge; // before the source; {} for ffmpeg's own tags
        QList<QPair<QString, QStringList>> tags;
    } cases[] = {
        // ffmpeg writes the title into the segment information and the other tags before the clusters.
        {"mkv-ffmpeg-tags.mkv", nullptr, {}, {}},
        {"mkv-global-tags.mkv",
         "mkv-plain-2s.mkv",
         {},
         {{level50, {"TITLE=Global Title", "DATE_RELEASED=2020-02-03", "DATE_RECORDED=2019-01-01"}}}},
        // Both titles, and a release date only.
        {"mkv-info-and-tag-title.mkv",
         "mkv-plain-2s.mkv",
         {"--title", "Info Title"},
         {{QString(), {"TITLE=Tag Title", "DATE_RELEASED=2007"}}}},
        // Global tags of two levels: the later one's.
        {"mkv-two-levels.mkv",
         "mkv-plain-2s.mkv",
         {},
         {{level50, {"TITLE=Album", "DATE_RECORDED=2001"}}, {level30, {"TITLE=Song", "DATE_RECORDED=2002"}}}},
        // A track's tags are not the file's.
        {"mkv-track-tags.mkv",
         "mkv-plain-2s.mkv",
         {},
         {{"<TrackUID>1</TrackUID>", {"TITLE=Video Title", "DATE_RECORDED=1999"}}}},
        // Many small clusters: the tags behind them are found through the seek head.
        {"mkv-tags-after-clusters.mkv",
         "mkv-plain-6s.mkv",
         {"--cluster-length", "100ms"},
         {{level50, {"TITLE=Far Title", "DATE_RECORDED=2021"}}}},
    };
    MakeToolFixture("mkv-ffmpeg-tags.mkv", [&](const QString& path) {
        RunFfmpeg(media + QStringList{"-t", "2", "-metadata", "title=Made Title", "-metadata",
                                      "DATE_RECORDED=2018-05-01"},
                  path);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source != nullptr) {
            MakeToolFixture(c.name, [&](const QString& path) {
                const QString xml = path + QStringLiteral(".xml");
                WriteAllBytes(xml, TagsXml(c.tags));
                RunTool("mkvmerge", QStringList{"-q", "-o", path, "--global-tags", xml} + c.mkvmerge +
                                        QStringList{ToolFixture(c.source)});
                QFile::remove(xml);
            });
        }
        const QString path = ToolFixture(c.name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfoTrack(path, "General");
        ASSERT_FALSE(general.isEmpty());
        EXPECT_EQ(r.document.m_strTitle, general["Title"].toString());
        const QString year = general.contains("Recorded_Date") ? general["Recorded_Date"].toString()
                                                               : general["Released_Date"].toString();
        EXPECT_EQ(r.tags.m_strYear, year);
        // The stream values are read as before.
        EXPECT_EQ(r.media.m_nWidth, MediaInfoNumber(MediaInfoTrack(path, "Video"), "Width"));
    }
}

// kbit/s of a mediainfo track's bit rate, rounded as mediainfo shows it (37.9 kb/s is 38).
int32_t MediaInfoKbps(const QString& path, const char* type) {
    return static_cast<int32_t>(std::lround(MediaInfoNumber(MediaInfoTrack(path, type), "BitRate") / 1000));
}

TEST(MatroskaTools, BitRatesMatchMediaInfo) {
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc=size=240x180:rate=24"};
    const QStringList tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    const QStringList h264 = {"-c:v", "libx264", "-t", "2"};
    const auto withAudio = [&](const char* codec) {
        return picture + tone + h264 + QStringList{"-ac", "1", "-c:a", codec};
    };
    MakeToolFixture("mkv-h264-vorbis.mkv",
                    [&](const QString& path) { RunFfmpeg(withAudio("libvorbis"), path); });
    MakeToolFixture("mkv-h264-aac.mkv", [&](const QString& path) { RunFfmpeg(withAudio("aac"), path); });
    MakeToolFixture("mkv-h264-only.mkv", [&](const QString& path) { RunFfmpeg(picture + h264, path); });
    // mkvmerge writes each track's statistics, its bit rate among them, into the tags.
    MakeToolFixture("mkv-statistics.mkv", [&](const QString& path) {
        RunTool("mkvmerge", {"-q", "-o", path, ToolFixture("mkv-h264-vorbis.mkv")});
    });
    // Cut by ffmpeg, the file keeps the statistics of the whole, which mediainfo shows still.
    MakeToolFixture("mkv-stale-statistics.mkv", [&](const QString& path) {
        RunFfmpeg({"-i", ToolFixture("mkv-statistics.mkv"), "-c", "copy", "-t", "1"}, path);
    });
    const struct {
        const char* name;
        bool videoKnown; // false: mediainfo's rate is not one the reader can know, the cell stays empty
    } cases[] = {
        // Vorbis states a nominal rate; mediainfo gives the video what the file's size leaves over.
        {"mkv-h264-vorbis.mkv", false},
        // Two streams that state no rate: mediainfo gives neither.
        {"mkv-h264-aac.mkv", true},
        // A stream alone: mediainfo's rate is the file's bytes less its own guess of the container's.
        {"mkv-h264-only.mkv", false},
        {"mkv-statistics.mkv", true},
        {"mkv-stale-statistics.mkv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ToolFixture(c.name);
        const MediaRecords r = ReadThroughDispatch(path);
        ASSERT_FALSE(MediaInfoTrack(path, "Video").isEmpty());
        EXPECT_EQ(r.media.m_nVideoRate, c.videoKnown ? MediaInfoKbps(path, "Video") : 0);
        EXPECT_EQ(r.media.m_nAudioRate, MediaInfoKbps(path, "Audio"));
    }
}

TEST(MatroskaTools, AudioDefaultsFramesAndMp3RatesMatchMediaInfo) {
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"};
    const auto tone = [](int rate) {
        return QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=sample_rate=%1").arg(rate), "-t", "4"};
    };
    const QStringList mp3 = {"-c:a", "libmp3lame"};
    // ffmpeg states channels and rate; mkvmerge leaves out those equal to their defaults (1, 8000 Hz) and
    // writes the tracks' statistics, the video's frame count among them.
    MakeToolFixture("mkv-mono-8k-mp3.mkv", [&](const QString& path) {
        RunFfmpeg(picture + tone(8000) + mp3 + QStringList{"-c:v", "libx264", "-ac", "1", "-b:a", "32k"},
                  path);
    });
    MakeToolFixture("mkv-mono-8k-mp3-remux.mkv", [](const QString& path) {
        RunTool("mkvmerge", {"-q", "-o", path, ToolFixture("mkv-mono-8k-mp3.mkv")});
    });
    // MP3 alone, no tags: the frame headers state the rate.
    MakeToolFixture("mka-mp3-128k.mka", [&](const QString& path) {
        RunFfmpeg(tone(44100) + mp3 + QStringList{"-b:a", "128k"}, path);
    });
    MakeToolFixture("mka-mp3-128k-remux.mka", [](const QString& path) {
        RunTool("mkvmerge", {"-q", "-o", path, ToolFixture("mka-mp3-128k.mka")});
    });
    const auto pcmRemux = [](int rate, int seconds, const char* channels) {
        return [=](const QString& path) {
            const QString source = path + QStringLiteral(".wav");
            RunFfmpeg({"-f", "lavfi", "-i",
                       QStringLiteral("sine=sample_rate=%1:duration=%2").arg(rate).arg(seconds), "-ac",
                       channels, "-c:a", "pcm_s16le"},
                      source);
            RunTool("mkvmerge", {"-q", "-o", path, source});
            QFile::remove(source);
        };
    };
    MakeToolFixture("mka-mono-8k-pcm-remux.mka", pcmRemux(8000, 4, "1"));
    // PCM's rate is its samples', 1024 kbit/s, where the statistics of 1 s count 1025.
    MakeToolFixture("mka-pcm-32k-1s-remux.mka", pcmRemux(32000, 1, "2"));
    MakeToolFixture("mka-mp3-vbr-remux.mka", [&](const QString& path) {
        const QString source = path + QStringLiteral(".mka");
        // A tone and noise, 4 s each: the encoder's rate follows the noise.
        RunFfmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=4", "-f", "lavfi", "-i",
                   "anoisesrc=a=0.1:r=44100:d=4", "-filter_complex", "amix", "-c:a", "libmp3lame", "-q:a",
                   "2"},
                  source);
        RunTool("mkvmerge", {"-q", "-o", path, source});
        QFile::remove(source);
    });
    // Six channels: the Vorbis setup header makes the codec data longer than 4 KiB.
    MakeToolFixture("mka-vorbis-6ch.mka", [&](const QString& path) {
        RunFfmpeg(tone(44100) + QStringList{"-ac", "6", "-c:a", "libvorbis"}, path);
    });
    const struct {
        const char* name;
        bool frames; // the muxer counted the video's frames; ffmpeg's files state no count
    } cases[] = {
        {"mkv-mono-8k-mp3.mkv", false},
        {"mkv-mono-8k-mp3-remux.mkv", true},
        {"mka-mp3-128k.mka", true},
        // A constant rate in every frame header is the stream's, not the statistics' (128.5 kbit/s).
        {"mka-mp3-128k-remux.mka", true},
        // Frames of many rates: the statistics' rate.
        {"mka-mp3-vbr-remux.mka", true},
        // PCM at 8 kHz: a timestamp scale of 124999 ns gives a length just short of 4 s.
        {"mka-mono-8k-pcm-remux.mka", true},
        {"mka-pcm-32k-1s-remux.mka", true},
        {"mka-vorbis-6ch.mka", true},
    };
    for (const auto& [name, frames] : cases) {
        SCOPED_TRACE(name);
        const QString path = ToolFixture(name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(audio.isEmpty());
        EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        EXPECT_EQ(r.media.m_nFrequency, static_cast<int32_t>(MediaInfoNumber(audio, "SamplingRate")) / 10);
        EXPECT_EQ(r.media.m_nAudioRate, MediaInfoKbps(path, "Audio"));
        const QJsonObject video = MediaInfoTrack(path, "Video");
        if (frames) {
            EXPECT_EQ(r.media.m_nFrames, video.isEmpty() ? 0 : MediaInfoNumber(video, "FrameCount"));
        }
        EXPECT_EQ(r.media.m_nLength,
                  std::lround(MediaInfoNumber(MediaInfoTrack(path, "General"), "Duration") * 1000));
    }
}

} // namespace
