// The MP3 reader on files made by ffmpeg and mutagen, and by hand where no tool writes the case, compared
// with what ffprobe decodes and mediainfo reads of the same files.
#include "media/BitRate.h"
#include "tests/media/id3_builders.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Maker = std::function<void(const QString& path)>;

const QStringList kSine = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
// A quiet tone, then loud noise: frames of very different sizes at a variable rate.
const QStringList kVaried = {"-f", "lavfi", "-i",
                             "aevalsrc=exprs=if(lt(t\\,3)\\,0.05*sin(2*PI*440*t)\\,0.4*(random(0)-0.5)+0.3*"
                             "sin(2*PI*3000*t)):s=44100:d=8"};
const QStringList kNoTags = {"-id3v2_version", "0", "-write_id3v1", "0"};
const QStringList kStereo128 = {"-t", "8", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"};
const QStringList kStereoVbr = {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "2"};

// Constant-rate frames alone.
const QStringList kPlain = kSine + kStereo128 + QStringList{"-write_xing", "0"} + kNoTags;

Maker Ffmpeg(const QStringList& args) {
    return [args](const QString& path) { RunTool("ffmpeg", FfmpegCommon() + args + QStringList{path}); };
}

// ffmpeg's output, then bytes before and after it.
Maker Wrapped(const QStringList& args, const QByteArray& before, const QByteArray& after) {
    return [=](const QString& path) {
        Ffmpeg(args)(path);
        WriteAllBytes(path, before + ReadAllBytes(path) + after);
    };
}

// ffmpeg's output, then a python script run on it with mutagen.
Maker Tagged(const QStringList& args, const char* script) {
    return [=](const QString& path) {
        Ffmpeg(args)(path);
        RunSystemPython(QString::fromLatin1(script), {path});
    };
}

// A first frame holding a VBRI header (as Fraunhofer's encoders write it) with the frame count, before
// ffmpeg's frames.
Maker WithVbriHeader(const QStringList& args) {
    return [=](const QString& path) {
        Ffmpeg(args)(path);
        const QByteArray audio = ReadAllBytes(path);
        const uint32_t frames = static_cast<uint32_t>(DecodeAudio(path).samples / 1152);
        // The stream's header at 128 kbit/s without padding: 417 bytes.
        QByteArray frame = audio.left(4);
        frame[2] = static_cast<char>(0x90 | (audio[2] & 0x0C));
        frame += QByteArray(32, '\0');
        frame += "VBRI" + Be16(1) + Be16(1105) + Be16(75) + Be32(static_cast<uint32_t>(audio.size() + 417)) +
                 Be32(frames) + Be16(0) + Be16(1) + Be16(2) + Be16(0);
        frame += QByteArray(417 - frame.size(), '\0');
        WriteAllBytes(path, frame + audio);
    };
}

// iTunes keeps numbers in described comments, written before the comment itself.
const QByteArray kItunesTag =
    Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Comments")) +
                  Id3Frame(3, "COMM", Comment("iTunNORM", " 000001F4 00000226 00001A26 00001D2B 00010CEB")) +
                  Id3Frame(3, "COMM", Comment("", "The comment")) +
                  Id3Frame(3, "COMM", Comment("iTunSMPB", " 00000000 00000210 000003A8")));

// An ID3v2.4 tag with a footer at the end, with a private frame of some size, before an ID3v1 tag.
const QByteArray kEndTags =
    Id3TagWithFooter(Id3Frame(4, "TIT2", Latin1("Appended title")) + Id3Frame(4, "TPE1", Latin1("Appended")) +
                     Id3Frame(4, "TDRC", Latin1("2021")) +
                     Id3Frame(4, "PRIV", QByteArray("owner") + '\0' + QByteArray(5000, '\x5A'))) +
    Id3v1("v1 title", "v1 artist", 5, 17);

