// The MP3 reader on frames and tags built byte by byte: frame search, samples per frame of each layer,
// Xing and sampled bit rates, ID3v1 and ID3v2 values, and tags that end before their fields do.
#include "media/MediaDispatch.h"
#include "media/Mp3Reader.h"
#include "model/ListingOptions.h"
#include "platform/Event.h"
#include "platform/MorFile.h"
#include "tests/media/id3_builders.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray Header(uint8_t b1, uint8_t b2, uint8_t b3) {
    return QByteArray(1, '\xFF') + static_cast<char>(b1) + static_cast<char>(b2) + static_cast<char>(b3);
}

// count frames of the header's size, each filled with fill.
QByteArray Frames(const QByteArray& header, int count, char fill = '\0') {
    Mp3FrameHeader h;
    EXPECT_TRUE(CMp3Reader::ParseFrameHeader(reinterpret_cast<const uint8_t*>(header.constData()), h));
    QByteArray frames;
    for (int i = 0; i < count; ++i)
        frames += header + QByteArray(h.frameSize - 4, fill);
    return frames;
}

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417-byte frames.
const QByteArray kLayer3 = Header(0xFB, 0x90, 0x40);

class Mp3ReaderTest : public ::testing::Test {
protected:
    MediaRecords Read(const QByteArray& bytes) {
        const QString path = m_folder.File(QStringLiteral("t.mp3"));
        WriteAllBytes(path, bytes);
        const uint64_t before = CMorFile::TotalBytesTaken();
        MediaRecords r = ReadThroughDispatch(path);
        EXPECT_LT(CMorFile::TotalBytesTaken() - before, 4 * static_cast<uint64_t>(bytes.size()) + (2u << 20));
        return r;
    }
    CTestFolder m_folder;
};

