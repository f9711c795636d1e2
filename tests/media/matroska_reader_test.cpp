// The Matroska reader on element trees built by the test: tracks and their codec data, the length and
// frame values, block bit rates and the encoder's own bit rate, and trees made to trip a reader.
#include "media/CodecNames.h"
#include "media/MatroskaReader.h"
#include "platform/MorFile.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray Id(uint32_t id) {
    QByteArray b(4, '\0');
    qToBigEndian(id, b.data());
    while (b.size() > 1 && b[0] == '\0')
        b.remove(0, 1);
    return b;
}

QByteArray Size(uint64_t n) {
    if (n < 0x7F)
        return QByteArray(1, static_cast<char>(0x80 | n));
    QByteArray b(8, '\0');
    qToBigEndian(n, b.data());
    b[0] = '\x01';
    return b;
}

QByteArray El(uint32_t id, const QByteArray& body) {
    return Id(id) + Size(static_cast<uint64_t>(body.size())) + body;
}

QByteArray Uint(uint32_t id, uint64_t value) {
    QByteArray b(8, '\0');
    qToBigEndian(value, b.data());
    while (b.size() > 1 && b[0] == '\0')
        b.remove(0, 1);
    return El(id, b);
}

QByteArray Float(uint32_t id, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    QByteArray b(8, '\0');
    qToBigEndian(bits, b.data());
    return El(id, b);
}

QByteArray Le(uint32_t value, int bytes) {
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return b.left(bytes);
}

constexpr uint32_t kSegment = 0x18538067, kInfo = 0x1549A966, kTracks = 0x1654AE6B, kTrackEntry = 0xAE,
                   kCluster = 0x1F43B675, kSimpleBlock = 0xA3, kCodecPrivate = 0x63A2;

QByteArray Ebml() {
    return El(0x1A45DFA3, El(0x4282, "matroska"));
}

QByteArray Info(double duration, bool withScale = true) {
    QByteArray body = withScale ? Uint(0x2AD7B1, 1000000) : QByteArray();
    if (duration > 0)
        body += Float(0x4489, duration);
    return El(kInfo, body);
}

QByteArray VideoTrack(int number, const char* codec, const QByteArray& codecPrivate, uint64_t defaultDuration,
                      const QByteArray& extra = QByteArray()) {
    return El(kTrackEntry, Uint(0xD7, number) + Uint(0x83, 1) + El(0x86, codec) +
                               (codecPrivate.isNull() ? QByteArray() : El(kCodecPrivate, codecPrivate)) +
                               Uint(0x23E383, defaultDuration) + extra +
                               El(0xE0, Uint(0xB0, 1280) + Uint(0xBA, 720)));
}

QByteArray AudioTrack(int number, const char* codec, const QByteArray& codecPrivate = QByteArray()) {
    return El(kTrackEntry, Uint(0xD7, number) + Uint(0x83, 2) + El(0x86, codec) +
                               (codecPrivate.isNull() ? QByteArray() : El(kCodecPrivate, codecPrivate)) +
                               El(0xE1, Float(0xB5, 48000) + Uint(0x9F, 6) + Uint(0x6264, 16)));
}

QByteArray Block(int track, const QByteArray& data) {
    return El(kSimpleBlock,
              QByteArray(1, static_cast<char>(0x80 | track)) + QByteArray("\0\0\x80", 3) + data);
}

QByteArray Cluster(uint64_t timecode, const QByteArray& blocks) {
    return El(kCluster, Uint(0xE7, timecode) + blocks);
}

// An H.264 unit with a 4-byte length.
QByteArray Nal(const QByteArray& unit) {
    QByteArray b(4, '\0');
    qToBigEndian(static_cast<uint32_t>(unit.size()), b.data());
    return b + unit;
}

// The encoder-settings message of the H.264 encoder, holding text.
QByteArray EncoderSettings(const QByteArray& text) {
    const QByteArray uuid = QByteArray::fromHex("DC45E9BDE6D948B7962CD820D923EEEF");
    const QByteArray payload = uuid + text + '\0';
    return Nal(QByteArray("\x06\x05", 2) + static_cast<char>(payload.size()) + payload + '\x80');
}

