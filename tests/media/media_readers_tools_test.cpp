// The media readers on files made by ffmpeg, sox and metaflac, compared with what mediainfo, ffprobe and
// metaflac say of the same files.
#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/MediaDispatch.h"
#include "media/MediaInfoProcess.h"
#include "model/Utilities.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Both lavfi sources run without end, so every fixture that uses kVideo or kAudio adds its own -t
// to bound the output, for example "-t 10" for xvid.avi.
const QStringList kVideo = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"};
const QStringList kAudio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};

// One ffmpeg-made fixture. The output path is appended after the common arguments and these, so
// the list must end where a file name may follow.
struct Fixture {
    const char* name;
    QStringList ffmpeg; // arguments after the common ones; empty when made otherwise
};

// Makes the media fixtures once and gives the tests lookups into mediainfo's and ffprobe's JSON
// for the same files. The readers' values are compared with those lookups.
class MediaReadersTools : public ::testing::Test {
protected:
    // The fixtures are made once per build tree and shared by the test processes: each is written under
    // a private name and renamed into place.
    static void SetUpTestSuite() {
        // AM_BIN_DIR is fixed at build time, so each build tree has one fixture folder that
        // outlives single runs. mkpath does nothing when the folder is already there.
        s_folder = QStringLiteral(AM_BIN_DIR "/../media-fixtures");
        QDir().mkpath(s_folder);
        // Prepended to every ffmpeg fixture. -y keeps ffmpeg from stopping to ask before it writes
        // over a file, and the log level keeps only errors on stderr.
        const QStringList common = {"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"};
        // Used only by twovideo.avi, whose second input is a different pattern so the two video
        // streams are distinct.
        const QString v = QStringLiteral("testsrc=size=320x240:rate=25");
        // Each entry supplies what one test needs. info.wav carries the INFO tags
        // TagsMatchMediaInfo compares, and ext.wav has 6 channels at 24 bits. twovideo.avi maps
        // two video streams and no audio, and t.wma and t.mp4 carry the tag sets. ntsc.mov has a
        // fractional frame rate, and the FLV files use three codec pairs.
        const Fixture fixtures[] = {
            {"info.wav", QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10",
                                     "-ac", "2", "-c:a", "pcm_s16le", "-metadata", "title=My Title",
                                     "-metadata", "artist=Art", "-metadata", "comment=Cmt", "-metadata",
                                     "date=2015-01-05", "-metadata", "copyright=(c) X"}},
            {"ext.wav", QStringList{"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "2", "-ac", "6",
                                    "-c:a", "pcm_s24le"}},
            {"xvid.avi", kVideo + kAudio +
                             QStringList{"-t", "10", "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5", "-c:a",
                                         "libmp3lame", "-b:a", "128k"}},
            {"raw.avi", QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v",
                                    "rawvideo", "-pix_fmt", "bgr24"}},
            {"twovideo.avi",
             QStringList{"-f", "lavfi", "-i", v, "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                         "10", "-map", "0:v", "-map", "1:v", "-c:v", "mpeg4"}},
            {"t.wma",
             kAudio + QStringList{"-t",         "10",           "-c:a",         "wmav2",     "-b:a",
                                  "128k",       "-metadata",    "title=WTitle", "-metadata", "artist=WArtist",
                                  "-metadata",  "album=WAlbum", "-metadata",    "track=07",  "-metadata",
                                  "genre=Jazz", "-metadata",    "copyright=C",  "-metadata", "comment=D"}},
            {"t.wmv",
             kVideo + kAudio +
                 QStringList{"-t", "6", "-c:v", "wmv2", "-b:v", "1000k", "-c:a", "wmav2", "-b:a", "64k"}},
            {"sorenson.flv", QStringList{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25"} + kAudio +
                                 QStringList{"-t", "4", "-c:v", "flv1", "-b:v", "300k", "-c:a", "libmp3lame",
                                             "-b:a", "128k"}},
            {"avc.flv", kVideo + kAudio +
                            QStringList{"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"audio.flv", kAudio + QStringList{"-t", "4", "-c:a", "libmp3lame", "-b:a", "128k"}},
            {"t.mp4",
             kVideo + kAudio + QStringList{"-t",        "4",          "-c:v",      "libx264",    "-pix_fmt",
                                           "yuv420p",   "-c:a",       "aac",       "-ac",        "2",
                                           "-b:a",      "128k",       "-metadata", "title=T1",   "-metadata",
                                           "artist=Ar", "-metadata",  "album=Al",  "-metadata",  "track=5",
                                           "-metadata", "genre=Rock", "-metadata", "comment=Cm", "-metadata",
                                           "date=2015"}},
            {"ac3.mp4",
             kVideo + QStringList{"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "4", "-c:v", "libx264",
                                  "-pix_fmt", "yuv420p", "-c:a", "ac3", "-ac", "6", "-b:a", "384k"}},
            {"eac3.mp4", QStringList{"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "4", "-c:a", "eac3",
                                     "-ac", "2", "-b:a", "192k"}},
            {"ntsc.mov", QStringList{"-f", "lavfi", "-i", "testsrc=size=640x480:rate=30000/1001", "-t", "3",
                                     "-c:v", "mpeg4", "-f", "mov"}},
            {"song.m4a", kAudio + QStringList{"-t", "4", "-c:a", "aac", "-ac", "2", "-b:a", "128k",
                                              "-metadata", "title=Song"}},
        };
        // Each fixture is written only when its final name is missing. A present file is reused
        // even if its arguments here have since changed, so changing a fixture means deleting its
        // old file first.
        for (const Fixture& f : fixtures)
            MakeOnce(f.name,
                     [&](const QString& path) { RunTool("ffmpeg", common + f.ffmpeg + QStringList{path}); });
        // This must follow the loop because it copies sorenson.flv. -c copy keeps the streams
        // unchanged, and no_metadata drops the metadata tag, so a reader has to work from the
        // audio and video tags alone.
        MakeOnce("nometa.flv", [&](const QString& path) {
            RunTool("ffmpeg", common + QStringList{"-i", File("sorenson.flv"), "-c", "copy", "-flvflags",
                                                   "no_metadata", path});
        });
        // pcm.wav comes from sox rather than ffmpeg, which gives the WAVE reader a header from a
        // second writer.
        MakeOnce("pcm.wav", [](const QString& path) {
            RunTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "10", "sine", "440"});
        });
        // metaflac edits the temporary file in place before MakeOnce renames it, so the final name
        // never holds an untagged file. The tags cover the cases FlacMatchesMetaflac checks: two
        // titles whose names differ only in letter case, an empty ARTIST and COMMENT, and a track
        // number with a leading zero.
        MakeOnce("tags.flac", [](const QString& path) {
            RunTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "10", "sine", "440"});
            RunTool("metaflac", {"--remove-all-tags", "--set-tag=title=first", "--set-tag=TiTlE=second",
                                 "--set-tag=ARTIST=", "--set-tag=DATE=2011-03", "--set-tag=TRACKNUMBER=03",
                                 "--set-tag=GENRE=Folk", "--set-tag=COMMENT=", path});
        });
    }

    // The maker writes to a temporary path. Only a finished file is renamed to the final name, so
    // another test process sees either no file or a whole one.
    template <typename Make> static void MakeOnce(const char* name, Make make) {
        const QString path = File(name);
        if (QFileInfo::exists(path))
            return;
        // The process id keeps concurrent test processes from sharing a temporary, for example
        // "tmp-4242-info.wav" beside "info.wav".
        const QString temporary = s_folder +
                                  QStringLiteral("/tmp-%1-").arg(QCoreApplication::applicationPid()) +
                                  QString::fromLatin1(name);
        make(temporary);
        QFile::rename(temporary, path);
    }

    // Valid only after SetUpTestSuite has set s_folder. Names are joined as Latin-1.
    static QString File(const char* name) { return s_folder + u'/' + QString::fromLatin1(name); }

    // The track of a type in mediainfo's JSON.
    static QJsonObject MediaInfo(const char* name, const char* type) {
        // RunTool's output is parsed directly. Output that is not JSON gives a null document, and
        // the loop below then finds no tracks.
        const QJsonDocument doc =
            QJsonDocument::fromJson(RunTool("mediainfo", {"--Output=JSON", File(name)}));
        // mediainfo lists its tracks under media.track, each marked by "@type" such as "General",
        // "Video" or "Audio". The first match wins.
        for (const QJsonValue track : doc.object()["media"].toObject()["track"].toArray()) {
            if (track.toObject()["@type"].toString() == QLatin1String(type))
                return track.toObject();
        }
        // An empty object makes later lookups give empty strings and Number() give 0, so a missing
        // track shows up as a mismatch rather than a crash.
        return QJsonObject();
    }
    // The first stream of a type in ffprobe's JSON.
    static QJsonObject Probe(const char* name, const char* type) {
        // -show_format adds the container section, but only the "streams" array is searched.
        const QJsonDocument doc = QJsonDocument::fromJson(
            RunTool("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", File(name)}));
        for (const QJsonValue stream : doc.object()["streams"].toArray()) {
            if (stream.toObject()["codec_type"].toString() == QLatin1String(type))
                return stream.toObject();
        }
        return QJsonObject();
    }
    // mediainfo's JSON gives numbers as strings, so the value goes through toString() first. A
    // missing or non-numeric value gives 0.
    static double Number(const QJsonObject& o, const char* key) { return o[key].toString().toDouble(); }
    // ffprobe prints codec_tag as hex text, which is parsed as base 16. A missing or unreadable
    // tag gives 0, which callers treat as having no tag.
    static uint32_t CodecTag(const QJsonObject& stream) {
        return static_cast<uint32_t>(stream["codec_tag"].toString().toUInt(nullptr, 16));
    }

    // Shared by all tests of the suite and set once in SetUpTestSuite.
    static QString s_folder;
};
QString MediaReadersTools::s_folder;

