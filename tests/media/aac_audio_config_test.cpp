// The one AudioSpecificConfig parser: the forms of HE-AAC signalling, and HE-AAC in every container that
// carries the configuration, compared with what mediainfo and ffprobe read of the same stream.
#include "media/AacAudioConfig.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AacAudioConfig, SignallingForms) {
    const struct {
        const char* name;
        const char* hex;
        bool parsed;
        uint32_t rate;
        uint32_t coreRate;
        uint8_t channels;
    } cases[] = {
        {"LC 44.1 kHz stereo", "1210", true, 44100, 44100, 2},
        // Object type 5 names SBR at once: the extension's rate follows the core's.
        {"explicit SBR", "2B8A0800", true, 44100, 22050, 1},
        // Object type 29: parametric stereo makes two channels of one.
        {"explicit PS", "EB8A0800", true, 44100, 22050, 2},
        // The form mkvmerge writes: LC, then the SBR sync word and the extension's rate.
        {"backward-compatible SBR", "138856E5A0", true, 44100, 22050, 1},
        {"backward-compatible SBR and PS", "138856E5A54880", true, 44100, 22050, 2},
        // Frequency index 15: a 24-bit rate follows.
        {"escaped rate", "1780181C88", true, 12345, 12345, 1},
        // A reserved index states no rate; the channels still stand.
        {"reserved index", "1690", true, 0, 0, 2},
        {"cut before the channels", "12", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        AacAudioConfig config;
        EXPECT_EQ(ParseAacAudioConfig(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      static_cast<size_t>(bytes.size()), config),
                  c.parsed);
        EXPECT_EQ(config.sampleRate, c.rate);
        EXPECT_EQ(config.coreSampleRate, c.coreRate);
        EXPECT_EQ(config.channels, c.channels);
    }
}

TEST(AacAudioConfigTools, AacRateInEveryContainerMatchesMediaInfo) {
    // ffmpeg's encoder writes LC only: mkvmerge marks the 22.05 kHz stream as SBR, which doubles its
    // output rate, and ffmpeg copies that configuration into the other containers.
    MakeToolFixture("aac-lc-22k.aac", [](const QString& path) {
        RunFfmpeg({"-f", "lavfi", "-i", "sine=sample_rate=22050", "-t", "3", "-c:a", "aac", "-ac", "1"},
                  path);
    });
    MakeToolFixture("aac-he.mka", [](const QString& path) {
        RunTool("mkvmerge", {"-q", "-o", path, "--aac-is-sbr", "0:1", ToolFixture("aac-lc-22k.aac")});
    });
    const QStringList copy = {"-i", ToolFixture("aac-he.mka"), "-c", "copy"};
    MakeToolFixture("aac-he.flv", [&](const QString& path) { RunFfmpeg(copy, path); });
    MakeToolFixture("aac-he.m4a", [&](const QString& path) { RunFfmpeg(copy, path); });
    MakeToolFixture("aac-he-video.mkv", [&](const QString& path) {
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-i", ToolFixture("aac-he.mka"),
                   "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-c:a", "copy", "-t", "3"},
                  path);
    });
    // mkvmerge's remux of plain AAC at 22.05 kHz states an output rate of 44.1 kHz, but a configuration
    // that says no SBR follows: the tools take the configuration's.
    MakeToolFixture("aac-lc-22k.mka", [](const QString& path) {
        RunFfmpeg({"-i", ToolFixture("aac-lc-22k.aac"), "-c", "copy"}, path);
    });
    MakeToolFixture("aac-lc-22k-remux.mka", [](const QString& path) {
        RunTool("mkvmerge", {"-q", "-o", path, ToolFixture("aac-lc-22k.mka")});
    });
    const struct {
        const char* name;
        bool length; // the MP4 reader's length is compared in its own tests
    } cases[] = {{"aac-he.mka", true},
                 {"aac-he.flv", true},
                 {"aac-he.m4a", false},
                 {"aac-he-video.mkv", true},
                 {"aac-lc-22k-remux.mka", true}};
    for (const auto& [name, length] : cases) {
        SCOPED_TRACE(name);
        const QString path = ToolFixture(name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(audio.isEmpty());
        // In units of 10 Hz.
        EXPECT_EQ(r.media.m_nFrequency, static_cast<int32_t>(MediaInfoNumber(audio, "SamplingRate")) / 10);
        EXPECT_EQ(r.media.m_nFrequency, ProbeStream(path, "audio")["sample_rate"].toString().toInt() / 10);
        EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        // The length of an FLV file ends with its last frame: 2048 samples at the output rate.
        if (length) {
            EXPECT_EQ(r.media.m_nLength,
                      std::lround(MediaInfoNumber(MediaInfoTrack(path, "General"), "Duration") * 1000));
        }
    }
}

} // namespace
