// The MP4 reader on files made by ffmpeg, some with one box rewritten by hand, compared with what
// mediainfo and ffprobe read of the same files.
#include "tests/media/byte_builders.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const QStringList kCommon = {"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"};

uint32_t SizeAt(const QByteArray& file, qsizetype at) {
    return qFromBigEndian<uint32_t>(file.constData() + at);
}

QByteArray Box(const char* type, const QByteArray& body) {
    return Be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// The offsets of the boxes along a path of types, each the first of its type in its parent; empty when
// one is missing. A meta box's children follow its version and flags.
QList<qsizetype> BoxChain(const QByteArray& file, const QList<QByteArray>& path) {
    QList<qsizetype> chain;
    qsizetype at = 0;
    qsizetype end = file.size();
    for (const QByteArray& type : path) {
        while (at + 8 <= end && file.mid(at + 4, 4) != type && SizeAt(file, at) >= 8)
            at += SizeAt(file, at);
        if (at + 8 > end || file.mid(at + 4, 4) != type)
            return {};
        chain.append(at);
        end = at + SizeAt(file, at);
        at += type == "meta" ? 12 : 8;
    }
    return chain;
}

// The file with the box at a path replaced by what make makes of it, and the sizes of the boxes around
// it set to match. The movie box must follow the media data, so that no chunk offset moves.
QByteArray WithBoxReplaced(QByteArray file, const QList<QByteArray>& path,
                           const std::function<QByteArray(const QByteArray&)>& make) {
    const QList<qsizetype> chain = BoxChain(file, path);
    const QList<qsizetype> mdat = BoxChain(file, {"mdat"});
    EXPECT_EQ(chain.size(), path.size());
    EXPECT_TRUE(!mdat.isEmpty() && chain.value(0) > mdat.value(0));
    if (chain.size() != path.size())
        return file;
    const QByteArray old = file.mid(chain.last(), SizeAt(file, chain.last()));
    const QByteArray replacement = make(old);
    file.replace(chain.last(), old.size(), replacement);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        qToBigEndian(static_cast<uint32_t>(SizeAt(file, chain[i]) + replacement.size() - old.size()),
                     file.data() + chain[i]);
    return file;
}

// The file with a numeric genre item (an ID3v1 genre number plus one, implicit data type) at the end of
// its item list.
QByteArray WithGenreNumber(const QByteArray& file, uint16_t number) {
    return WithBoxReplaced(file, {"moov", "udta", "meta", "ilst"}, [number](const QByteArray& ilst) {
        QByteArray grown = ilst + Box("gnre", Box("data", Be32(0) + Be32(0) + Be16(number)));
        qToBigEndian(static_cast<uint32_t>(grown.size()), grown.data());
        return grown;
    });
}

// The file with its movie header (version 0) saying another length.
QByteArray WithMovieLength(const QByteArray& file, uint32_t ms) {
    return WithBoxReplaced(file, {"moov", "mvhd"}, [ms](QByteArray mvhd) {
        EXPECT_EQ(mvhd[8], 0);
        const uint32_t timeScale = qFromBigEndian<uint32_t>(mvhd.constData() + 20);
        qToBigEndian(static_cast<uint32_t>(static_cast<uint64_t>(ms) * timeScale / 1000), mvhd.data() + 24);
        return mvhd;
    });
}

// The file with the one-entry time-to-sample table of its first track split: its first frame held
// twice as long, its last cut to half.
QByteArray WithFirstAndLastFrameChanged(const QByteArray& file) {
    return WithBoxReplaced(
        file, {"moov", "trak", "mdia", "minf", "stbl", "stts"}, [](const QByteArray& stts) {
            EXPECT_EQ(qFromBigEndian<uint32_t>(stts.constData() + 12), 1u);
            const uint32_t samples = qFromBigEndian<uint32_t>(stts.constData() + 16);
            const uint32_t delta = qFromBigEndian<uint32_t>(stts.constData() + 20);
            return Box("stts", Be32(0) + Be32(3) + Be32(1) + Be32(delta * 2) + Be32(samples - 2) +
                                   Be32(delta) + Be32(1) + Be32(delta / 2));
        });
}

// The file with the five bytes of AudioSpecificConfig that ffmpeg's AAC writer leaves replaced by bits
// (a string of 0 and 1, padded with 0 to 40).
QByteArray WithAudioSpecificConfig(QByteArray file, QString bits) {
    const qsizetype at = file.indexOf(QByteArray("\x05\x80\x80\x80\x05", 5));
    EXPECT_GE(at, 0);
    bits.remove(u' ');
    bits = bits.leftJustified(40, u'0');
    for (int i = 0; i < 5 && at >= 0; ++i)
        file[at + 5 + i] = static_cast<char>(bits.mid(i * 8, 8).toUInt(nullptr, 2));
    return file;
}

struct Fixture {
    const char* name;
    QStringList ffmpeg;                         // arguments after the common ones
    std::function<QByteArray(QByteArray)> edit; // the bytes changed by hand afterwards, or none
};

const QStringList kAac22Mono = {"-f",  "lavfi", "-i", "sine=sample_rate=22050", "-t", "4", "-c:a",
                                "aac", "-ac",   "1"};

const Fixture kFixtures[] = {
    {"mp4t-aac32-mono.mp4",
     {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "4", "-c:a", "aac", "-ar", "32000",
      "-ac", "1"},
     nullptr},
    // Explicit SBR (object type 5): 22.05 kHz core, 44.1 kHz out, mono.
    {"mp4t-aac-sbr.m4a", kAac22Mono,
     [](QByteArray f) { return WithAudioSpecificConfig(f, "00101 0111 0001 0100 00010 000"); }},
    // Explicit parametric stereo (object type 29).
    {"mp4t-aac-ps.m4a", kAac22Mono,
     [](QByteArray f) { return WithAudioSpecificConfig(f, "11101 0111 0001 0100 00010 000"); }},
    // AAC LC followed by the backward-compatible SBR extension at 44.1 kHz.
    {"mp4t-aac-sbr-extension.m4a", kAac22Mono,
     [](QByteArray f) { return WithAudioSpecificConfig(f, "00010 0111 0001 000 01010110111 00101 1 0100"); }},
    // The sampling frequency written out (index 15): 24000 Hz.
    {"mp4t-aac-escape.m4a", kAac22Mono,
     [](QByteArray f) { return WithAudioSpecificConfig(f, "00010 1111 000000000101110111000000 0001 000"); }},
    {"mp4t-flac96.mp4",
     {"-f", "lavfi", "-i", "sine=sample_rate=96000", "-t", "2", "-ac", "2", "-sample_fmt", "s32", "-c:a",
      "flac", "-strict", "-2"},
     nullptr},
    {"mp4t-alac96.m4a",
     {"-f", "lavfi", "-i", "sine=sample_rate=96000", "-t", "2", "-ac", "1", "-c:a", "alac"},
     nullptr},
    // QuickTime sound descriptions of version 1 (with the esds in a wave box) and version 2.
    {"mp4t-aac32.mov",
     {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3", "-c:a", "aac", "-ar", "32000", "-ac", "1",
      "-f", "mov"},
     nullptr},
    {"mp4t-pcm96.mov",
     {"-f", "lavfi", "-i", "sine=sample_rate=96000", "-t", "3", "-ac", "2", "-c:a", "pcm_s24le", "-f", "mov"},
     nullptr},
    // Audio shorter than the video.
    {"mp4t-ac3-short.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
      "sine=sample_rate=48000:duration=3", "-c:v", "mpeg4", "-c:a", "ac3", "-b:a", "128k"},
     nullptr},
    {"mp4t-eac3-short.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
      "sine=sample_rate=48000:duration=3", "-c:v", "mpeg4", "-c:a", "eac3", "-b:a", "192k"},
     nullptr},
    // Video shorter than the audio.
    {"mp4t-short-video.3g2",
     {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001:duration=15", "-f", "lavfi", "-i",
      "sine=sample_rate=8000:duration=16.347", "-c:v", "mpeg4", "-c:a", "aac", "-ac", "1", "-f", "3g2"},
     nullptr},
    // Frames at a varying rate.
    {"mp4t-vfr.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30", "-t", "4", "-vf",
      "setpts='if(lt(N,60),N/30,2+(N-60)/15)/TB'", "-fps_mode", "vfr", "-c:v", "mpeg4",
      "-video_track_timescale", "90000"},
     nullptr},
    {"mp4t-first-last-frame.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "10", "-c:v", "mpeg4"},
     WithFirstAndLastFrameChanged},
    // A movie header shorter than its streams.
    {"mp4t-movie-header.3g2",
     {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001", "-f", "lavfi", "-i",
      "sine=sample_rate=8000", "-t", "16.347", "-c:v", "mpeg4", "-c:a", "aac", "-ac", "1", "-f", "3g2"},
     [](QByteArray f) { return WithMovieLength(f, 15000); }},
    // MPEG audio in an mp4a entry: layer 3 and layer 2, MPEG-1 (object type 0x6B) and MPEG-2 (0x69).
    {"mp4t-mp3.mp4",
     {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3", "-c:a", "libmp3lame"},
     nullptr},
    {"mp4t-mp3-22k.mp4",
     {"-f", "lavfi", "-i", "sine=sample_rate=22050", "-t", "3", "-c:a", "libmp3lame"},
     nullptr},
    // 64 kbit/s at 48 kHz, whose sample sizes (with the encoder's delay and padding) make 64.5.
    {"mp4t-mp3-48k.mp4",
     {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "2", "-c:a", "libmp3lame"},
     nullptr},
    // A variable bit rate: the first frames state different rates.
    {"mp4t-mp3-vbr.mp4",
     {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=5", "-f", "lavfi", "-i", "anoisesrc=d=5",
      "-filter_complex", "[0][1]amix", "-c:a", "libmp3lame", "-q:a", "2"},
     nullptr},
    // Frames a chunk or two at a time between the video's chunks.
    {"mp4t-mp3-22k-video.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=22050",
      "-t", "1", "-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "1"},
     nullptr},
    // Edits that cut the encoder's priming and padding: Opus in MP4, AC-3 in a QuickTime wave box.
    {"mp4t-opus.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000",
      "-t", "2", "-c:v", "mpeg4", "-c:a", "libopus"},
     nullptr},
    {"mp4t-ac3-32k.mov",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=32000",
      "-t", "2", "-c:v", "mpeg4", "-c:a", "ac3", "-ac", "2"},
     nullptr},
    {"mp4t-mp2.mp4", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "3", "-c:a", "mp2"}, nullptr},
    {"mp4t-mp2-24k.mp4", {"-f", "lavfi", "-i", "sine=sample_rate=24000", "-t", "3", "-c:a", "mp2"}, nullptr},
    // A version 1 sound description of 24-bit big-endian PCM (in24), whose sample size field says 16.
    {"mp4t-in24.mov",
     {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "3", "-ac", "2", "-c:a", "pcm_s24be", "-f", "mov"},
     nullptr},
    {"mp4t-gnre.m4a",
     {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "2", "-c:a", "aac", "-metadata", "title=Numbered"},
     [](QByteArray f) { return WithGenreNumber(f, 18); }},
};