const QByteArray kAvcConfig = QByteArray::fromHex("0164001FFFE1");

QByteArray Segment(const QByteArray& body) {
    return El(kSegment, body);
}

// An audio track whose Audio element holds what is given, and its codec data and content encodings.
QByteArray AudioTrackOf(int number, const char* codec, const QByteArray& audio,
                        const QByteArray& more = QByteArray()) {
    return El(kTrackEntry, Uint(0xD7, number) + Uint(0x83, 2) + El(0x86, codec) + more + El(0xE1, audio));
}

// A SimpleBlock with these lacing flags (0x02 Xiph, 0x06 EBML, 0x04 fixed sizes) and lace header.
QByteArray LacedBlock(int track, uint8_t lacing, const QByteArray& laces, const QByteArray& data) {
    return El(kSimpleBlock, QByteArray(1, static_cast<char>(0x80 | track)) + QByteArray("\0\0", 2) +
                                static_cast<char>(0x80 | lacing) + laces + data);
}

// MPEG-1 layer III frames of 44.1 kHz joint stereo: 128 kbit/s (417 bytes) and 64 kbit/s (208 bytes).
const QByteArray kMp3Frame128 = QByteArray::fromHex("FFFB9064") + QByteArray(413, '\0');
const QByteArray kMp3Frame64 = QByteArray::fromHex("FFFB5064") + QByteArray(204, '\0');

class MatroskaReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadShippedCodecTables(); }

    CMultimediaInfo Read(const QByteArray& bytes) {
        const QString path = Path();
        WriteAllBytes(path, bytes);
        const uint64_t before = CMorFile::TotalBytesTaken();
        QElapsedTimer timer;
        timer.start();
        const MediaRecords r = ReadThroughDispatch(path);
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_LT(CMorFile::TotalBytesTaken() - before, 4 * static_cast<uint64_t>(bytes.size()) + (2u << 20));
        return r.media;
    }
    // The file the last Read wrote.
    QString Path() const { return m_folder.File(QStringLiteral("t.mkv")); }
    CTestFolder m_folder;
};

TEST_F(MatroskaReaderTest, TracksLengthAndRates) {
    const QByteArray videoData =
        EncoderSettings("x264 - core 164 - options: rc=abr bitrate=2500 ratetol=1.0") +
        Nal(QByteArray(300, '\x25'));
    const QByteArray audioData(1000, '\x0B');
    QByteArray clusters;
    for (int i = 0; i < 3; ++i)
        clusters += Cluster(i * 1000, Block(1, videoData) + Block(2, audioData));
    const QByteArray tracks =
        El(kTracks, VideoTrack(1, "V_MPEG4/ISO/AVC", kAvcConfig, 41708333) + AudioTrack(2, "A_AC3"));
    CMultimediaInfo m = Read(Ebml() + Segment(Info(10000) + tracks + clusters));
    EXPECT_EQ(m.m_nLength, 10000);
    EXPECT_EQ(m.m_nFPS, 2398);
    EXPECT_EQ(m.m_nFrames, 240);
    EXPECT_EQ(m.m_nWidth, 1280);
    EXPECT_EQ(m.m_nHeight, 720);
    EXPECT_EQ(m.m_strVideoFormat, QStringLiteral("MPEG4/ISO/AVC"));
    EXPECT_EQ(m.m_nVideoRate, 2500);
    EXPECT_EQ(m.m_strAudioFormat, QStringLiteral("AC3"));
    EXPECT_EQ(m.m_nFrequency, 4800);
    EXPECT_EQ(m.m_nChannels, 6);
    EXPECT_EQ(m.m_nBPC, 16);
    // No rate is stated for the audio: its blocks' bytes are not taken for one.
    EXPECT_EQ(m.m_nAudioRate, 0);

    // Without "bitrate=" the video rate is not known either.
    const QByteArray plain = Nal(QByteArray("\x65", 1) + QByteArray(500, '\x25'));
    m = Read(Ebml() + Segment(Info(10000) + tracks + Cluster(0, Block(1, plain))));
    EXPECT_EQ(m.m_nVideoRate, 0);

    // No TimecodeScale and no Duration: 1 ms ticks, no length, no frames, no rates below ten clusters.
    m = Read(Ebml() + Segment(Info(0, false) + tracks + clusters));
    EXPECT_EQ(m.m_nLength, 0);
    EXPECT_EQ(m.m_nFrames, 0);
    EXPECT_EQ(m.m_nAudioRate, 0);
    EXPECT_EQ(m.m_nFPS, 2398);
}

