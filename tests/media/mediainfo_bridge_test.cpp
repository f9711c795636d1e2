/*
 * Tests the MediaInfoLib bridge in two ways. ApplyMediaInfoValues' conversion rules are checked on
 * hand-made "Stream.Parameter" maps. ReadMediaInfo, through the shared helper process, is checked
 * against the mediainfo command on files made by ffmpeg, sox and ImageMagick. The fixture sets the
 * fault switch and the helper program once per suite, and TearDown restores the time limit and
 * shuts the helper down, so no helper carries over between tests. The fault tests check that a
 * crashing, hanging or over-allocating helper fails only the marked file, and that a stop event
 * ends a hang within seconds.
 */
#include "media/MediaInfoBridge.h"
#include "media/MediaInfoProcess.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ReadContext.h"
#include "model/VersionInfo.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

// The four records a read fills, default-constructed, and the pointer set the bridge takes.
struct Records {
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    CAmPropertyRecords Pointers() { return {&media, &tags, &document, &version}; }
};

// Waits at most 60 s. A timeout or a non-zero exit is a non-fatal failure and the output is still
// returned, so a broken tool also shows up as later mismatches.
QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The helper is the built program with its private switch; the fault switch is on for the test files.
class MediaInfoHelperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before any helper starts, so the helper process sees the switch. The last argument 1
        // overwrites an existing value.
        setenv("AMBRELON_MEDIAINFO_FAULTS", "1", 1);
        CAmMediaInfoProcess::Shared().SetProgram(QStringLiteral(AM_BIN_DIR "/ambrelon"));
    }
    void TearDown() override {
        // Undoes the shorter limit a fault test may have set, so it never carries over.
        CAmMediaInfoProcess::Shared().SetTimeLimit(30000);
        CAmMediaInfoProcess::Shared().Shutdown();
    }
    // f closes when it goes out of scope, so the bytes are on disk before the returned path is
    // read. Open and write failures show only as expectation failures.
    QString Make(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // A fresh temporary folder per test, removed with the fixture.
    QTemporaryDir m_dir;
    CAmReadContext m_context;
};

} // namespace