TEST_F(Mp3ReaderTest, ConstantBitRateLengthByLayerAndVersion) {
    const struct {
        const char* name;
        QByteArray header;
        const char* format;
        int32_t frequency;
        uint8_t channels;
        int32_t rate;
        int samples; // per frame
    } cases[] = {
        {"MPEG-1 Layer III", kLayer3, "MPEG-1 Layer 3", 4410, 2, 128, 1152},
        {"MPEG-1 Layer I", Header(0xFF, 0x14, 0xC0), "MPEG-1 Layer 1", 4800, 1, 32, 384},
        {"MPEG-1 Layer II", Header(0xFD, 0xC4, 0x00), "MPEG-1 Layer 2", 4800, 2, 256, 1152},
        {"MPEG-2 Layer II", Header(0xF5, 0x80, 0x00), "MPEG-2 Layer 2", 2205, 2, 64, 1152},
        {"MPEG-2 Layer III", Header(0xF3, 0x84, 0xC0), "MPEG-2 Layer 3", 2400, 1, 64, 576},
        {"MPEG-2.5 Layer III", Header(0xE3, 0x88, 0xC0), "MPEG-2.5 Layer 3", 800, 1, 64, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3FrameHeader h;
        ASSERT_TRUE(CMp3Reader::ParseFrameHeader(reinterpret_cast<const uint8_t*>(c.header.constData()), h));
        const int count = 200;
        const MediaRecords r = Read(QByteArray(100, '\x33') + Frames(c.header, count));
        EXPECT_EQ(r.media.m_strAudioFormat, QString::fromLatin1(c.format));
        EXPECT_EQ(r.media.m_nFrequency, c.frequency);
        EXPECT_EQ(r.media.m_nChannels, c.channels);
        EXPECT_EQ(r.media.m_nAudioRate, c.rate);
        EXPECT_EQ(r.media.m_bIsVBR, 0);
        const int64_t hz = c.frequency * 10;
        EXPECT_EQ(r.media.m_nLength, (int64_t{c.samples} * 1000 * count + hz / 2) / hz);
    }
}

TEST_F(Mp3ReaderTest, VariableBitRate) {
    // A Xing header with the frame count: 32 bytes of side information after the header.
    QByteArray first = kLayer3 + QByteArray(32, '\0') + "Xing" + Be32(3) + Be32(1000) + Be32(99999);
    first += QByteArray(417 - first.size(), '\0');
    const QByteArray audio = first + Frames(kLayer3, 10);
    MediaRecords r = Read(audio);
    EXPECT_EQ(r.media.m_bIsVBR, 1);
    const int64_t length = (1152LL * 1000 * 1000 + 22050) / 44100;
    EXPECT_EQ(r.media.m_nLength, length);
    EXPECT_EQ(r.media.m_nAudioRate, (audio.size() * 8 + length / 2) / length);

    // Without Xing, frames of different bit rates: the average sampled frame size gives the count.
    const QByteArray low = Header(0xFB, 0x50, 0x40); // 64 kbit/s, 208 bytes
    QByteArray mixed;
    for (int i = 0; i < 100; ++i)
        mixed += Frames(i % 2 ? low : kLayer3, 1);
    r = Read(mixed);
    EXPECT_EQ(r.media.m_bIsVBR, 1);
    // 50 frames of each size: 31250 bytes, 2612 ms, 95.7 kbit/s; the sample sees a few of them.
    EXPECT_NEAR(static_cast<double>(r.media.m_nLength), 100 * 1152 * 1000 / 44100.0, 261);
    EXPECT_NEAR(r.media.m_nAudioRate, 96, 10);
}

TEST_F(Mp3ReaderTest, FrameSearch) {
    // A frame header not confirmed by a second one is no frame; records stay empty, tags included.
    const MediaRecords none = Read(Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Title"))) + kLayer3 +
                                   QByteArray(2000, '\0') + Id3v1("T", "A", 1, 1));
    EXPECT_EQ(none.media, CMultimediaInfo());
    EXPECT_EQ(none.tags, CMusicTagInfo());
    EXPECT_TRUE(none.document.m_strTitle.isEmpty());

    // An ID3v2 size that reaches past the file: the search starts at 0 and still finds the frames.
    QByteArray big = Id3Tag(3, QByteArray()) + Frames(kLayer3, 20);
    big.replace(6, 4, SyncSafe(1 << 20));
    EXPECT_EQ(Read(big).media.m_nAudioRate, 128);

    // Frames after a long run of bytes that are no frame; across window boundaries.
    EXPECT_EQ(Read(QByteArray(50000, '\xFF') + Frames(kLayer3, 20)).media.m_nFrequency, 4410);

    // Unconfirmed candidates near the end of every 8192-byte window (windows overlap by two bytes): the
    // search still reads the file once.
    QByteArray decoys(4 << 20, '\0');
    for (qsizetype at = 8150; at + 4 < decoys.size(); at += 8190)
        decoys.replace(at, 4, kLayer3);
    EXPECT_EQ(Read(decoys).media, CMultimediaInfo());

    // Two frame headers inside an ID3v1 tag of a 128-byte file: the audio size must not wrap.
    QByteArray tag = Id3v1("", "", 0, 0);
    const QByteArray layer1 = Header(0xFF, 0x14, 0x00); // 32-byte frames
    tag.replace(3, 4, layer1);
    tag.replace(35, 4, layer1);
    const MediaRecords tiny = Read(tag);
    EXPECT_EQ(tiny.media.m_strAudioFormat, QStringLiteral("MPEG-1 Layer 1"));
    EXPECT_EQ(tiny.media.m_nLength, 0);

    // Each frame confirmed by a free-format header (no bit rate stated, 4 bytes with its padding): the frames
    // are counted without one, and the file is read (it once divided by zero).
    QByteArray freeFormat;
    for (int i = 0; i < 100; ++i)
        freeFormat += Frames(Header(0xFF, 0x14, 0xC0), 1) + Header(0xFF, 0x06, 0xC0);
    const MediaRecords free = Read(freeFormat);
    EXPECT_EQ(free.media.m_strAudioFormat, QStringLiteral("MPEG-1 Layer 1"));
    EXPECT_EQ(free.media.m_nFrequency, 4800);
}

TEST_F(Mp3ReaderTest, TagValues) {
    const QByteArray audio = Frames(kLayer3, 10);
    // ID3v2.3 against ID3v1.1: each field from ID3v2 where it has one, the frames of one id joined; a
    // comment with a description is none.
    const QByteArray v23 =
        Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Title v2")) + Id3Frame(3, "TPE1", Latin1("Artv2")) +
                      Id3Frame(3, "TCON", Latin1("(17)")) + Id3Frame(3, "TIT3", Latin1("Sub\r\ntitle")) +
                      Id3Frame(3, "COMM", Comment("desc", "described")) +
                      Id3Frame(3, "TIT2", Latin1("second title frame")));
    MediaRecords r = Read(v23 + audio + Id3v1("A longer v1 title", "Artv1", 200, 255));
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Title v2 / second title frame"));
    EXPECT_EQ(r.tags.m_strArtist, QStringLiteral("Artv2"));
    EXPECT_EQ(r.tags.m_strTrack, QStringLiteral("200"));
    EXPECT_EQ(r.tags.m_strGenre, QStringLiteral("Rock"));
    EXPECT_EQ(r.tags.m_strAlbum, QStringLiteral("Album"));
    EXPECT_EQ(r.tags.m_strYear, QStringLiteral("1999"));
    EXPECT_EQ(r.document.m_strComments, QStringLiteral("v1 comment"));
    EXPECT_EQ(r.document.m_strSubject, QStringLiteral("Sub  title"));
    EXPECT_EQ(r.media.m_nLength, (1152LL * 1000 * 10 + 22050) / 44100);
    // ID3v1 genre 255 is none.
    EXPECT_TRUE(Read(audio + Id3v1("T", "A", 1, 255)).tags.m_strGenre.isEmpty());

    // Genre numbers in brackets become names in every version; the refinement after them stays.
    const struct {
        int version;
        const char* id;
        QByteArray text;
        const char* genre;
    } genres[] = {
        {2, "TCO", Latin1("(17)"), "Rock"},
        {3, "TCON", Latin1("(0)"), "Blues"},
        {3, "TCON", Latin1("(3)(17)"), "Dance / Rock"},
        {3, "TCON", Latin1("(4)Eurodisco"), "Disco / Eurodisco"},
        {3, "TCON", Latin1("((bracketed)"), "(bracketed)"},
        {3, "TCON", Latin1("(255)"), ""},
        {4, "TCON",
         QByteArray("\x03"
                    "17\0Jazz",
                    8),
         "Rock / Jazz"},
    };
    for (const auto& g : genres) {
        SCOPED_TRACE(g.text.toStdString());
        EXPECT_EQ(Read(Id3Tag(g.version, Id3Frame(g.version, g.id, g.text)) + audio).tags.m_strGenre,
                  QString::fromLatin1(g.genre));
    }

    // Encodings: UTF-16 with a byte-order mark, UTF-16BE and UTF-8 of version 2.4.
    const QByteArray utf16 = QByteArray("\x01\xFF\xFE", 3) + QByteArray("T\0i\0t\0l\0\xE9\0\0\0", 12);
    r = Read(Id3Tag(3, Id3Frame(3, "TIT2", utf16)) + audio);
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Titl\u00E9"));
    r = Read(Id3Tag(4, Id3Frame(4, "TPE1", QByteArray("\x02\0A\0r\0t", 7)) +
                           Id3Frame(4, "TIT2", QByteArray("\x03") + "Gr\xC3\xBC\xC3\x9F" + '\0')) +
             audio);
    EXPECT_EQ(r.tags.m_strArtist, QStringLiteral("Art"));
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Gr\u00FC\u00DF"));

    // A frame with its own unsynchronisation: 00 after FF is removed.
    r = Read(Id3Tag(4, Id3Frame(4, "TALB", QByteArray("\x00\xFF\x00x", 4), 0x02)) + audio);
    EXPECT_EQ(r.tags.m_strAlbum, QString::fromLatin1("\xFFx"));
}