TEST_F(MatroskaReaderTest, TenClustersBoundTheBlocks) {
    const QByteArray tracks = El(kTracks, AudioTrack(2, "A_VORBIS"));
    QByteArray clusters;
    for (int i = 0; i < 14; ++i)
        clusters += Cluster(i * 1000, Block(2, QByteArray(996, '\x01')));
    // The blocks' bytes give no rate: a Vorbis track without its headers states none.
    const CMultimediaInfo m = Read(Ebml() + Segment(Info(0) + tracks + clusters));
    EXPECT_EQ(m.m_strAudioFormat, QStringLiteral("VORBIS"));
    EXPECT_EQ(m.m_nAudioRate, 0);
}

TEST_F(MatroskaReaderTest, WindowsCodecTracks) {
    QByteArray bitmap = Le(40, 4) + Le(320, 4) + Le(240, 4) + Le(1, 2) + Le(24, 2) + QByteArray("XVID") +
                        QByteArray(20, '\0');
    QByteArray wave =
        Le(0x1234, 2) + Le(2, 2) + Le(44100, 4) + Le(16000, 4) + Le(4, 2) + Le(16, 2) + Le(0, 2);
    const CMultimediaInfo m =
        Read(Ebml() + Segment(Info(5000) + El(kTracks, VideoTrack(1, "V_MS/VFW/FOURCC", bitmap, 40000000) +
                                                           AudioTrack(2, "A_MS/ACM", wave))));
    EXPECT_EQ(m.m_strVideoFormat, GetFourCCName(0x44495658));
    EXPECT_EQ(m.m_nBPP, 24);
    EXPECT_EQ(m.m_nFPS, 2500);
    // A format tag the table does not name: no format, the rate from the average bytes per second.
    EXPECT_TRUE(GetTwoCCName(0x1234).isEmpty());
    EXPECT_TRUE(m.m_strAudioFormat.isEmpty());
    EXPECT_EQ(m.m_nAudioRate, 128);

    // Codec data shorter than its header: the missing bytes read as zero.
    const CMultimediaInfo s =
        Read(Ebml() +
             Segment(Info(5000) + El(kTracks, VideoTrack(1, "V_MS/VFW/FOURCC", bitmap.left(10), 40000000))));
    EXPECT_EQ(s.m_nBPP, 0);
    EXPECT_EQ(s.m_nWidth, 1280);

    // Codec data present but empty, on each kind of track whose header is copied from it: nothing is
    // copied, and the track's own elements still count.
    const QByteArray empty("");
    const struct {
        const char* name;
        QByteArray tracks;
    } emptyData[] = {
        {"video for Windows", VideoTrack(1, "V_MS/VFW/FOURCC", empty, 40000000)},
        {"audio", AudioTrack(1, "A_MS/ACM", empty)},
        {"both", VideoTrack(1, "V_MS/VFW/FOURCC", empty, 40000000) + AudioTrack(2, "A_MS/ACM", empty)},
    };
    for (const auto& c : emptyData) {
        SCOPED_TRACE(c.name);
        const CMultimediaInfo e = Read(Ebml() + Segment(Info(5000) + El(kTracks, c.tracks)));
        EXPECT_EQ(e.m_nLength, 5000);
        EXPECT_EQ(e.m_nBPP, 0);
        EXPECT_EQ(e.m_nWidth, c.tracks.contains("V_MS") ? 1280 : 0);
        EXPECT_EQ(e.m_nFrequency, c.tracks.contains("A_MS") ? 4800 : 0); // units of 10 Hz
    }
}