// Each text is read from its leading number, with leading spaces and trailing text ignored. The
// integer form stops at the first non-digit, so "29.970" gives 29 and "1e3" gives 1, while the
// double form gives 29.97 and 1000. Values above the int32 range saturate, and empty, non-numeric,
// nan and inf all give 0.
TEST(MediaInfoValues, NumbersAreReadAsTheyStandAndSaturate) {
    const struct {
        const char* text;
        int32_t integer;
        double number;
    } cases[] = {
        {"", 0, 0},
        {"  42 ms", 42, 42},
        {"-7", -7, -7},
        {"2 / 1", 2, 2},
        {"29.970", 29, 29.97},
        {"1e3", 1, 1000},
        {"99999999999", 2147483647, 99999999999.0},
        {"abc", 0, 0},
        {"nan", 0, 0},
        {"inf", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaInfoInteger(QString::fromLatin1(c.text)), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(MediaInfoNumber(QString::fromLatin1(c.text)), c.number) << c.text;
    }
    // Frame rates times 100 in double precision; huge and undefined values saturate.
    EXPECT_EQ(SaturateToInt32(MediaInfoNumber(QStringLiteral("29.970")) * 100.0), 2997);
    EXPECT_EQ(SaturateToInt32(MediaInfoNumber(QStringLiteral("23.976")) * 100.0), 2397);
    // Out-of-range doubles clamp to the int32 limits, and NaN maps to 0.
    EXPECT_EQ(SaturateToInt32(1e308), 2147483647);
    EXPECT_EQ(SaturateToInt32(-1e308), -2147483647 - 1);
    EXPECT_EQ(SaturateToInt32(std::nan("")), 0);
}

TEST(MediaInfoValues, BranchesAndTheirRules) {
    using Values = QHash<QString, QString>;
    {
        // A WAVE file: frequency in 10 Hz, rate in kbit/s, channels; the format text of newer libraries.
        Records r;
        // The keys are "Stream.Parameter" as mediainfo names them.
        ApplyMediaInfoValues(Values{{"General.AudioCount", "1"},
                                    {"General.Duration", "1000"},
                                    {"Audio.Format", "PCM"},
                                    {"Audio.SamplingRate", "44100"},
                                    {"Audio.BitRate", "1411200"},
                                    {"Audio.Channel(s)", "2"},
                                    {"Audio.BitRate_Mode", "CBR"}},
                             QStringLiteral("a.wav"), r.Pointers());
        // 44100 Hz in 10 Hz units gives 4410, and 1411200 bit/s gives 1411 kbit/s.
        EXPECT_EQ(r.media.m_nFrequency, 4410);
        EXPECT_EQ(r.media.m_nAudioRate, 1411);
        EXPECT_EQ(r.media.m_nChannels, 2);
        EXPECT_EQ(r.media.m_strAudioFormat, QStringLiteral("PCM"));
        // BitRate_Mode "CBR" gives m_bIsVBR 0.
        EXPECT_EQ(r.media.m_bIsVBR, 0);
        EXPECT_EQ(r.media.m_nLength, 1000);
    }
    // One value set read under three file names. The bits per pixel depend on the name: the JPEG
    // and TIFF names give 24 for 8 bits in YUV, and the PNG name keeps 8.
    const Values image{{"General.ImageCount", "1"},
                       {"Image.BitDepth", "8"},
                       {"Image.ColorSpace", "YUV"},
                       {"Image.Width", "640"},
                       {"General.Format", "JPEG"}};
    const struct {
        const char* name;
        int bpp;
    } images[] = {{"photo.JPG", 24}, {"scan.tiff", 24}, {"picture.png", 8}};
    for (const auto& c : images) {
        Records r;
        r.media.m_nHorzResolution = 300; // an image reader's resolution stays when MediaInfoLib has none
        r.document.m_strTitle = QStringLiteral("kept");
        ApplyMediaInfoValues(image, QString::fromLatin1(c.name), r.Pointers());
        EXPECT_EQ(r.media.m_nBPP, c.bpp) << c.name;
        EXPECT_EQ(r.media.m_strVideoFormat, QStringLiteral("JPEG")) << c.name;
        // Fields MediaInfoLib supplies no value for keep what was already in the records.
        EXPECT_EQ(r.media.m_nHorzResolution, 300);
        EXPECT_EQ(r.document.m_strTitle, QStringLiteral("kept"));
    }
    {
        // Video and image streams: only the video branch; the length is always written; kbit/s rounded.
        Records r;
        // Set in advance to show the length is overwritten even without a Duration, here with 0.
        r.media.m_nLength = 77;
        ApplyMediaInfoValues(Values{{"General.VideoCount", "1"},
                                    {"General.ImageCount", "1"},
                                    {"Video.Width", "320"},
                                    {"Image.Width", "16"},
                                    {"Video.FrameRate", "29.970"},
                                    {"Video.BitRate", "116910"},
                                    {"Video.Format", "AVC"}},
                             QStringLiteral("v.mp4"), r.Pointers());
        EXPECT_EQ(r.media.m_nWidth, 320);
        EXPECT_EQ(r.media.m_nVideoRate, 117); // rounded, as mediainfo's 116.91 kbit/s reads
        // "29.970" times 100 gives 2997.
        EXPECT_EQ(r.media.m_nFPS, 2997);
        EXPECT_EQ(r.media.m_nLength, 0);
    }
}

// The bridge against the mediainfo command on files made by ffmpeg, sox and ImageMagick.
TEST_F(MediaInfoHelperTest, FieldsEqualWhatMediainfoPrints) {
    // One second of 44.1 kHz 16-bit stereo. The exact fields are checked after the comparison
    // below.
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    RunTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
             QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
             QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")});
    const QString mp4 = m_dir.filePath(QStringLiteral("clip.mp4"));
    const QString mkv = m_dir.filePath(QStringLiteral("clip.mkv"));
    // The same input in two containers: NTSC frame rate, MPEG-4 video, AAC audio, cut to the
    // shorter stream.
    for (const QString& out : {mp4, mkv})
        RunTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=30000/1001:duration=1"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=48000:duration=1"),
                 QStringLiteral("-shortest"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), out});
    const QString ogg = m_dir.filePath(QStringLiteral("tone.ogg"));
    RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                       wav, QStringLiteral("-c:a"), QStringLiteral("libvorbis"), ogg});
    const QString jpg = m_dir.filePath(QStringLiteral("photo.jpg"));
    const QString png = m_dir.filePath(QStringLiteral("picture.png"));
    RunTool(QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:orange"), jpg});
    RunTool(QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:orange"), png});

    // Each file is read by the helper and then compared with the command's values put through the
    // same conversion.
    for (const QString& path : {wav, mp4, mkv, ogg, jpg, png}) {
        Records r;
        // The access times before and after the read must match to the nanosecond, so the read may
        // not change them.
        struct stat before {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
        ASSERT_TRUE(ReadMediaInfo(path, r.Pointers(), m_context)) << path.toStdString();
        struct stat after {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(before.st_atim.tv_sec, after.st_atim.tv_sec);
        EXPECT_EQ(before.st_atim.tv_nsec, after.st_atim.tv_nsec);

        // What the command prints for the same parameters, converted by the same rules.
        QHash<QString, QString> values;
        // The parameters asked of each stream kind, named as ApplyMediaInfoValues expects them
        // after "Stream.".
        const struct {
            const char* stream;
            const char* names;
        } forms[] = {{"General", "Duration|VideoCount|ImageCount|AudioCount|Format|Title"},
                     {"Video", "Format|Width|Height|BitDepth|FrameCount|FrameRate|BitRate"},
                     {"Image", "Format|Width|Height|BitDepth|ColorSpace|Resolution"},
                     {"Audio", "Format/String|Format|SamplingRate|BitDepth|Channel(s)|BitRate|BitRate_Mode"}};
        // Builds an option such as "--Inform=General;%Duration%|%VideoCount%...\n" and splits the
        // first output line on '|'. An empty field is left out, just as a missing parameter would
        // be.
        for (const auto& form : forms) {
            const QStringList names = QString::fromLatin1(form.names).split(QLatin1Char('|'));
            QStringList inform;
            for (const QString& n : names)
                inform << QLatin1Char('%') + n + QLatin1Char('%');
            const QString out = QString::fromUtf8(RunTool(
                QStringLiteral("mediainfo"),
                {QStringLiteral("--Inform=%1;%2\\n").arg(QString::fromLatin1(form.stream), inform.join(u'|')),
                 path}));
            const QStringList fields = out.split(QLatin1Char('\n')).value(0).split(QLatin1Char('|'));
            for (qsizetype k = 0; k < names.size(); ++k)
                if (!fields.value(k).isEmpty())
                    values.insert(QString::fromLatin1(form.stream) + QLatin1Char('.') + names[k],
                                  fields.value(k));
        }
        Records expected;
        // The bare file name is passed, since the conversion depends on the extension, as with
        // "photo.JPG" above.
        ApplyMediaInfoValues(values, QFileInfo(path).fileName(), expected.Pointers());
        // The whole media record must match, field by field.
        EXPECT_EQ(r.media, expected.media) << path.toStdString();
        // Guards against both sides reading nothing: every file has a length or a width.
        EXPECT_GT(r.media.m_nLength + r.media.m_nWidth, 0) << path.toStdString();
        if (path == wav) {
            EXPECT_EQ(r.media.m_nFrequency, 4410);
            EXPECT_EQ(r.media.m_nAudioRate, 1411);
            EXPECT_EQ(r.media.m_nChannels, 2);
        } else if (path == mp4) {
            EXPECT_EQ(r.media.m_nFPS, 2997);
            EXPECT_EQ(r.media.m_nWidth, 320);
        } else if (path == jpg) {
            EXPECT_EQ(r.media.m_nBPP, 24);
        }
    }
}

// MediaInfoLib tries the format of a file name's extension before all others: files it reads otherwise
// without their name, compared with what mediainfo --Output=JSON says of them.
TEST_F(MediaInfoHelperTest, FormatsFollowTheFileNameAsWithMediainfo) {
    // Splits the arguments on single spaces, so a path with a space can't go through it. That is
    // why audioTiff below uses RunTool with a list.
    const auto tool = [](const QString& program, const QString& args) {
        return RunTool(program, args.split(QLatin1Char(' ')));
    };
    // A TIFF whose strip holds MPEG audio frames (read as "MPEG Audio" without its name).
    const QString mp2 = m_dir.filePath(QStringLiteral("tone.mp2"));
    // MP2 at 22.05 kHz, stereo, 160 kbit/s, whose frames are used as pixel bytes below.
    tool(QStringLiteral("ffmpeg"),
         QStringLiteral("-v error -f lavfi -i sine=sample_rate=22050:duration=2 -ac 2 "
                        "-c:a mp2 -b:a 160k ") +
             mp2);
    QFile audio(mp2);
    ASSERT_TRUE(audio.open(QIODevice::ReadOnly));
    // 256 × 128 = 32768 bytes, exactly one 8-bit gray image of 256×128. The assert fails if the
    // MP2 file is shorter.
    const QByteArray frames = audio.readAll().left(256 * 128);
    ASSERT_EQ(frames.size(), 256 * 128);
    const QString strip = Make(QStringLiteral("strip.raw"), frames);
    const QString audioTiff = m_dir.filePath(QStringLiteral("audio strip.TIF"));
    // Uncompressed, so the strip holds the MPEG frames byte for byte. The name has a space and an
    // upper-case ".TIF".
    RunTool(QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("256x128"), QStringLiteral("-depth"),
             QStringLiteral("8"), QStringLiteral("gray:") + strip, QStringLiteral("-compress"),
             QStringLiteral("none"), audioTiff});
    // A TIFF that loses its image stream without its name, and a TTA file whose bit rate changes.
    const QString gradient = m_dir.filePath(QStringLiteral("gradient.tif"));
    tool(QStringLiteral("convert"), QStringLiteral("-size 64x48 gradient:red-blue ") + gradient);
    const QString tta = m_dir.filePath(QStringLiteral("tone.tta"));
    tool(QStringLiteral("ffmpeg"),
         QStringLiteral("-v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -c:a tta ") +
             tta);
    // An AIFF file whose rate is no whole number of kbit/s (352.8).
    const QString aiff = m_dir.filePath(QStringLiteral("tone.aiff"));
    // 22050 Hz × 16 bits from a mono sine gives 352800 bit/s, which lround turns into 353 kbit/s
    // below.
    tool(QStringLiteral("ffmpeg"),
         QStringLiteral(
             "-v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a pcm_s16be ") +
             aiff);

    for (const QString& path : {audioTiff, gradient, tta, aiff}) {
        SCOPED_TRACE(path.toStdString());
        Records r;
        struct stat before {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
        ASSERT_TRUE(ReadMediaInfo(path, r.Pointers(), m_context));
        struct stat after {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(before.st_atim.tv_sec, after.st_atim.tv_sec);
        EXPECT_EQ(before.st_atim.tv_nsec, after.st_atim.tv_nsec);

        // Tracks keyed by "@type". Inserting a second track of the same type would replace the
        // first.
        QHash<QString, QJsonObject> tracks;
        const QJsonDocument json = QJsonDocument::fromJson(
            RunTool(QStringLiteral("mediainfo"), {QStringLiteral("--Output=JSON"), path}));
        for (const QJsonValue track :
             json.object()[QStringLiteral("media")].toObject()[QStringLiteral("track")].toArray())
            tracks.insert(track.toObject()[QStringLiteral("@type")].toString(), track.toObject());
        // A missing track or key gives an empty string, and number() then gives 0, which the
        // expectations compare as "none".
        const auto text = [&tracks](const char* track, const char* key) {
            return tracks.value(QString::fromLatin1(track)).value(QString::fromLatin1(key)).toString();
        };
        const auto number = [&text](const char* track, const char* key) {
            return text(track, key).toDouble();
        };
        ASSERT_FALSE(tracks.isEmpty());
        const bool image = tracks.contains(QStringLiteral("Image"));
        // Without an Image track, the reader must leave the video format, width and height empty
        // or 0.
        EXPECT_EQ(r.media.m_strVideoFormat, image ? text("Image", "Format") : QString());
        EXPECT_EQ(r.media.m_nWidth, image ? text("Image", "Width").toInt() : 0);
        EXPECT_EQ(r.media.m_nHeight, image ? text("Image", "Height").toInt() : 0);
        EXPECT_EQ(r.media.m_strAudioFormat, text("Audio", "Format"));
        // The cast truncates to 10 Hz units: 22050 becomes 2205.
        EXPECT_EQ(r.media.m_nFrequency, static_cast<int32_t>(number("Audio", "SamplingRate") / 10));
        EXPECT_EQ(r.media.m_nChannels, text("Audio", "Channels").toInt());
        EXPECT_EQ(r.media.m_nAudioRate, std::lround(number("Audio", "BitRate") / 1000));
        // Seconds to whole milliseconds: 3 s becomes 3000.
        EXPECT_EQ(r.media.m_nLength, std::lround(number("General", "Duration") * 1000));
    }
    // What the comparison saw: the TIFFs as images, the TTA file with its audio stream.
    Records tiff;
    ASSERT_TRUE(ReadMediaInfo(audioTiff, tiff.Pointers(), m_context));
    EXPECT_EQ(tiff.media.m_nWidth, 256);
    EXPECT_TRUE(tiff.media.m_strAudioFormat.isEmpty());
    Records tone;
    ASSERT_TRUE(ReadMediaInfo(tta, tone.Pointers(), m_context));
    EXPECT_EQ(tone.media.m_strAudioFormat, QStringLiteral("TTA"));
    EXPECT_EQ(tone.media.m_nLength, 3000);
}

TEST_F(MediaInfoHelperTest, AFailingHelperCostsOnlyItsFile) {
    const QString good = m_dir.filePath(QStringLiteral("tone.wav"));
    RunTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), good,
             QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440")});
    // Each marked file starts with one mark and is padded with 4096 bytes. With the fault switch
    // set, it makes the helper crash, hang or over-allocate.
    for (const char* mark : {"AMFAULT-CRASH", "AMFAULT-HANG", "AMFAULT-ALLOC"}) {
        Records before;
        // This read makes sure a helper is running, so its pid can be watched.
        ASSERT_TRUE(ReadMediaInfo(good, before.Pointers(), m_context));
        const pid_t helper = CAmMediaInfoProcess::Shared().Pid();
        ASSERT_GT(helper, 0);
        Records marked;
        // A sentinel: a failed read must leave it at 5.
        marked.media.m_nWidth = 5;
        CAmMediaInfoProcess::Shared().SetTimeLimit(3000); // for the hanging helper
        // Only the marked file fails. The helper is dropped and reports pid -1.
        EXPECT_FALSE(
            ReadMediaInfo(Make(QStringLiteral("marked.wav"), QByteArray(mark) + QByteArray(4096, 'x')),
                          marked.Pointers(), m_context))
            << mark;
        CAmMediaInfoProcess::Shared().SetTimeLimit(30000);
        EXPECT_EQ(marked.media.m_nWidth, 5) << mark; // nothing written
        EXPECT_EQ(CAmMediaInfoProcess::Shared().Pid(), -1) << mark;
        // Signal 0 only checks whether the process exists. Failure means the old helper is gone,
        // reaped as well.
        EXPECT_NE(kill(helper, 0), 0) << mark << ": the helper is gone";
        Records after;
        // The next read starts a new helper with a new pid and gives the same records as before
        // the fault.
        ASSERT_TRUE(ReadMediaInfo(good, after.Pointers(), m_context)) << mark; // a new helper
        EXPECT_EQ(after.media, before.media) << mark;
        EXPECT_NE(CAmMediaInfoProcess::Shared().Pid(), helper);
    }
}

TEST_F(MediaInfoHelperTest, AStopKillsAHangingHelperAtOnce) {
    CAmEvent stop(true, false);
    // The read context carries the stop event. The hang mark makes the helper wait until something
    // ends it.
    const CAmReadContext context(m_context.Options(), nullptr, &stop, nullptr);
    const QString hang = Make(QStringLiteral("hang.mp4"), QByteArray("AMFAULT-HANG") + QByteArray(100, 'x'));
    // Sets the stop 300 ms into the read.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.Set();
    });
    const auto start = std::chrono::steady_clock::now();
    Records r;
    EXPECT_FALSE(ReadMediaInfo(hang, r.Pointers(), context));
    stopper.join();
    // Within 5 s, well below the 30 s limit the fixture restores after each test, so the stop
    // ended the hang rather than the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A stopped read also discards the helper.
    EXPECT_EQ(CAmMediaInfoProcess::Shared().Pid(), -1);
}