TEST_F(Mp3ReaderTest, TagsThatEndEarly) {
    const QByteArray audio = Frames(kLayer3, 10);
    const struct {
        const char* name;
        QByteArray frame;
    } cases[] = {
        {"COMM of 2 bytes", Id3Frame(3, "COMM", QByteArray("\0e", 2))},
        {"UTF-16 COMM whose description ends at the last unit", Id3Frame(3, "COMM",
                                                                         QByteArray("\x01"
                                                                                    "eng\xFF\xFE"
                                                                                    "d\0\0\0",
                                                                                    10))},
        {"UTF-16 COMM without text BOM", Id3Frame(3, "COMM",
                                                  QByteArray("\x01"
                                                             "eng\0\0\xFF",
                                                             7))},
        {"odd UTF-16 frame", Id3Frame(3, "TIT2",
                                      QByteArray("\x01\xFF\xFE"
                                                 "A\0B",
                                                 6))},
        {"BOM cut", Id3Frame(3, "TIT2", QByteArray("\x01\xFF", 2))},
        {"UTF-8 COMM without terminator", Id3Frame(4, "COMM",
                                                   QByteArray("\x03"
                                                              "engdescription",
                                                              15))},
        {"frame larger than the tag", Id3Frame(3, "TIT2", Latin1("x")).replace(4, 4, Be32(0xFFFFF))},
        {"extended header beyond the file", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray tag =
            c.frame.isEmpty() ? Id3Tag(3, QByteArray(6, '\x7F'), 0x40) : Id3Tag(3, c.frame);
        const MediaRecords r = Read(tag + audio);
        EXPECT_EQ(r.media.m_nAudioRate, 128);
        EXPECT_EQ(r.media.m_nLength, (1152LL * 1000 * 10 + 22050) / 44100);
        EXPECT_TRUE(r.document.m_strComments.isEmpty());
    }
    // The odd byte of a UTF-16 text is dropped, its whole units kept.
    EXPECT_EQ(Read(Id3Tag(3, cases[3].frame) + audio).document.m_strTitle, QStringLiteral("A"));
}

// The peak resident memory of this process in bytes (VmHWM); -1 when it cannot be read.
qint64 PeakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The peak memory after its reset to the present use, where the kernel allows it; -1 where it does not.
qint64 ResetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    return PeakMemory();
}