QString MakeFixture(const char* name) {
    for (const Fixture& f : kFixtures) {
        if (QLatin1String(f.name) != QLatin1String(name))
            continue;
        return ToolFixture(QString::fromLatin1(name), [&](const QString& path) {
            // ffmpeg picks the container by the name's extension, which the private name keeps.
            RunTool("ffmpeg", kCommon + f.ffmpeg + QStringList{path});
            if (f.edit)
                WriteAllBytes(path, f.edit(ReadAllBytes(path)));
        });
    }
    ADD_FAILURE() << "no fixture " << name;
    return QString();
}

enum Cell {
    kLength = 1,
    kFps = 2,
    kFrequency = 4,
    kChannels = 8,
    kBits = 16,
    kAudioRate = 32,
    kGenre = 64,
    kMpegAudio = 128
};

QJsonObject FirstStream(const QJsonObject& probe, const char* type) {
    for (const QJsonValue stream : probe["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == QLatin1String(type))
            return stream.toObject();
    }
    return QJsonObject();
}

// The longest stream in ffprobe's reading, in ms.
int64_t LongestStreamMs(const QJsonObject& probe) {
    double longest = 0;
    for (const QJsonValue stream : probe["streams"].toArray())
        longest = std::max(longest, stream.toObject()["duration"].toString().toDouble());
    return std::llround(longest * 1000);
}

// A frame rate as the listing shows it: rounded to thousandths, then hundredths kept.
int32_t ListedFps(double fps) {
    return static_cast<int32_t>(std::llround(fps * 1000) / 10);
}

double Ratio(const QString& text) {
    const QStringList parts = text.split(u'/');
    return parts.size() == 2 && parts[1].toDouble() != 0 ? parts[0].toDouble() / parts[1].toDouble() : 0;
}

TEST(Mp4Tools, ValuesMatchMediaInfoAndFfprobe) {
    // ffprobe's AAC decoder counts a mono SBR stream as stereo, and refuses a written-out sampling
    // frequency: those rows are compared with mediainfo alone, which reads the stream's description.
    const struct {
        const char* name;
        int cells;
        bool probe;
    } rows[] = {
        {"mp4t-aac32-mono.mp4", kFrequency | kChannels | kAudioRate | kLength, true},
        {"mp4t-aac-sbr.m4a", kFrequency | kChannels, false},
        {"mp4t-aac-ps.m4a", kFrequency | kChannels, false},
        {"mp4t-aac-sbr-extension.m4a", kFrequency | kChannels, false},
        {"mp4t-aac-escape.m4a", kFrequency | kChannels, false},
        {"mp4t-flac96.mp4", kFrequency | kChannels | kBits | kLength, true},
        {"mp4t-alac96.m4a", kFrequency | kChannels | kBits | kLength, true},
        {"mp4t-aac32.mov", kFrequency | kChannels | kAudioRate | kLength, true},
        {"mp4t-pcm96.mov", kFrequency | kChannels | kBits | kAudioRate | kLength, true},
        {"mp4t-ac3-short.mp4", kFrequency | kChannels | kAudioRate | kLength | kFps, true},
        {"mp4t-eac3-short.mp4", kFrequency | kChannels | kAudioRate | kLength | kFps, true},
        {"mp4t-short-video.3g2", kFrequency | kChannels | kAudioRate | kLength | kFps, true},
        {"mp4t-movie-header.3g2", kFrequency | kChannels | kAudioRate | kLength | kFps, true},
        {"mp4t-vfr.mp4", kLength | kFps, true},
        // ffprobe takes a first and a last frame of their own into its average, mediainfo leaves them out.
        {"mp4t-first-last-frame.mp4", kFps, false},
        {"mp4t-gnre.m4a", kGenre, true},
        // ffprobe names every layer "mp3" from the object type; mediainfo reads the frame header.
        {"mp4t-mp3.mp4", kMpegAudio | kFrequency | kChannels | kAudioRate | kLength, true},
        {"mp4t-mp3-22k.mp4", kMpegAudio | kFrequency | kChannels | kAudioRate | kLength, true},
        // mediainfo takes the rate the frame headers state where they all state one, ffprobe the sample
        // sizes' (64.5 kbit/s).
        {"mp4t-mp3-48k.mp4", kMpegAudio | kAudioRate, false},
        {"mp4t-mp3-vbr.mp4", kMpegAudio | kAudioRate | kLength, true},
        {"mp4t-mp3-22k-video.mp4", kMpegAudio | kAudioRate, false},
        // mediainfo measures the samples within the edits, ffprobe all of them.
        {"mp4t-opus.mp4", kAudioRate, false},
        {"mp4t-ac3-32k.mov", kAudioRate, false},
        {"mp4t-mp2.mp4", kMpegAudio | kFrequency | kChannels | kAudioRate | kLength, true},
        {"mp4t-mp2-24k.mp4", kMpegAudio | kFrequency | kChannels | kAudioRate | kLength, true},
        {"mp4t-in24.mov", kFrequency | kChannels | kBits | kAudioRate | kLength, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = MakeFixture(row.name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfoTrack(path, "General");
        const QJsonObject video = MediaInfoTrack(path, "Video");
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        const QJsonObject probe = row.probe ? ProbeFile(path) : QJsonObject();
        const QJsonObject probeVideo = FirstStream(probe, "video");
        const QJsonObject probeAudio = FirstStream(probe, "audio");
        if (row.cells & kLength) {
            EXPECT_NEAR(r.media.m_nLength, std::llround(general["Duration"].toString().toDouble() * 1000), 1);
            if (row.probe) {
                EXPECT_NEAR(r.media.m_nLength, LongestStreamMs(probe), 1);
            }
        }
        if (row.cells & kFps) {
            EXPECT_EQ(r.media.m_nFPS, ListedFps(video["FrameRate"].toString().toDouble()));
            EXPECT_EQ(r.media.m_nFrames, video["FrameCount"].toString().toInt());
            if (row.probe) {
                EXPECT_EQ(r.media.m_nFPS, ListedFps(Ratio(probeVideo["avg_frame_rate"].toString())));
                EXPECT_EQ(r.media.m_nFrames, probeVideo["nb_frames"].toString().toInt());
            }
        }
        if (row.cells & kFrequency) {
            EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
            if (row.probe) {
                EXPECT_EQ(r.media.m_nFrequency * 10, probeAudio["sample_rate"].toString().toInt());
            }
        }
        if (row.cells & kChannels) {
            EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
            if (row.probe) {
                EXPECT_EQ(r.media.m_nChannels, probeAudio["channels"].toInt());
            }
        }
        if (row.cells & kBits) {
            EXPECT_EQ(r.media.m_nBPC, audio["BitDepth"].toString().toInt());
            if (row.probe) {
                EXPECT_EQ(r.media.m_nBPC, probeAudio["bits_per_raw_sample"].toString().toInt());
            }
        }
        if (row.cells & kAudioRate) {
            EXPECT_EQ(r.media.m_nAudioRate, std::llround(audio["BitRate"].toString().toDouble() / 1000));
            if (row.probe) {
                EXPECT_EQ(r.media.m_nAudioRate,
                          std::llround(probeAudio["bit_rate"].toString().toDouble() / 1000));
            }
        }
        if (row.cells & kMpegAudio) {
            // Version "1", profile "Layer 3": named as the MP3 reader names them, "MPEG-1 Layer 3".
            EXPECT_EQ(audio["Format"].toString(), QStringLiteral("MPEG Audio"));
            EXPECT_EQ(r.media.m_strAudioFormat.toStdString(),
                      QStringLiteral("MPEG-%1 %2")
                          .arg(audio["Format_Version"].toString(), audio["Format_Profile"].toString())
                          .toStdString());
            if (row.probe) {
                EXPECT_EQ(probeAudio["codec_name"].toString(), QStringLiteral("mp3"));
            }
        }
        if (row.cells & kGenre) {
            EXPECT_FALSE(r.tags.m_strGenre.isEmpty());
            EXPECT_EQ(r.tags.m_strGenre, general["Genre"].toString());
            if (row.probe) {
                EXPECT_EQ(r.tags.m_strGenre,
                          probe["format"].toObject()["tags"].toObject()["genre"].toString());
            }
        }
    }
}

} // namespace