// An APEv2 tag with header and footer, holding a title and a picture.
QByteArray ApeTag(const char* title) {
    const QByteArray picture = QByteArray("cover.jpg") + '\0' + QByteArray(20000, '\0');
    const QByteArray items = Le32(static_cast<uint32_t>(qstrlen(title))) + Le32(0) + "Title" + '\0' + title +
                             Le32(static_cast<uint32_t>(picture.size())) + Le32(2) + "Cover Art (Front)" +
                             '\0' + picture;
    auto frame = [&](uint32_t flags) {
        return "APETAGEX" + Le32(2000) + Le32(static_cast<uint32_t>(items.size() + 32)) + Le32(2) +
               Le32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000) + items + frame(0x80000000);
}

struct Row {
    const char* name;
    Maker make;
    const char* severalValues; // the frame whose values mediainfo shows only the first of
};

TEST(Mp3Tools, ValuesMatchFfprobeAndMediaInfo) {
    const QStringList tags = {
        "-id3v2_version",   "3",         "-write_id3v1",      "1",          "-metadata",
        "title=Song Title", "-metadata", "artist=The Artist", "-metadata",  "album=An Album",
        "-metadata",        "track=7",   "-metadata",         "genre=Rock", "-metadata",
        "date=2001",        "-metadata", "comment=A comment"};
    const Row rows[] = {
        // An Info header before constant-rate frames.
        {"mp3t-cbr.mp3", Ffmpeg(kSine + kStereo128 + tags), nullptr},
        {"mp3t-plain.mp3", Ffmpeg(kPlain), nullptr},
        {"mp3t-xing.mp3", Ffmpeg(kVaried + kStereoVbr + kNoTags), nullptr},
        {"mp3t-vbri.mp3", WithVbriHeader(kVaried + kStereoVbr + QStringList{"-write_xing", "0"} + kNoTags),
         nullptr},
        {"mp3t-22k.mp3",
         Ffmpeg(
             {"-f", "lavfi", "-i", "sine=sample_rate=22050", "-t", "8", "-c:a", "libmp3lame", "-b:a", "32k"}),
         nullptr},
        {"mp3t-8k.mp3",
         Ffmpeg(
             {"-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "8", "-c:a", "libmp3lame", "-b:a", "16k"}),
         nullptr},
        {"mp3t-layer2.mp3",
         Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "8", "-ac", "2", "-c:a", "mp2", "-b:a",
                 "192k", "-f", "mp2"}),
         nullptr},
        // ID3v2.4 in UTF-8 with two artists, a date and a genre ID3v1 has no number for, and the ID3v1 tag
        // mutagen makes of it.
        {"mp3t-v24.mp3",
         Tagged(kPlain, "import sys\n"
                        "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TCON, TRCK, COMM\n"
                        "t = ID3()\n"
                        "t.add(TIT2(encoding=3, text=['Title 2.4']))\n"
                        "t.add(TPE1(encoding=3, text=['First', 'Second']))\n"
                        "t.add(TALB(encoding=3, text=['Album 2.4']))\n"
                        "t.add(TDRC(encoding=3, text=['2020-05-03']))\n"
                        "t.add(TCON(encoding=3, text=['Silence']))\n"
                        "t.add(TRCK(encoding=3, text=['3/12']))\n"
                        "t.add(COMM(encoding=3, lang='eng', desc='', text=['Comment 2.4']))\n"
                        "t.save(sys.argv[1], v1=2)\n"),
         "TPE1"},
        // ID3v1 alone, with a genre of the Winamp extensions.
        {"mp3t-v1.mp3",
         Tagged(kPlain, "import sys\n"
                        "from mutagen.id3 import ID3, TIT2, TPE1, TDRC, TCON, TRCK, delete\n"
                        "t = ID3()\n"
                        "t.add(TIT2(encoding=0, text=['Only v1']))\n"
                        "t.add(TPE1(encoding=0, text=['Artist v1']))\n"
                        "t.add(TDRC(encoding=0, text=['2005']))\n"
                        "t.add(TCON(encoding=0, text=['Electroclash']))\n"
                        "t.add(TRCK(encoding=0, text=['9']))\n"
                        "t.save(sys.argv[1], v1=2)\n"
                        "delete(sys.argv[1], delete_v1=False, delete_v2=True)\n"),
         nullptr},
        {"mp3t-genre.mp3",
         Ffmpeg(kSine + kStereo128 + QStringList{"-id3v2_version", "3", "-metadata", "genre=(3)Dance"}),
         nullptr},
        {"mp3t-genre0.mp3",
         Ffmpeg(kSine + kStereo128 + QStringList{"-id3v2_version", "3", "-metadata", "genre=(0)"}), nullptr},
        {"mp3t-itunes.mp3", Wrapped(kPlain, kItunesTag, QByteArray()), nullptr},
        {"mp3t-end-tags.mp3", Wrapped(kVaried + kStereoVbr + kNoTags, QByteArray(), kEndTags), nullptr},
        // An APEv2 tag with a picture, then an ID3v1 tag of the same texts.
        {"mp3t-ape.mp3",
         Tagged(kPlain, "import sys\n"
                        "from mutagen.apev2 import APEv2, APEValue, BINARY\n"
                        "from mutagen.id3 import ID3, TIT2, TPE1, delete\n"
                        "a = APEv2()\n"
                        "a['Title'] = 'Ape and v1'\n"
                        "a['Artist'] = 'Both'\n"
                        "a['Cover Art (Front)'] = APEValue(b'cover.jpg\\x00' + bytes(20000), BINARY)\n"
                        "a.save(sys.argv[1])\n"
                        "t = ID3()\n"
                        "t.add(TIT2(encoding=0, text=['Ape and v1']))\n"
                        "t.add(TPE1(encoding=0, text=['Both']))\n"
                        "t.save(sys.argv[1], v1=2)\n"
                        "delete(sys.argv[1], delete_v1=False, delete_v2=True)\n"),
         nullptr},
        // ID3v1, then an APEv2 tag: the order of no tool here.
        {"mp3t-v1-ape.mp3",
         Wrapped(kPlain, QByteArray(),
                 Id3v1("Before the APE tag", "v1 artist", 2, 17) + ApeTag("Before the APE tag")),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = ToolFixture(QString::fromLatin1(row.name), row.make);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        const QJsonObject general = MediaInfoTrack(path, "General");
        EXPECT_EQ(r.media.m_strAudioFormat,
                  QStringLiteral("MPEG-%1 %2")
                      .arg(audio["Format_Version"].toString(), audio["Format_Profile"].toString()));
        EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
        EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
        EXPECT_EQ(r.media.m_bIsVBR, audio["BitRate_Mode"].toString() == QLatin1String("VBR") ? 1 : 0);
        // The frames ffmpeg decodes: their length and bit rate, each rounded.
        const DecodedAudio decoded = DecodeAudio(path);
        EXPECT_NEAR(static_cast<double>(r.media.m_nLength), decoded.LengthMs(), 0.501);
        EXPECT_NEAR(r.media.m_nAudioRate, decoded.BitRate(), 0.501);

        EXPECT_EQ(r.document.m_strTitle, general["Title"].toString());
        EXPECT_EQ(r.tags.m_strAlbum, general["Album"].toString());
        EXPECT_EQ(r.tags.m_strYear, general["Recorded_Date"].toString());
        EXPECT_EQ(r.tags.m_strGenre, general["Genre"].toString());
        EXPECT_EQ(r.document.m_strComments, general["Comment"].toString());
        const QString total = general["Track_Position_Total"].toString();
        EXPECT_EQ(r.tags.m_strTrack,
                  general["Track_Position"].toString() + (total.isEmpty() ? "" : "/" + total));
        if (!row.severalValues) {
            EXPECT_EQ(r.tags.m_strArtist, general["Performer"].toString());
            continue;
        }
        // All the values, as mutagen reads them.
        const QString values =
            QString::fromUtf8(RunSystemPython("import sys\nfrom mutagen.id3 import ID3\nprint(' / "
                                              "'.join(ID3(sys.argv[1])[sys.argv[2]].text))",
                                              {path, QString::fromLatin1(row.severalValues)}))
                .trimmed();
        EXPECT_TRUE(values.startsWith(general["Performer"].toString() + " / "));
        EXPECT_EQ(r.tags.m_strArtist, values);
    }
}

// ffmpeg's constant-rate frames behind 8 KiB of bytes that are no frame, their Info header set to count
// 72,243 frames, cut in the middle of the 31st frame: the part of a longer stream a file may hold.
Maker PartOfAStream() {
    return [](const QString& path) {
        Ffmpeg(kSine + kStereo128 + kNoTags)(path);
        QByteArray stream = ReadAllBytes(path);
        // MPEG-1 stereo: the Info header 36 bytes into the frame, its frame count after the flags.
        EXPECT_EQ(stream.mid(36, 4), QByteArray("Info"));
        stream.replace(44, 4, Be32(72243));
        QByteArray junk(8192, '\0');
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<char>((i * 7 + 3) % 200);
        WriteAllBytes(path, junk + stream.left(30 * 417 + 200));
    };
}

// ffmpeg's two seconds of constant-rate frames, then bytes that are no whole frame.
Maker PlainThen(const std::function<QByteArray(const QByteArray& frames)>& after) {
    return [=](const QString& path) {
        Ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-ac", "2",
                           "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"} +
               kNoTags)(path);
        const QByteArray frames = ReadAllBytes(path);
        WriteAllBytes(path, frames + after(frames));
    };
}