// How the reader's values relate to the tools' for one file.
struct Expectation {
    const char* name;
    bool video;
    bool audio;
    // Chooses the checks that depend on the container. kAsf skips frame rate and count, kMp4 names
    // audio by four-character code, and the others name audio by two-byte tag.
    enum { kRiff, kAsf, kMp4, kFlv } family;
    double lengthFactor;       // the reader's length over mediainfo's (AVI video streams add up)
    double audioRateDivisor;   // bit/s per reader unit
    double videoRateTolerance; // relative; 0 when the file gives no comparable figure
};

TEST_F(MediaReadersTools, StreamValuesMatchMediaInfoAndFfprobe) {
    // lengthFactor is 2 only for twovideo.avi: its two 10 s video streams add up to 20000 ms in
    // the reader against mediainfo's 10 s. audioRateDivisor 1000 turns mediainfo's bit/s into
    // kbit/s.
    const Expectation cases[] = {
        {"pcm.wav", false, true, Expectation::kRiff, 1, 1000, 0},
        {"info.wav", false, true, Expectation::kRiff, 1, 1000, 0},
        {"ext.wav", false, true, Expectation::kRiff, 1, 1000, 0},
        {"xvid.avi", true, true, Expectation::kRiff, 1, 1000, 0.01},
        {"raw.avi", true, false, Expectation::kRiff, 1, 1000, 0.01},
        {"twovideo.avi", true, false, Expectation::kRiff, 2, 1000, 0.01},
        {"t.wma", false, true, Expectation::kAsf, 1, 1000, 0},
        {"t.wmv", true, true, Expectation::kAsf, 1, 1000, 0},
        {"t.mp4", true, true, Expectation::kMp4, 1, 1000, 0.10},
        {"ac3.mp4", true, true, Expectation::kMp4, 1, 1000, 0.10},
        {"eac3.mp4", false, true, Expectation::kMp4, 1, 1000, 0},
        {"ntsc.mov", true, false, Expectation::kMp4, 1, 1000, 0.10},
        {"song.m4a", false, true, Expectation::kMp4, 1, 1000, 0},
    };
    for (const Expectation& c : cases) {
        // Tags every failure with the file name, because one test covers all cases.
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadThroughDispatch(File(c.name));
        const QJsonObject general = MediaInfo(c.name, "General");
        // mediainfo's General duration is in seconds, and the reader's length is in milliseconds:
        // "10.000" gives 10000, or 20000 for twovideo.avi.
        const double length = Number(general, "Duration") * 1000 * c.lengthFactor;
        // The tolerance is at least 45 ms, or 1 % of the length: 45 for a 4000 ms file, 200 for
        // the 20000 ms AVI.
        EXPECT_NEAR(static_cast<double>(r.media.m_nLength), length, std::max(45.0, length * 0.01));
        if (c.video) {
            const QJsonObject video = MediaInfo(c.name, "Video");
            const QJsonObject probe = Probe(c.name, "video");
            EXPECT_EQ(r.media.m_nWidth, video["Width"].toString().toInt());
            // raw.avi is a top-down bitmap, whose header gives the height negative.
            EXPECT_EQ(r.media.m_nHeight, video["Height"].toString().toInt());
            // ffmpeg's ASF muxer writes no extended stream properties: no frame rate there.
            if (c.family != Expectation::kAsf) {
                // The reader keeps frames per second times 100. A rate of 25 gives 2500 and 29.970
                // gives 2997, with a tolerance of one hundredth.
                EXPECT_NEAR(r.media.m_nFPS, std::round(Number(video, "FrameRate") * 100), 1);
                // Frame counts are scaled like the length, because the AVI reader adds up the
                // frames of its video streams too.
                EXPECT_NEAR(r.media.m_nFrames, Number(video, "FrameCount") * c.lengthFactor, 1);
            }
            // Where ffprobe reports no tag, there is no code to look up in the codec table, so the
            // name isn't compared.
            if (CodecTag(probe) != 0) {
                EXPECT_EQ(r.media.m_strVideoFormat, GetFourCCName(CodecTag(probe)));
            }
            if (c.videoRateTolerance > 0) {
                // mediainfo's bit/s are divided by 1000 to give kbit/s. The tolerance is relative,
                // for example 10 % for the MP4 family.
                const double rate = Number(video, "BitRate") / 1000;
                EXPECT_NEAR(r.media.m_nVideoRate, rate, rate * c.videoRateTolerance);
            }
        }
        if (c.audio) {
            const QJsonObject audio = MediaInfo(c.name, "Audio");
            const QJsonObject probe = Probe(c.name, "audio");
            // The reader counts frequency in units of 10 Hz, so 4410 times 10 must equal
            // mediainfo's "44100".
            EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
            EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
            // mediainfo gives no BitDepth for lossy streams, so the bits per channel are checked
            // only where it does.
            if (audio.contains("BitDepth")) {
                EXPECT_EQ(r.media.m_nBPC, audio["BitDepth"].toString().toInt());
            }
            // An esds gives the encoder's average, mediainfo the stream's: a few percent apart.
            const double rate = Number(audio, "BitRate") / c.audioRateDivisor;
            // The tolerance is 2 % with a floor of 1 unit: a 128 kbit/s stream may be off by 2.56.
            EXPECT_NEAR(r.media.m_nAudioRate, rate, std::max(1.0, rate * 0.02));
            // MP4 audio tags are four-character codes and are named from the FourCC table. The
            // other families use two-byte tags named from the TwoCC table, except the one tag
            // value 0xFFFE, which is only checked for a non-empty name below.
            if (c.family == Expectation::kMp4) {
                EXPECT_EQ(r.media.m_strAudioFormat, GetFourCCName(CodecTag(probe)));
            } else if (CodecTag(probe) != 0xFFFE) {
                EXPECT_EQ(r.media.m_strAudioFormat, GetTwoCCName(static_cast<uint16_t>(CodecTag(probe))));
            }
            EXPECT_FALSE(r.media.m_strAudioFormat.isEmpty());
        }
    }
}