TEST_F(Mp3ReaderTest, TagClaimingMoreThanTheFileHolds) {
    // An unsynchronised tag whose header claims 256 MiB, in a file of a few KiB: the reader sets aside what
    // the file holds, not what the tag claims.
    QByteArray tag = Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Claimed")), 0x80);
    tag.replace(6, 4, SyncSafe(0x0FFFFFFF));
    const QByteArray file = tag + Frames(kLayer3, 20);
    Read(file);
    const qint64 before = ResetPeakMemory();
    if (before < 0)
        GTEST_SKIP() << "the peak memory of the process cannot be reset here";
    const MediaRecords r = Read(file);
    EXPECT_LT(PeakMemory() - before, 4 << 20);
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Claimed"));
    EXPECT_EQ(r.media.m_nAudioRate, 128);
}

TEST_F(Mp3ReaderTest, StopEndsTheFrameSearch) {
    // No frame in 8 MiB: with the run asked to stop, the search ends within its first MiB or two.
    const QString path = m_folder.File(QStringLiteral("noise.mp3"));
    WriteAllBytes(path, QByteArray(8 << 20, '\x21'));
    ListingOptions options;
    CAmEvent stop(true, true);
    const CAmReadContext context(options, nullptr, &stop, nullptr);
    MediaRecords r;
    const uint64_t before = CMorFile::TotalBytesTaken();
    EXPECT_FALSE(ReadMp3Properties(path, r.Pointers(), &context));
    EXPECT_LE(CMorFile::TotalBytesTaken() - before, 3u * CMorFile::kWindowSize);
}

TEST_F(Mp3ReaderTest, FrameSearchEndsAfterItsReach) {
    // A sparse 64 GiB file named .mp3 that holds no frame: the search gives up after its reach, with
    // nothing listed, instead of reading the file to its end.
    const QString sparse = m_folder.File(QStringLiteral("s.mp3"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(ftruncate(file.handle(), off_t{64} << 30), 0);
    }
    MediaRecords none;
    const uint64_t before = CMorFile::TotalBytesTaken();
    EXPECT_FALSE(ReadMp3Properties(sparse, none.Pointers()));
    EXPECT_LE(CMorFile::TotalBytesTaken() - before,
              CMp3Reader::kFrameSearchReach + 2 * CMorFile::kWindowSize);
    EXPECT_EQ(none.media, CMultimediaInfo());

    // A real MP3 behind a tag and junk: found while its first frame lies inside the reach, not beyond.
    const QString plain = m_folder.File(QStringLiteral("plain.mp3"));
    RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:a", "libmp3lame", "-b:a",
                       "128k", "-write_xing", "0", "-id3v2_version", "0", plain});
    const QByteArray audio = ReadAllBytes(plain);
    ASSERT_GT(audio.size(), 10000);
    const MediaRecords expected = Read(audio);
    ASSERT_EQ(expected.media.m_nAudioRate, 128);
    ASSERT_EQ(expected.media.m_nFrequency, 4410);
    const QByteArray tag = Id3Tag(3, Id3Frame(3, "TIT2", Latin1("Title")));
    const qsizetype reach = static_cast<qsizetype>(CMp3Reader::kFrameSearchReach);
    const struct {
        const char* name;
        qsizetype junk;
        bool found;
    } cases[] = {
        {"1 MiB of junk", 1 << 20, true},
        {"junk up to just inside the reach", reach - 8192, true},
        {"junk past the reach", reach + 8192, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = Read(tag + QByteArray(c.junk, '\x5A') + audio);
        if (c.found) {
            EXPECT_EQ(r.media, expected.media);
            EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Title"));
        } else {
            EXPECT_EQ(r.media, CMultimediaInfo());
            EXPECT_TRUE(r.document.m_strTitle.isEmpty());
        }
    }
}

} // namespace