// The length of the frames the file holds, as mediainfo counts them and ffmpeg decodes them.
TEST(Mp3Tools, LengthOfTheFramesTheFileHolds) {
    const struct {
        const char* name;
        Maker make;
        bool decoded; // ffmpeg decodes the same frames (it also decodes a cut frame's first granules)
    } rows[] = {
        // A last frame cut short is no frame.
        {"mp3t-cut-last-frame.mp3", PlainThen([](const QByteArray& frames) { return frames.left(300); }),
         false},
        {"mp3t-trailing-junk.mp3", PlainThen([](const QByteArray&) { return QByteArray(2000, '\x5A'); }),
         true},
        // Two ID3v2 tags, one after the other, before a Xing header: its frame still directly follows the
        // tags.
        {"mp3t-two-tags-xing.mp3",
         Wrapped(kVaried + kStereoVbr + kNoTags,
                 Id3Tag(3, Id3Frame(3, "TIT2", Latin1("One"))) +
                     Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Two"))),
                 QByteArray()),
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = ToolFixture(QString::fromLatin1(row.name), row.make);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        EXPECT_EQ(r.media.m_nLength, std::llround(MediaInfoNumber(audio, "Duration") * 1000));
        if (row.decoded) {
            EXPECT_NEAR(static_cast<double>(r.media.m_nLength), DecodeAudio(path).LengthMs(), 0.501);
        }
        EXPECT_EQ(r.media.m_bIsVBR, audio["BitRate_Mode"].toString() == QLatin1String("VBR") ? 1 : 0);
    }

    // Zeros after the tag are padding: the Xing header after them counts, as mediainfo reads it (ffmpeg
    // takes none there and estimates a length from the first frame's rate).
    const QString padded = ToolFixture(
        "mp3t-padded-tag-xing.mp3",
        Wrapped(kVaried + kStereoVbr + kNoTags,
                Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Padded"))) + QByteArray(100, '\0'), QByteArray()));
    const MediaRecords p = ReadThroughDispatch(padded);
    const QJsonObject paddedAudio = MediaInfoTrack(padded, "Audio");
    EXPECT_EQ(p.media.m_bIsVBR, 1);
    EXPECT_EQ(p.media.m_nLength, std::llround(MediaInfoNumber(paddedAudio, "Duration") * 1000));
    EXPECT_EQ(p.media.m_nAudioRate, KbitPerSecond(MediaInfoNumber(paddedAudio, "StreamSize") * 8 /
                                                  MediaInfoNumber(paddedAudio, "Duration")));

    // An Info header after bytes that are no frame is not the file's: ffmpeg takes one only in the frame
    // that directly follows the tags (mediainfo takes it wherever it finds the first frame).
    const QString part = ToolFixture("mp3t-part-of-a-stream.mp3", PartOfAStream());
    const MediaRecords r = ReadThroughDispatch(part);
    EXPECT_NEAR(static_cast<double>(r.media.m_nLength), DecodeAudio(part).LengthMs(), 0.501);
    EXPECT_EQ(r.media.m_nAudioRate * 1000, ProbeStream(part, "audio")["bit_rate"].toString().toInt());
    EXPECT_EQ(r.media.m_bIsVBR, 0);
}

// A VBRI header states the bytes of the stream, its own frame among them, as ffprobe and mediainfo count
// them: the bit rate is theirs.
TEST(Mp3Tools, VbriBitRateOfTheStatedBytes) {
    const QString path = ToolFixture(
        "mp3t-vbri-noise.mp3",
        WithVbriHeader(QStringList{"-f", "lavfi", "-i",
                                   "aevalsrc=exprs=0.4*(random(0)-0.5)+0.3*sin(2*PI*3000*t):s=44100:d=6",
                                   "-ac", "2", "-c:a", "libmp3lame", "-q:a", "0", "-write_xing", "0"} +
                       kNoTags));
    const MediaRecords r = ReadThroughDispatch(path);
    const QJsonObject audio = MediaInfoTrack(path, "Audio");
    EXPECT_EQ(r.media.m_bIsVBR, 1);
    EXPECT_EQ(r.media.m_nLength, std::llround(MediaInfoNumber(audio, "Duration") * 1000));
    // mediainfo gives its bit rate as a nearby standard one: its stream size over its length is the rate.
    EXPECT_EQ(r.media.m_nAudioRate,
              KbitPerSecond(MediaInfoNumber(audio, "StreamSize") * 8 / MediaInfoNumber(audio, "Duration")));
    EXPECT_EQ(r.media.m_nAudioRate,
              KbitPerSecond(ProbeFile(path)["format"].toObject()["bit_rate"].toString().toDouble()));
}

// Tags of the forms no tool here writes, on ffmpeg's frames, against mutagen's reading of them.
TEST(Mp3Tools, CraftedTagsMatchMutagen) {
    const QByteArray audio = ReadAllBytes(ToolFixture("mp3t-plain.mp3", Ffmpeg(kPlain)));
    const QByteArray falseSyncs = QByteArray("\xFF\xFB\x90\x00\xFF\xE0\xFF", 7).repeated(20);
    const QByteArray title = Latin1("Data length title");
    const struct {
        const char* name;
        QByteArray tag;
    } rows[] = {
        {"version 2.3 unsynchronised as a whole",
         Id3Tag(3,
                Unsynchronised(Id3Frame(3, "TIT2", Latin1("Before")) +
                               Id3Frame(3, "PRIV", QByteArray("owner") + '\0' + falseSyncs) +
                               Id3Frame(3, "TPE1", Latin1("After"))),
                0x80)},
        {"version 2.4 extended header, data length, unsynchronised frame, UTF-16 values",
         Id3Tag(4,
                SyncSafe(6) + QByteArray("\x01\x00", 2) +
                    Id3Frame(4, "TIT2", SyncSafe(static_cast<uint32_t>(title.size())) + title, 0x01) +
                    Id3Frame(4, "TALB", Unsynchronised(QByteArray("\0Alb\xFF\xE0x", 7)), 0x02) +
                    Id3Frame(4, "TPE1",
                             QByteArray("\x01\xFF\xFE"
                                        "A\0\0\0\xFE\xFF\0B",
                                        11)),
                0x40)},
        {"version 2.3 extended header, big-endian UTF-16",
         Id3Tag(3,
                Be32(6) + QByteArray(2, '\0') + Be32(0) +
                    Id3Frame(3, "TIT2", QByteArray("\x01\xFE\xFF\0B\0E\0 \0t\0i\0t\0l\0e", 19)),
                0x40)},
    };
    CTestFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = folder.File("crafted.mp3");
        WriteAllBytes(path, row.tag + audio);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject mutagen =
            QJsonDocument::fromJson(RunSystemPython("import sys, json\n"
                                                    "from mutagen.id3 import ID3\n"
                                                    "t = ID3(sys.argv[1])\n"
                                                    "print(json.dumps({k: ' / '.join(t[k].text) for k in "
                                                    "('TIT2', 'TPE1', 'TALB') if k in t}))\n",
                                                    {path}))
                .object();
        EXPECT_FALSE(mutagen.isEmpty());
        EXPECT_EQ(r.document.m_strTitle, mutagen["TIT2"].toString());
        EXPECT_EQ(r.tags.m_strArtist, mutagen["TPE1"].toString());
        EXPECT_EQ(r.tags.m_strAlbum, mutagen["TALB"].toString());
    }
}

// Tags of many frames, of repeated ids and of dates in parts, on ffmpeg's frames, against mediainfo's and
// ffprobe's reading of them.
TEST(Mp3Tools, CraftedTagsMatchMediaInfo) {
    const QByteArray audio = ReadAllBytes(ToolFixture("mp3t-plain.mp3", Ffmpeg(kPlain)));
    QByteArray userFrames;
    for (int i = 0; i < 250; ++i)
        userFrames += Id3Frame(3, "TXXX", Latin1("name") + '\0' + QByteArray::number(i));
    const struct {
        const char* name;
        QByteArray tag;
    } rows[] = {
        {"250 frames before the title and artist",
         Id3Tag(3, userFrames + Id3Frame(3, "TIT2", Latin1("Late title")) +
                       Id3Frame(3, "TPE1", Latin1("Late artist")))},
        {"two frames of each id",
         Id3Tag(3, Id3Frame(3, "TPE1", Latin1("piman")) + Id3Frame(3, "TPE1", Latin1("jzig")) +
                       Id3Frame(3, "TIT2", Latin1("A")) + Id3Frame(3, "TIT2", Latin1("B")) +
                       Id3Frame(3, "TALB", Latin1("Same")) + Id3Frame(3, "TALB", Latin1("Same")) +
                       Id3Frame(3, "COMM", Comment("", "first")) +
                       Id3Frame(3, "COMM", Comment("", "second")) + Id3Frame(3, "TCON", Latin1("Rock")) +
                       Id3Frame(3, "TCON", Latin1("Pop")))},
        {"year and day",
         Id3Tag(3, Id3Frame(3, "TYER", Latin1("2004")) + Id3Frame(3, "TDAT", Latin1("0312")))},
        {"day before year, and time",
         Id3Tag(3, Id3Frame(3, "TDAT", Latin1("0312")) + Id3Frame(3, "TIME", Latin1("1530")) +
                       Id3Frame(3, "TYER", Latin1("2004")))},
        {"version 2.2 year and day",
         Id3Tag(2, Id3Frame(2, "TYE", Latin1("1999")) + Id3Frame(2, "TDA", Latin1("3112")))},
        {"day of two digits",
         Id3Tag(3, Id3Frame(3, "TYER", Latin1("2004")) + Id3Frame(3, "TDAT", Latin1("12")))},
        {"day without a year", Id3Tag(3, Id3Frame(3, "TDAT", Latin1("0312")))},
        {"time without a day",
         Id3Tag(3, Id3Frame(3, "TYER", Latin1("2004")) + Id3Frame(3, "TIME", Latin1("1530")))},
        {"two years", Id3Tag(3, Id3Frame(3, "TYER", Latin1("2004")) + Id3Frame(3, "TYER", Latin1("2005")))},
        {"a recording date beside the year",
         Id3Tag(3, Id3Frame(3, "TYER", Latin1("2004")) + Id3Frame(3, "TDRC", Latin1("2006-01-02")))},
        {"genres ending in a number without a name", Id3Tag(4, Id3Frame(4, "TCON",
                                                                        QByteArray("\x03"
                                                                                   "17\0"
                                                                                   "200",
                                                                                   7)))},
        {"bracketed genres ending in a number without a name",
         Id3Tag(3, Id3Frame(3, "TCON", Latin1("(17)(200)")))},
    };
    CTestFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = folder.File("crafted.mp3");
        WriteAllBytes(path, row.tag + audio);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfoTrack(path, "General");
        EXPECT_EQ(r.document.m_strTitle, general["Title"].toString());
        EXPECT_EQ(r.tags.m_strArtist, general["Performer"].toString());
        EXPECT_EQ(r.tags.m_strAlbum, general["Album"].toString());
        EXPECT_EQ(r.tags.m_strYear, general["Recorded_Date"].toString());
        EXPECT_EQ(r.tags.m_strGenre, general["Genre"].toString());
        EXPECT_EQ(r.document.m_strComments, general["Comment"].toString());
    }
}

} // namespace