// The exact names the readers give, from the shipped code tables and from the FLV and FLAC
// readers' own names. An empty string expects no stream of that kind.
TEST_F(MediaReadersTools, CodecNamesOfTheFixtures) {
    const struct {
        const char* name;
        const char* video;
        const char* audio;
    } cases[] = {
        {"xvid.avi", "MPEG-4 Visual (XVID)", "MPEG Audio Layer 3"},
        {"raw.avi", "Uncompressed", ""},
        {"ext.wav", "", "PCM"},
        {"t.wmv", "Windows Media Video 8 (WMV2)", "WMA version 2"},
        {"t.mp4", "H.264/AVC (AVC1)", "AAC (MP4A)"},
        {"ac3.mp4", "H.264/AVC (AVC1)", "AC-3"},
        {"eac3.mp4", "", "Enhanced AC-3 (EC-3)"},
        {"ntsc.mov", "MPEG-4 Visual (MP4V)", ""},
        {"sorenson.flv", "Sorenson H.263", "MPEG-1 Layer 3"},
        {"avc.flv", "AVC", "AAC"},
        {"tags.flac", "", "FLAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadThroughDispatch(File(c.name));
        EXPECT_EQ(r.media.m_strVideoFormat, QString::fromLatin1(c.video));
        EXPECT_EQ(r.media.m_strAudioFormat, QString::fromLatin1(c.audio));
    }
}

TEST_F(MediaReadersTools, TagsMatchMediaInfo) {
    // mediainfo names a WAVE file's artist (IART) its director.
    const struct {
        const char* name;
        const char* artistKey;
    } cases[] = {{"info.wav", "Director"}, {"t.wma", "Performer"}, {"t.mp4", "Performer"}};
    // artistKey selects mediainfo's field for the artist, which differs by container.
    for (const auto& [name, artistKey] : cases) {
        SCOPED_TRACE(name);
        const MediaRecords r = ReadThroughDispatch(File(name));
        const QJsonObject general = MediaInfo(name, "General");
        // Guards the comparisons below against passing on two empty strings.
        EXPECT_FALSE(r.document.m_strTitle.isEmpty());
        EXPECT_EQ(r.document.m_strTitle, general["Title"].toString());
        EXPECT_EQ(r.tags.m_strArtist, general[artistKey].toString());
        EXPECT_EQ(r.document.m_strComments, general["Comment"].toString());
        // Album and genre exist only in some fixtures. mediainfo then has no key, the lookup gives
        // an empty string, and the reader must leave its field empty too.
        EXPECT_EQ(r.tags.m_strAlbum, general["Album"].toString());
        EXPECT_EQ(r.tags.m_strGenre, general["Genre"].toString());
    }
    // What mediainfo shows differently: a track keeps its leading zero, the WAVE date is a date.
    EXPECT_EQ(ReadThroughDispatch(File("t.wma")).tags.m_strTrack, QStringLiteral("07"));
    EXPECT_EQ(ReadThroughDispatch(File("t.wma")).version.m_strCopyright, QStringLiteral("C"));
    EXPECT_EQ(ReadThroughDispatch(File("t.mp4")).tags.m_strTrack, QStringLiteral("5"));
    EXPECT_EQ(ReadThroughDispatch(File("t.mp4")).tags.m_strYear, QStringLiteral("2015"));
    const MediaRecords wav = ReadThroughDispatch(File("info.wav"));
    EXPECT_EQ(wav.version.m_strCopyright, QStringLiteral("(c) X"));
    // The INFO date "2015-01-05" must become the same time value ParseIsoDateTime gives for that
    // text.
    EXPECT_EQ(wav.document.m_ftCreated, ParseIsoDateTime(QStringLiteral("2015-01-05")));
    // Non-zero, so the equality above can't pass on two failed parses.
    EXPECT_NE(wav.document.m_ftCreated, 0);
}

TEST_F(MediaReadersTools, FlacMatchesMetaflac) {
    // Read through the same dispatch as the other tests, with MediaInfo off.
    const MediaRecords r = ReadThroughDispatch(File("tags.flac"));
    // STREAMINFO as metaflac shows it.
    const QStringList info =
        QString::fromUtf8(RunTool("metaflac", {"--show-sample-rate", "--show-channels", "--show-bps",
                                               "--show-total-samples", File("tags.flac")}))
            .split(u'\n', Qt::SkipEmptyParts);
    // metaflac prints one value per line in the order of the --show switches: rate, channels,
    // bits, total samples.
    ASSERT_EQ(info.size(), 4);
    const uint64_t rate = info[0].toULongLong();
    // Converts to 10 Hz units: 44100 becomes 4410.
    EXPECT_EQ(r.media.m_nFrequency, static_cast<int32_t>(rate / 10));
    EXPECT_EQ(r.media.m_nChannels, info[1].toInt());
    EXPECT_EQ(r.media.m_nBPC, info[2].toInt());
    // The product is taken in 64 bits before the integer division: 441000 samples × 1000 / 44100
    // gives 10000 ms. Any remainder is dropped, as the reader must drop it.
    const int64_t length = static_cast<int64_t>(info[3].toULongLong() * 1000 / rate);
    EXPECT_EQ(r.media.m_nLength, length);
    // The audio frames over the length, as mediainfo counts and rounds them.
    EXPECT_EQ(r.media.m_nAudioRate, KbitPerSecond(Number(MediaInfo("tags.flac", "Audio"), "BitRate")));

    // The comments as metaflac lists them, whatever the letter case of their names: those of one name
    // joined by " / ", of dates the last.
    QHash<QString, QString> last;
    // metaflac's listing has lines such as "    comment[0]: title=first". Any other line of the
    // block is skipped.
    for (const QString& line :
         QString::fromUtf8(RunTool("metaflac", {"--list", "--block-type=VORBIS_COMMENT", File("tags.flac")}))
             .split(u'\n')) {
        // The offset of "]: " marks where the comment text starts, 3 characters after it.
        const qsizetype at = line.indexOf(QLatin1String("]: "));
        if (!line.trimmed().startsWith(QLatin1String("comment[")) || at < 0)
            continue;
        const QString entry = line.mid(at + 3);
        const qsizetype equals = entry.indexOf(u'=');
        // Names are compared in upper case, so "title" and "TiTlE" fall together under TITLE. A
        // comment with no '=' counts as a name with an empty value.
        const QString name = (equals < 0 ? entry : entry.left(equals)).toUpper();
        const QString value = equals < 0 ? QString() : entry.mid(equals + 1);
        // Repeated names join in order with " / ", except DATE, where the last one replaces the
        // rest: title=first then TiTlE=second gives "first / second".
        last[name] =
            last.contains(name) && name != u"DATE" ? last[name] + QStringLiteral(" / ") + value : value;
    }
    EXPECT_EQ(r.document.m_strTitle, last.value("TITLE"));
    // The literal pins the join rule on its own, apart from the parsing above.
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("first / second"));
    EXPECT_EQ(r.tags.m_strArtist, last.value("ARTIST"));
    // ARTIST was set empty, and an empty comment must leave the artist empty.
    EXPECT_TRUE(r.tags.m_strArtist.isEmpty());
    EXPECT_EQ(r.tags.m_strYear, last.value("DATE"));
    // TRACKNUMBER keeps its leading zero as written.
    EXPECT_EQ(r.tags.m_strTrack, QStringLiteral("03"));
    EXPECT_EQ(r.tags.m_strGenre, last.value("GENRE"));
    // The empty COMMENT likewise gives no comments.
    EXPECT_EQ(r.document.m_strComments, QString());
}

