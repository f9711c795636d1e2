// The shell media reader: its order and fill-only-empty rule, the frame formula and the subtype names on
// a fixed source; and on an .m2ts made by ffmpeg through the media dispatch, compared with ffprobe.
#include "media/MediaInfoProcess.h"
#include "media/shell/MediaShellSource.h"
#include "media/shell/MediaSubtypeNames.h"
#include "media/shell/ShellMediaProperties.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

// Stands in for the shell property store. It answers only the keys given to Set and records every
// key it is asked for, in order, including misses. Keys are compared by the text of the format id
// plus the property id.
class CFixedSource : public CAmShellPropertySource {
public:
    std::map<std::pair<QString, uint32_t>, ShellValue> values;
    // Grows on each GetDetails call whether or not a value is found; the order test compares it
    // whole.
    std::vector<std::pair<QString, uint32_t>> asked;
    void Set(const QUuid& fmtid, uint32_t pid, const ShellValue& value) {
        values[{fmtid.toString(), pid}] = value;
    }
    // On a miss it returns false and leaves value as it was, so the reader sees the property as
    // absent.
    bool GetDetails(const ShellPropertyKey& key, ShellValue& value) override {
        asked.push_back({key.fmtid.toString(), key.pid});
        const auto found = values.find({key.fmtid.toString(), key.pid});
        if (found == values.end())
            return false;
        value = found->second;
        return true;
    }
};

using K = ShellValue;