TEST_F(MatroskaReaderTest, SkippedAndMisplacedElements) {
    // Tags are skipped whole: a TrackType inside them would otherwise come before any track.
    const QByteArray tags = El(0x1254C367, Uint(0x83, 1) + QByteArray(50, '\x42'));
    const QByteArray tracks = El(kTracks, AudioTrack(1, "A_OPUS"));
    EXPECT_EQ(Read(Ebml() + Segment(tags + Info(3000) + tracks)).m_strAudioFormat, QStringLiteral("OPUS"));

    // A track value before any TrackEntry: nothing is stored for the file.
    EXPECT_EQ(Read(Ebml() + Segment(Info(3000) + El(kTracks, Uint(0x83, 1) + AudioTrack(1, "A_OPUS")))),
              CMultimediaInfo());
    // Elements whose size runs past the file keep what came before them.
    const CMultimediaInfo cut = Read(Ebml() + Segment(Info(3000) + tracks + Id(kCluster) + Size(1 << 30)));
    EXPECT_EQ(cut.m_strAudioFormat, QStringLiteral("OPUS"));
    EXPECT_EQ(cut.m_nLength, 3000);
}

TEST_F(MatroskaReaderTest, CraftedTrees) {
    // Masters nested in themselves, nine bytes a level, far deeper than the stack would take.
    QByteArray nested;
    for (int i = 0; i < 200000; ++i)
        nested += QByteArray("\xA0\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9);
    EXPECT_EQ(Read(Ebml() + Segment(Info(3000) + El(kCluster, nested))).m_nLength, 3000);

    // Header stripping that removes all four length bytes, and units of length 0: the scan must end.
    const QByteArray stripping =
        El(0x6D80, El(0x6240, El(0x5034, Uint(0x4254, 3) + El(0x4255, QByteArray(4, '\0')))));
    QByteArray blocks;
    for (int i = 0; i < 50; ++i)
        blocks += Block(1, QByteArray(20000, '\x01'));
    CMultimediaInfo m =
        Read(Ebml() + Segment(Info(3000) +
                              El(kTracks, VideoTrack(1, "V_MPEG4/ISO/AVC", kAvcConfig, 40000000, stripping)) +
                              Cluster(0, blocks)));
    // Its frames state no rate.
    EXPECT_EQ(m.m_nVideoRate, 0);

    // An AVC configuration too short to hold the length size: four bytes are taken.
    m = Read(Ebml() +
             Segment(Info(3000) +
                     El(kTracks, VideoTrack(1, "V_MPEG4/ISO/AVC", QByteArray("\x01\x64", 2), 40000000)) +
                     Cluster(0, Block(1, EncoderSettings("x bitrate=777 x")))));
    EXPECT_EQ(m.m_nVideoRate, 777);

    // Numbers beyond the fields: saturated, never undefined.
    const double huge = 1e300;
    m = Read(Ebml() +
             Segment(Info(huge) + El(kTracks, VideoTrack(1, "V_VP9", QByteArray(), 101) +
                                                  El(kTrackEntry, Uint(0xD7, 2) + Uint(0x83, 2) +
                                                                      El(0xE1, Float(0xB5, huge))))));
    EXPECT_EQ(m.m_nLength, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m.m_nFrames, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m.m_nFrequency, std::numeric_limits<int32_t>::max());
    m = Read(Ebml() +
             Segment(Info(std::numeric_limits<double>::quiet_NaN()) + El(kTracks, AudioTrack(1, "A_OPUS"))));
    EXPECT_EQ(m.m_nLength, 0);

    // Thousands of tracks: the reader keeps the first 1024.
    QByteArray many;
    for (int i = 1; i <= 3000; ++i)
        many += El(kTrackEntry, Uint(0xD7, i) + Uint(0x83, 2) + El(0x86, "A_PCM/INT/LIT"));
    QByteArray manyBlocks;
    for (int i = 0; i < 2000; ++i)
        manyBlocks += Block(1, QByteArray(10, '\0'));
    m = Read(Ebml() + Segment(Info(1000) + El(kTracks, many) + Cluster(0, manyBlocks)));
    EXPECT_EQ(m.m_strAudioFormat, QStringLiteral("PCM/INT/LIT"));
    EXPECT_EQ(m.m_nAudioRate, 0);

    // A number whose first byte is zero ends the walk at once.
    EXPECT_EQ(Read(QByteArray(1 << 20, '\0')), CMultimediaInfo());
}

TEST_F(MatroskaReaderTest, AudioValuesLeftOutOrStatedInFrames) {
    const QByteArray stereo = Float(0xB5, 44100) + Uint(0x9F, 2);
    const QByteArray stripping =
        El(0x6D80, El(0x6240, El(0x5034, Uint(0x4254, 3) + El(0x4255, QByteArray::fromHex("FFFB")))));
    QByteArray plain;
    QByteArray varying;
    for (int i = 0; i < 4; ++i) {
        plain += Block(1, kMp3Frame128);
        varying += Block(1, i == 2 ? kMp3Frame64 : kMp3Frame128);
    }
    const QByteArray two = kMp3Frame128 + kMp3Frame128;
    const struct {
        const char* name;
        QByteArray track;
        QByteArray blocks;
    } cases[] = {
        // The first frame of each block states the rate, behind the lace sizes of any lacing.
        {"MP3 frames", AudioTrackOf(1, "A_MPEG/L3", stereo), plain},
        {"Xiph lacing", AudioTrackOf(1, "A_MPEG/L3", stereo), LacedBlock(1, 0x02, "\x01\xFF\xA2", two)},
        {"EBML lacing", AudioTrackOf(1, "A_MPEG/L3", stereo), LacedBlock(1, 0x06, "\x01\x41\xA1", two)},
        {"fixed lacing", AudioTrackOf(1, "A_MPEG/L3", stereo), LacedBlock(1, 0x04, "\x01", two)},
        // Header stripping keeps the frames' first two bytes in the track's settings.
        {"stripped headers", AudioTrackOf(1, "A_MPEG/L3", stereo, stripping), Block(1, kMp3Frame128.mid(2))},
        // Frames of two rates state none.
        {"variable rate", AudioTrackOf(1, "A_MPEG/L3", stereo), varying},
        // Channels and rate left out are 1 and 8000 Hz.
        {"defaults", AudioTrackOf(1, "A_PCM/INT/LIT", Uint(0x6264, 16)), Block(1, QByteArray(1600, '\0'))},
        // HE-AAC: the output rate over the core's.
        {"output rate", AudioTrackOf(1, "A_AAC", Float(0xB5, 22050) + Float(0x78B5, 44100)), QByteArray()},
        {"SBR in the codec data",
         AudioTrackOf(1, "A_AAC", Float(0xB5, 22050), El(kCodecPrivate, QByteArray::fromHex("138856E5A0"))),
         QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMultimediaInfo m =
            Read(Ebml() + Segment(Info(2000) + El(kTracks, c.track) + Cluster(0, c.blocks)));
        const QJsonObject audio = MediaInfoTrack(Path(), "Audio");
        ASSERT_FALSE(audio.isEmpty());
        EXPECT_EQ(m.m_nAudioRate, std::lround(MediaInfoNumber(audio, "BitRate") / 1000));
        EXPECT_EQ(m.m_nChannels, MediaInfoNumber(audio, "Channels"));
        EXPECT_EQ(m.m_nFrequency, static_cast<int32_t>(MediaInfoNumber(audio, "SamplingRate")) / 10);
    }
}

} // namespace