TEST_F(MediaReadersTools, FlvMatchesMediaInfo) {
    // Without metadata the frame rate comes from the video timestamps (ffmpeg starts the video 25 ms late).
    const struct {
        const char* name;
        bool video;
        // MP3 frame headers state the rate, so 128 is exact. avc.flv carries AAC, so its audio
        // rate is left unchecked.
        int32_t audioRate; // MP3 frame headers give the rate; 0 where the file gives none to compare
    } cases[] = {{"sorenson.flv", true, 128},
                 {"nometa.flv", true, 128},
                 {"avc.flv", true, 0},
                 {"audio.flv", false, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = ReadThroughDispatch(File(c.name));
        const QJsonObject general = MediaInfo(c.name, "General");
        // Where the last audio or video frame ends; audio alone: the metadata's duration.
        EXPECT_EQ(r.media.m_nLength, std::lround(Number(general, "Duration") * 1000));
        if (c.video) {
            const QJsonObject video = MediaInfo(c.name, "Video");
            EXPECT_EQ(r.media.m_nWidth, video["Width"].toString().toInt());
            EXPECT_EQ(r.media.m_nHeight, video["Height"].toString().toInt());
            // Must equal mediainfo's rate times 100 after rounding, including for nometa.flv,
            // where the rate comes from timestamps.
            EXPECT_EQ(r.media.m_nFPS, std::lround(Number(video, "FrameRate") * 100));
            // The video tags, as ffprobe counts them (mediainfo's count is its video duration times the
            // frame rate, which counts the late start as frames).
            const QByteArray packets =
                RunTool("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts",
                                    "-of", "csv=p=0", File(c.name)});
            // With "csv=p=0", ffprobe prints one pts line per video packet, so the newline count
            // is the packet count.
            EXPECT_EQ(r.media.m_nFrames, packets.count('\n'));
        }
        const QJsonObject audio = MediaInfo(c.name, "Audio");
        EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
        EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
        if (c.audioRate != 0) {
            EXPECT_EQ(r.media.m_nAudioRate, c.audioRate);
            // MP3 rates are whole kbit/s, so 128 × 1000 must equal mediainfo's bit/s exactly.
            EXPECT_EQ(r.media.m_nAudioRate * 1000, audio["BitRate"].toString().toInt());
        }
    }
}