// The expected values follow one formula: FPS is the rate divided by 10, so 25000 gives 2500, that
// is 25.00 fps. Frames are (length * FPS + 50000) / 100000 in integer division, so 10000 ms at
// 2500 gives 25050000 / 100000 = 250.
TEST(ShellMediaProperties, OrderFillRuleAndFrameFormula) {
    struct Case {
        const char* what;
        int32_t width;      // already in the record
        int32_t lengthMs;   // the video summary's length
        uint32_t frameRate; // frames per 1000 s
        int32_t frameCount; // the video summary's frame count (0: none)
        int32_t wantFps, wantFrames, wantWidth;
    };
    // "count given" shows that a stated frame count of 7 beats the formula. "width kept" shows
    // that a width already in the record stays at 1920 although the source offers 640.
    const Case cases[] = {
        {"formula", 0, 10000, 25000, 0, 2500, 250, 640},
        {"rounded", 0, 1001, 29970, 0, 2997, 30, 640}, // (1001 * 2997 + 50000) / 100000
        {"count given", 0, 10000, 25000, 7, 2500, 7, 640},
        {"width kept", 1920, 10000, 25000, 0, 2500, 250, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFixedSource source;
        // The expectations tie the video summary ids to fields: 3 is the width, 7 the length in
        // ms, 6 the frame rate and 5 the frame count.
        source.Set(ShellFormat::kVideoSummary, 3, ShellValue::OfInteger(K::UInt32, 640));
        source.Set(ShellFormat::kVideoSummary, 7, ShellValue::OfInteger(K::UInt32, c.lengthMs));
        source.Set(ShellFormat::kVideoSummary, 6, ShellValue::OfInteger(K::UInt32, c.frameRate));
        // A count of 0 leaves id 5 unset, so the source reports it missing and the formula has to
        // supply the frames.
        if (c.frameCount)
            source.Set(ShellFormat::kVideoSummary, 5, ShellValue::OfInteger(K::UInt32, c.frameCount));
        // The audio length would be another value: the video's stays.
        source.Set(ShellFormat::kAudioSummary, 3, ShellValue::OfInteger(K::UInt64, 99990000));
        MediaRecords r;
        r.media.m_nWidth = c.width;
        ReadShellMediaProperties(source, r.Pointers());
        EXPECT_EQ(r.media.m_nWidth, c.wantWidth);
        EXPECT_EQ(r.media.m_nFPS, c.wantFps);
        EXPECT_EQ(r.media.m_nFrames, c.wantFrames);
        // The length must be exactly the video's milliseconds, not the audio summary's larger
        // value.
        EXPECT_EQ(r.media.m_nLength, c.lengthMs);
    }
}

// With an empty source every lookup misses, so asked lists every key the reader tries. The height
// and album are set beforehand, so the expected list holds only the keys whose targets are still
// empty.
TEST(ShellMediaProperties, AsksInTheTablesOrderAndOnlyForEmptyTargets) {
    CFixedSource source;
    MediaRecords r;
    r.media.m_nHeight = 10;
    r.tags.m_strAlbum = "kept";
    ReadShellMediaProperties(source, r.Pointers());
    const QString video = ShellFormat::kVideoSummary.toString(),
                  audio = ShellFormat::kAudioSummary.toString(),
                  image = ShellFormat::kImageSummary.toString(),
                  music = ShellFormat::kMusicSummary.toString(),
                  file = ShellFormat::kMediaFileSummary.toString();
    // Vector equality checks the count, the order and any repeats at once; one extra, missing or
    // reordered query fails the test.
    const std::vector<std::pair<QString, uint32_t>> order = {
        {video, 3},  {video, 7}, {video, 5}, {video, 6}, {video, 8}, {video, 9},  {video, 10},
        {image, 12}, {audio, 2}, {audio, 3}, {audio, 4}, {audio, 5}, {audio, 6},  {audio, 7},
        {music, 2},  {music, 3}, {music, 5}, {music, 6}, {music, 7}, {music, 11}, {file, 11}};
    EXPECT_EQ(source.asked, order);
}

// Shows how the reader converts each value. A subtype id given as text becomes its table name, and
// an id missing from the table is kept verbatim. 44100 Hz is stored in tens of Hz as 4410, 128000
// bit/s becomes 128 kbit/s, and integer year and track become text.
TEST(ShellMediaProperties, FormatsAndTexts) {
    CFixedSource source;
    source.Set(ShellFormat::kAudioSummary, 2, ShellValue::OfText("{00000001-0000-0010-8000-00AA00389B71}"));
    source.Set(ShellFormat::kVideoSummary, 10, ShellValue::OfText("{00000055-0000-0010-8000-00AA00389B71}"));
    source.Set(ShellFormat::kAudioSummary, 5, ShellValue::OfInteger(K::UInt32, 44100));
    source.Set(ShellFormat::kAudioSummary, 4, ShellValue::OfInteger(K::UInt32, 128000));
    source.Set(ShellFormat::kAudioSummary, 7, ShellValue::OfInteger(K::UInt32, 2));
    source.Set(ShellFormat::kMusicSummary, 3, ShellValue::OfText("Song"));
    source.Set(ShellFormat::kMusicSummary, 5, ShellValue::OfInteger(K::UInt32, 2019));
    source.Set(ShellFormat::kMusicSummary, 7, ShellValue::OfInteger(K::UInt32, 4));
    source.Set(ShellFormat::kMediaFileSummary, 11, ShellValue::OfText("(c) Someone"));
    MediaRecords r;
    ReadShellMediaProperties(source, r.Pointers());
    EXPECT_EQ(r.media.m_strAudioFormat, "PCM audio");
    EXPECT_EQ(r.media.m_strVideoFormat, "{00000055-0000-0010-8000-00AA00389B71}"); // not in the table
    EXPECT_EQ(r.media.m_nFrequency, 4410);
    EXPECT_EQ(r.media.m_nAudioRate, 128);
    EXPECT_EQ(r.media.m_nChannels, 2);
    EXPECT_EQ(r.document.m_strTitle, "Song");
    EXPECT_EQ(r.tags.m_strYear, "2019");
    EXPECT_EQ(r.tags.m_strTrack, "4");
    EXPECT_EQ(r.version.m_strCopyright, "(c) Someone");
}

// GetMediaSubtypeName returns whether the id is in the table and writes the name only when it is.
// For an id listed twice the first row's name is returned.
TEST(MediaSubtypeNames, FirstRowWinsAndUnknownStays) {
    struct Case {
        const char* guid;
        bool found;
        QString name;
    };
    const Case cases[] = {
        {"{576F7893-BDF6-48C4-875F-AE7B81834567}", true, "A2B10G10R10"},      // first row
        {"{EAC3B9D5-BD14-4237-8F1F-BAB428E49312}", true, "Base HDCP"},        // last row
        {"{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}", true, "DVD Audio (LPCM)"}, // listed twice
        {"{00000050-0000-0010-8000-00AA00389B71}", true, "MPEG-1"},
        {"{34363248-0000-0010-8000-00AA00389B71}", true, "H.264"},
        {"{00000055-0000-0010-8000-00AA00389B71}", false, "before"},
    };
    for (const Case& c : cases) {
        // The preset proves that a miss leaves the output untouched.
        QString name = "before";
        EXPECT_EQ(GetMediaSubtypeName(QUuid::fromString(QLatin1String(c.guid)), name), c.found) << c.guid;
        EXPECT_EQ(name, c.name) << c.guid;
    }
}

// An .m2ts file: with "Use MediaInfo" off the dispatch reads it through the shell media reader.
TEST(ShellMediaProperties, M2tsMatchesFfprobe) {
    // Points the shared MediaInfo process at the program in the build tree; the Shutdown call that
    // ends the test stops it again.
    CAmMediaInfoProcess::Shared().SetProgram(QStringLiteral(AM_BIN_DIR "/ambrelon"));
    CTestFolder folder;
    const QString path = folder.File("clip.m2ts");
    // A 4 s clip in M2TS mode: 320x240 MPEG-2 video at 25 fps, with 48 kHz stereo AC-3 audio at
    // 192 kbit/s.
    RunTool("ffmpeg", {"-hide_banner",
                       "-loglevel",
                       "error",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=320x240:rate=25",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=48000",
                       "-t",
                       "4",
                       "-c:v",
                       "mpeg2video",
                       "-c:a",
                       "ac3",
                       "-ac",
                       "2",
                       "-b:a",
                       "192k",
                       "-mpegts_m2ts_mode",
                       "1",
                       path});
    const QJsonObject probe =
        QJsonDocument::fromJson(
            RunTool("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path}))
            .object();
    QJsonObject video, audio;
    // If a type had several streams, the last one would win; this clip has one video and one audio
    // stream.
    for (const QJsonValue s : probe.value("streams").toArray()) {
        if (s.toObject().value("codec_type") == "video")
            video = s.toObject();
        else if (s.toObject().value("codec_type") == "audio")
            audio = s.toObject();
    }
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());
    const MediaRecords r = ReadThroughDispatch(path, false);
    EXPECT_EQ(r.media.m_nWidth, video.value("width").toInt());
    EXPECT_EQ(r.media.m_nHeight, video.value("height").toInt());
    const QStringList rate = video.value("r_frame_rate").toString().split('/');
    // ffprobe gives the rate as a fraction such as "25/1"; times 100 it is 2500, the reader's
    // hundredths of a frame per second.
    EXPECT_EQ(r.media.m_nFPS, int(std::lround(rate[0].toDouble() / rate[1].toDouble() * 100)));
    const double seconds = probe.value("format").toObject().value("duration").toString().toDouble();
    // The length may differ from ffprobe's duration by up to 100 ms, and the frame count from
    // duration × 25 by up to 3.
    EXPECT_NEAR(double(r.media.m_nLength), seconds * 1000, 100);
    EXPECT_NEAR(r.media.m_nFrames, seconds * 25, 3);
    EXPECT_EQ(r.media.m_nChannels, audio.value("channels").toInt());
    // ffprobe gives sample_rate and bit_rate as strings. 48000 Hz matches a stored 4800, and
    // 192000 bit/s matches 192.
    EXPECT_EQ(r.media.m_nFrequency * 10, audio.value("sample_rate").toString().toInt());
    EXPECT_EQ(r.media.m_nAudioRate, audio.value("bit_rate").toString().toInt() / 1000);
    EXPECT_FALSE(r.media.m_strVideoFormat.isEmpty());
    EXPECT_FALSE(r.media.m_strAudioFormat.isEmpty());
    CAmMediaInfoProcess::Shared().Shutdown();
}

} // namespace

namespace {

// The summary properties of an image come from its EXIF tags: written by exiftool, read back by it.
TEST(MediaShellSource, ImageSummaryFromExifTags) {
    // An 8x8 red JPEG is tagged by exiftool with the Windows XP tags, Artist and Software. The
    // expected texts are exiftool's own reading of those tags, so the test compares the source
    // with exiftool's view of the file.
    CTestFolder folder;
    const QString path = folder.File("photo.jpg");
    RunTool("convert", {"-size", "8x8", "xc:red", path});
    RunTool("exiftool", {"-q", "-overwrite_original", QString::fromUtf8("-XPTitle=Sommerfest 🎉"),
                         "-XPAuthor=Ann;Bob", "-XPKeywords=party;garden", "-XPComment=Evening",
                         "-XPSubject=Family", "-Artist=Someone Else", "-Software=Paint 9", path});
    // With -j exiftool prints a JSON array with one object per file; this one file's object is the
    // first.
    const QJsonObject tags =
        QJsonDocument::fromJson(RunTool("exiftool", {"-j", "-XPTitle", "-XPAuthor", "-XPKeywords",
                                                     "-XPComment", "-XPSubject", "-Software", path}))
            .array()
            .first()
            .toObject();
    MediaReadContext context;
    CAmMediaShellSource source(path, context.Context());
    const auto text = [&](uint32_t pid) {
        ShellValue value;
        QString out = "<none>";
        if (source.GetDetails({ShellFormat::kSummaryInformation, pid}, value))
            VariantToText(value, out);
        return out;
    };
    // Under the summary information format, ids 2 to 6 and 18 match title, subject, author,
    // keywords, comment and software.
    EXPECT_EQ(text(2), tags.value("XPTitle").toString());
    EXPECT_EQ(text(3), tags.value("XPSubject").toString());
    EXPECT_EQ(text(4), tags.value("XPAuthor").toString()); // the XP tag before Artist
    EXPECT_EQ(text(5), tags.value("XPKeywords").toString());
    EXPECT_EQ(text(6), tags.value("XPComment").toString());
    EXPECT_EQ(text(18), tags.value("Software").toString());
    // No tag was written for id 7, so the lookup must miss.
    EXPECT_EQ(text(7), "<none>");
}

} // namespace