// "Use MediaInfo" sends every media class to MediaInfoLib and documents to no reader; with it off, the
// kinds without a reader of their own still go to MediaInfoLib.
TEST_F(MediaReadersTools, UseMediaInfoChoosesMediaInfoLib) {
    // With "Use MediaInfo" on, reads go to the helper process, which is this build's own program.
    CAmMediaInfoProcess::Shared().SetProgram(QStringLiteral(AM_BIN_DIR "/ambrelon"));
    // The second argument turns "Use MediaInfo" on for this read.
    const MediaRecords wma = ReadThroughDispatch(File("t.wma"), true);
    const QJsonObject audio = MediaInfo("t.wma", "Audio");
    EXPECT_EQ(wma.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
    // MediaInfoLib's format name, not the one of the codec table.
    EXPECT_NE(wma.media.m_strAudioFormat, ReadThroughDispatch(File("t.wma")).media.m_strAudioFormat);

    // Made on every run, written to a temporary name and renamed, like the MakeOnce fixtures. Ogg
    // has no reader of its own, so MediaInfo off still routes it to MediaInfoLib.
    RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=sample_rate=48000", "-t", "1", "-c:a", "libvorbis", s_folder + "/sine.tmp.ogg"});
    QFile::rename(s_folder + "/sine.tmp.ogg", File("sine.ogg"));
    // 48000 Hz in 10 Hz units.
    EXPECT_EQ(ReadThroughDispatch(File("sine.ogg")).media.m_nFrequency, 4800);

    // A document type, not media: with MediaInfo on, it goes to no reader at all.
    WriteAllBytes(s_folder + "/doc.pdf", "%PDF-1.4 not media");
    // Needed here because ReadMultimediaProperties is called directly, without
    // ReadThroughDispatch.
    LoadShippedCodecTables();
    MediaReadContext on(true);
    MediaRecords pdf;
    // The read reports success while leaving the media record exactly as default-constructed.
    EXPECT_TRUE(ReadMultimediaProperties(s_folder + "/doc.pdf", pdf.Pointers(), on.Context()));
    EXPECT_EQ(pdf.media, CMultimediaInfo());
    // Stops the shared helper, so no process started by this test outlives it.
    CAmMediaInfoProcess::Shared().Shutdown();
}

} // namespace
