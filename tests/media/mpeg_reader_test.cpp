// The MPEG stream reader on streams built bit by bit: detection, the header tables, the length from time
// stamps and time codes, and files that are no streams at all.
#include "media/CodecNames.h"
#include "media/MpegReader.h"
#include "media/RiffProperties.h"
#include "model/ListingOptions.h"
#include "platform/Event.h"
#include "platform/MorFile.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Writes bit fields most significant bit first.
class BitWriter {
public:
    BitWriter& Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_count == 8) {
                m_bytes.append(static_cast<char>(m_byte));
                m_byte = 0;
                m_count = 0;
            }
        }
        return *this;
    }
    BitWriter& Fields(std::initializer_list<std::pair<uint64_t, int>> fields) {
        for (const auto& [value, bits] : fields)
            Put(value, bits);
        return *this;
    }
    BitWriter& Bytes(const QByteArray& bytes) {
        for (char c : bytes)
            Put(static_cast<uint8_t>(c), 8);
        return *this;
    }
    // Pads with zero bits to the byte boundary.
    QByteArray Done() {
        while (m_count != 0)
            Put(0, 1);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    uint8_t m_byte = 0;
    int m_count = 0;
};

QByteArray StartCode(uint8_t code) {
    return QByteArray("\x00\x00\x01", 3) + static_cast<char>(code);
}

QByteArray Mpeg2Pack() {
    return StartCode(0xBA) +
           BitWriter()
               .Fields({{1, 2}, {0, 3}, {1, 1}, {0, 15}, {1, 1}, {0, 15}, {1, 1}, {0, 9}, {1, 1}})
               .Fields({{25200, 22}, {1, 1}, {1, 1}, {0x1F, 5}, {0, 3}})
               .Done();
}

// A system header announcing the given stream ids.
QByteArray SystemHeader(std::initializer_list<uint8_t> streams) {
    BitWriter w;
    w.Fields({{1, 1}, {25200, 22}, {1, 1}, {1, 6}, {0, 4}, {1, 1}, {1, 5}, {0, 1}, {0x7F, 7}});
    for (uint8_t id : streams)
        w.Fields({{id, 8}, {3, 2}, {1, 1}, {46, 13}});
    const QByteArray body = w.Done();
    return StartCode(0xBB) + BitWriter().Put(static_cast<uint64_t>(body.size()), 16).Done() + body;
}

// A PTS field with its marker bits; marker 0 breaks the first one.
QByteArray Pts(uint64_t pts, int prefix = 2, int marker = 1) {
    return BitWriter()
        .Fields({{static_cast<uint64_t>(prefix), 4},
                 {(pts >> 30) & 7, 3},
                 {static_cast<uint64_t>(marker), 1},
                 {(pts >> 15) & 0x7FFF, 15},
                 {1, 1},
                 {pts & 0x7FFF, 15},
                 {1, 1}})
        .Done();
}

// An MPEG-2 PES packet, with a PTS when pts is not negative.
QByteArray Pes(uint8_t id, int64_t pts, const QByteArray& payload, int marker = 1) {
    const QByteArray header = pts < 0 ? QByteArray() : Pts(static_cast<uint64_t>(pts), 2, marker);
    const QByteArray flags =
        BitWriter().Fields({{2, 2}, {0, 6}, {pts < 0 ? 0u : 2u, 2}, {0, 6}}).Put(header.size(), 8).Done();
    const QByteArray body = flags + header + payload;
    return StartCode(id) + BitWriter().Put(static_cast<uint64_t>(body.size()), 16).Done() + body;
}

QByteArray SequenceHeader(int width, int height, int frameRateCode, uint32_t bitRate) {
    return StartCode(0xB3) + BitWriter()
                                 .Fields({{static_cast<uint64_t>(width), 12},
                                          {static_cast<uint64_t>(height), 12},
                                          {2, 4},
                                          {static_cast<uint64_t>(frameRateCode), 4},
                                          {bitRate, 18},
                                          {1, 1},
                                          {112, 10},
                                          {0, 1},
                                          {0, 1},
                                          {0, 1}})
                                 .Done();
}

QByteArray SequenceExtension(int identifier) {
    return StartCode(0xB5) +
           BitWriter().Put(static_cast<uint64_t>(identifier), 4).Put(0x48, 8).Put(0, 36).Done();
}

QByteArray Gop(int hours, int minutes, int seconds, int pictures) {
    return StartCode(0xB8) + BitWriter()
                                 .Fields({{0, 1},
                                          {static_cast<uint64_t>(hours), 5},
                                          {static_cast<uint64_t>(minutes), 6},
                                          {1, 1},
                                          {static_cast<uint64_t>(seconds), 6},
                                          {static_cast<uint64_t>(pictures), 6},
                                          {1, 1},
                                          {0, 1}})
                                 .Done();
}

QByteArray Picture(int temporalReference) {
    return StartCode(0x00) +
           BitWriter()
               .Fields({{static_cast<uint64_t>(temporalReference), 10}, {1, 3}, {0xFFFF, 16}, {0, 1}})
               .Done();
}

// A slice with a few bytes of data: what ends the search for the next start code.
QByteArray Slice() {
    return StartCode(0x01) + QByteArray(20, '\x55');
}

QByteArray VideoPayload(int frameRateCode = 3, uint32_t bitRate = 15000, bool extension = false) {
    return SequenceHeader(720, 576, frameRateCode, bitRate) +
           (extension ? SequenceExtension(1) + Gop(0, 0, 0, 0) : Gop(0, 0, 0, 0)) + Picture(0) + Slice();
}

// MPEG audio frame header bytes: ID, layer bits, bit-rate index, sampling index, mode; unprotected.
QByteArray MpegAudio(int id, int layerBits, int bitRateIndex, int sampling, int mode) {
    return BitWriter()
               .Fields({{0xFFF, 12},
                        {static_cast<uint64_t>(id), 1},
                        {static_cast<uint64_t>(layerBits), 2},
                        {1, 1},
                        {static_cast<uint64_t>(bitRateIndex), 4},
                        {static_cast<uint64_t>(sampling), 2},
                        {0, 2},
                        {static_cast<uint64_t>(mode), 2},
                        {0, 6}})
               .Done() +
           QByteArray(40, '\x11');
}

// The same header heading a frame of length bytes in all (header included), filled with 0x11.
QByteArray MpegAudioFrame(int id, int layerBits, int bitRateIndex, int sampling, int mode, int length) {
    return MpegAudio(id, layerBits, bitRateIndex, sampling, mode).left(4) + QByteArray(length - 4, '\x11');
}

QByteArray Ac3(uint16_t sync, int fscod, int frameSizeCode, int acmod) {
    return QByteArray("\x80\x01\x00\x01", 4) +
           BitWriter()
               .Fields({{sync, 16},
                        {0, 16},
                        {static_cast<uint64_t>(fscod), 2},
                        {static_cast<uint64_t>(frameSizeCode), 6},
                        {8, 5},
                        {0, 3},
                        {static_cast<uint64_t>(acmod), 3}})
               .Done() +
           QByteArray(20, '\0');
}

QByteArray Dts(int amode, int sfreq, int rate, int pcmr) {
    return QByteArray("\x88\x01\x00\x01", 4) +
           BitWriter()
               .Fields({{0x7FFE8001, 32},
                        {1, 1},
                        {31, 5},
                        {0, 1},
                        {15, 7},
                        {1000, 14},
                        {static_cast<uint64_t>(amode), 6},
                        {static_cast<uint64_t>(sfreq), 4},
                        {static_cast<uint64_t>(rate), 5},
                        {0, 13},
                        {0, 7},
                        {static_cast<uint64_t>(pcmr), 3},
                        {0, 6}})
               .Done() +
           QByteArray(20, '\0');
}

QByteArray Lpcm(int quantisation, int frequency, int channelsMinusOne) {
    return QByteArray("\xA0\x01\x00\x01", 4) +
           BitWriter()
               .Fields({{0, 8},
                        {static_cast<uint64_t>(quantisation), 2},
                        {static_cast<uint64_t>(frequency), 2},
                        {0, 1},
                        {static_cast<uint64_t>(channelsMinusOne), 3},
                        {0x80, 8}})
               .Done() +
           QByteArray(20, '\0');
}

// A program stream of one pack per packet, ended by the end code.
QByteArray ProgramStream(std::initializer_list<QByteArray> packets, const QByteArray& systemHeader = {}) {
    QByteArray stream;
    bool first = true;
    for (const QByteArray& packet : packets) {
        stream += Mpeg2Pack() + (first ? systemHeader : QByteArray()) + packet;
        first = false;
    }
    return stream + StartCode(0xB9);
}

class MpegReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadShippedCodecTables(); }

    CMultimediaInfo Read(const QByteArray& bytes, const char* name = "t.mpg") {
        const QString path = m_folder.File(QString::fromLatin1(name));
        WriteAllBytes(path, bytes);
        const uint64_t before = CMorFile::TotalBytesTaken();
        CMultimediaInfo media;
        CMusicTagInfo tags;
        CMpegReader reader;
        m_lastResult = reader.Read(path, &media, &tags, m_context.Context());
        EXPECT_LT(CMorFile::TotalBytesTaken() - before, 4 * static_cast<uint64_t>(bytes.size()) + (2u << 20));
        EXPECT_EQ(tags, CMusicTagInfo());
        return media;
    }

    CTestFolder m_folder;
    MediaReadContext m_context;
    bool m_lastResult = false; // what the last Read's parse gave
};

TEST_F(MpegReaderTest, VideoSequenceHeaderFields) {
    const struct {
        int frameRateCode;
        uint32_t bitRate;
        bool extension;
        int32_t fps;
        int32_t videoRate;
        const char* format;
    } cases[] = {
        // The video is named by its sequence header, not by the MPEG-2 packs around it.
        {3, 15000, false, 2500, 6000, "MPEG-1 Video"},
        {1, 15000, false, 2398, 6000, "MPEG-1 Video"},
        {9, 15000, false, 0, 6000, "MPEG-1 Video"},
        {4, 0x3FFFF, false, 2997, 0, "MPEG-1 Video"},
        // A sequence extension with identifier 1 makes it MPEG-2 video.
        {3, 15000, true, 2500, 6000, "MPEG-2 Video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameRateCode);
        const CMultimediaInfo m =
            Read(ProgramStream({Pes(0xE0, 0, VideoPayload(c.frameRateCode, c.bitRate, c.extension))}));
        EXPECT_EQ(m.m_nWidth, 720);
        EXPECT_EQ(m.m_nHeight, 576);
        EXPECT_EQ(m.m_nBPP, 8);
        EXPECT_EQ(m.m_nFPS, c.fps);
        EXPECT_EQ(m.m_nVideoRate, c.videoRate);
        EXPECT_EQ(m.m_strVideoFormat, QString::fromLatin1(c.format));
    }
}

TEST_F(MpegReaderTest, AudioHeaders) {
    const struct {
        const char* name;
        uint8_t streamId;
        QByteArray payload;
        const char* format; // null: the AC-3 name of the codec table
        int32_t rate;
        int32_t frequency;
        uint8_t channels;
        uint8_t bits;
    } cases[] = {
        {"MPEG-1 Layer II", 0xC0, MpegAudio(1, 2, 12, 1, 0), "MPEG-1 Layer 2", 256, 4800, 2, 0},
        {"MPEG-2 Layer III", 0xC0, MpegAudio(0, 1, 8, 0, 3), "MPEG-2 Layer 3", 64, 2205, 1, 0},
        {"MPEG-2 Layer III 14", 0xC0, MpegAudio(0, 1, 14, 2, 1), "MPEG-2 Layer 3", 160, 1600, 2, 0},
        {"free format", 0xC0, MpegAudio(1, 1, 0, 0, 0), "MPEG-1 Layer 3", 0, 4410, 2, 0},
        {"AC-3", 0xBD, Ac3(0x0B77, 0, 20, 7), nullptr, 192, 4800, 5, 16},
        {"AC-3 bad sync", 0xBD, Ac3(0x1234, 0, 20, 7), nullptr, 0, 0, 0, 0},
        {"DTS rate 23", 0xBD, Dts(9, 13, 23, 5), "DTS", 1472, 4800, 5, 24},
        {"DTS rate 24", 0xBD, Dts(2, 8, 24, 0), "DTS", 1536, 4410, 2, 16},
        {"DTS rate 25", 0xBD, Dts(1, 4, 25, 7), "DTS", 0, 0, 2, 0},
        // A packet that does not start with a frame: the format only.
        {"DTS without sync", 0xBD, Dts(2, 8, 24, 0).replace(4, 4, "\x12\x34\x56\x78"), "DTS", 0, 0, 0, 0},
        // A payload that starts inside a frame: the frame is looked for after the pointer.
        {"AC-3 after the start", 0xBD,
         QByteArray("\x80\x01\x00\x10", 4) + QByteArray(12, '\x55') + Ac3(0x0B77, 0, 20, 7).mid(4), nullptr,
         192, 4800, 5, 16},
        {"DTS after the start", 0xBD,
         QByteArray("\x88\x01\x00\x08", 4) + QByteArray(7, '\x55') + Dts(2, 8, 24, 0).mid(4), "DTS", 1536,
         4410, 2, 16},
        // Audio data that merely starts with the sync bits (reserved bit-rate index or frequency).
        {"MPEG audio data", 0xC0, MpegAudio(1, 2, 15, 1, 0), "", 0, 0, 0, 0},
        {"MPEG audio data 2", 0xC0, MpegAudio(1, 2, 12, 3, 0), "", 0, 0, 0, 0},
        // A header counts when the next one follows a frame length on (96 bytes for MPEG-1 Layer II at
        // 32 kbit/s and 48 kHz), or the payload ends before: a payload may start inside a frame.
        {"confirmed", 0xC0, MpegAudioFrame(1, 2, 1, 1, 3, 96) + MpegAudioFrame(1, 2, 1, 1, 3, 96),
         "MPEG-1 Layer 2", 32, 4800, 1, 0},
        {"next header cut by the payload end", 0xC0,
         MpegAudioFrame(1, 2, 1, 1, 3, 96) + QByteArray("\xFF\xFD", 2), "MPEG-1 Layer 2", 32, 4800, 1, 0},
        {"not confirmed", 0xC0, MpegAudioFrame(1, 2, 1, 1, 3, 96) + QByteArray(40, '\x11'), "", 0, 0, 0, 0},
        {"next of another layer", 0xC0, MpegAudioFrame(1, 2, 1, 1, 3, 96) + MpegAudioFrame(1, 1, 1, 1, 3, 96),
         "", 0, 0, 0, 0},
        {"free format confirmed", 0xC0,
         MpegAudioFrame(1, 2, 0, 1, 0, 300) + MpegAudioFrame(1, 2, 0, 1, 0, 300), "MPEG-1 Layer 2", 0, 4800,
         2, 0},
        {"free format before a rate", 0xC0,
         MpegAudioFrame(1, 2, 0, 1, 0, 300) + MpegAudioFrame(1, 2, 1, 1, 3, 96), "", 0, 0, 0, 0},
        {"LPCM", 0xBD, Lpcm(0, 0, 1), "DVD Audio (LPCM)", 1536, 4800, 2, 16},
        {"LPCM 24 96", 0xBD, Lpcm(2, 1, 5), "DVD Audio (LPCM)", 13824, 9600, 6, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMultimediaInfo m = Read(ProgramStream({Pes(c.streamId, 0, c.payload)}));
        EXPECT_EQ(m.m_strAudioFormat, c.format ? QString::fromLatin1(c.format) : GetFourCCName(0x332D4341));
        EXPECT_EQ(m.m_nAudioRate, c.rate);
        EXPECT_EQ(m.m_nFrequency, c.frequency);
        EXPECT_EQ(m.m_nChannels, c.channels);
        EXPECT_EQ(m.m_nBPC, c.bits);
    }
}

TEST_F(MpegReaderTest, LengthIsTheLongestTimeStampSpan) {
    // Two video streams of 10 s and 20 s; audio of 5 s; a stream with one time stamp adds nothing.
    const CMultimediaInfo m = Read(ProgramStream({
        Pes(0xE0, 90000, VideoPayload()),
        Pes(0xE1, 180000, Slice()),
        Pes(0xC0, 90000, MpegAudio(1, 2, 12, 1, 0)),
        Pes(0xE0, 90000 + 900000, Slice()),
        Pes(0xC0, 90000 + 450000, MpegAudio(1, 2, 12, 1, 0)),
        Pes(0xE1, 180000 + 1800000, Slice()),
        Pes(0xE2, 500, Slice()),
    }));
    EXPECT_EQ(m.m_nLength, 20000);
    EXPECT_EQ(m.m_strAudioFormat, QStringLiteral("MPEG-1 Layer 2"));

    // A time stamp that went backwards contributes nothing; one that passed the top of the 33-bit clock and
    // started again counts on.
    EXPECT_EQ(Read(ProgramStream({Pes(0xE0, 900000, VideoPayload()), Pes(0xE0, 9000, Slice())})).m_nLength,
              0);
    constexpr int64_t kClockTop = int64_t{1} << 33;
    EXPECT_EQ(Read(ProgramStream({Pes(0xE0, kClockTop - 90000, VideoPayload()), Pes(0xE0, 270000, Slice())}))
                  .m_nLength,
              4000);
}

TEST_F(MpegReaderTest, LengthCountsTheFramesAfterTheLastTimeStamp) {
    // MPEG-1 Layer II, mono, 32 kbit/s at 48 kHz: frames of 96 bytes and 24 ms.
    const QByteArray frame = MpegAudioFrame(1, 2, 1, 1, 3, 96);
    // AC-3 at 48 kHz and 32 kbit/s: frames of 128 bytes and 32 ms, after the substream header.
    const QByteArray ac3 = Ac3(0x0B77, 0, 0, 2).mid(4).leftJustified(128, '\0');
    const QByteArray substream("\x80\x01\x00\x01", 4);
    const struct {
        const char* name;
        std::initializer_list<QByteArray> packets;
        int64_t length;
    } cases[] = {
        {"frames of the last stamp",
         {Pes(0xC0, 0, frame + frame), Pes(0xC0, 90000, frame + frame + frame)},
         1072},
        {"a frame carried into the next packet",
         {Pes(0xC0, 0, frame), Pes(0xC0, 90000, frame + frame.left(50)),
          Pes(0xC0, -1, frame.mid(50) + frame)},
         1072},
        {"a header cut by the packet",
         {Pes(0xC0, 0, frame), Pes(0xC0, 90000, frame + frame.left(2)), Pes(0xC0, -1, frame.mid(2))},
         1048},
        // Bytes that look like a header whose next frame does not follow.
        {"a payload starting inside a frame",
         {Pes(0xC0, 0, frame.left(4) + QByteArray(26, '\x11') + frame + frame)},
         48},
        {"AC-3", {Pes(0xBD, 0, substream + ac3 + ac3), Pes(0xBD, 90000, substream + ac3)}, 1032},
        // 25 pictures a second.
        {"pictures",
         {Pes(0xE0, 0, VideoPayload()), Pes(0xE0, 90000, Picture(1) + Slice() + Picture(2) + Slice())},
         1080},
        // A picture of a later group without a stamp has no time of its own, as mediainfo reads it.
        {"a picture of a later group",
         {Pes(0xE0, 0, VideoPayload()), Pes(0xE0, 90000, Picture(1) + Slice()),
          Pes(0xE0, -1, Gop(0, 0, 1, 0) + Picture(0) + Slice())},
         1040},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(ProgramStream(c.packets)).m_nLength, c.length);
    }
}

TEST_F(MpegReaderTest, FirstConfirmedAudioHeaderStands) {
    // MPEG-1 Layer II, mono, 32 kbit/s at 48 kHz, whose next frame confirms it; and a header whose frame runs
    // past its payload, as bytes inside a frame can look.
    const QByteArray confirmed = MpegAudioFrame(1, 2, 1, 1, 3, 96) + MpegAudioFrame(1, 2, 1, 1, 3, 96);
    const QByteArray runOn = MpegAudio(0, 1, 8, 0, 0);
    const struct {
        const char* name;
        QByteArray first;
        QByteArray second;
        const char* format;
        int32_t frequency;
        uint8_t channels;
    } cases[] = {
        {"confirmed, then run-on", confirmed, runOn, "MPEG-1 Layer 2", 4800, 1},
        {"run-on, then confirmed", runOn, confirmed, "MPEG-1 Layer 2", 4800, 1},
        {"run-on only", runOn, runOn, "MPEG-2 Layer 3", 2205, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMultimediaInfo m = Read(ProgramStream({Pes(0xC0, 0, c.first), Pes(0xC0, 90000, c.second)}));
        EXPECT_EQ(m.m_strAudioFormat, QString::fromLatin1(c.format));
        EXPECT_EQ(m.m_nFrequency, c.frequency);
        EXPECT_EQ(m.m_nChannels, c.channels);
    }
}

TEST_F(MpegReaderTest, DetectionAndBrokenPackets) {
    const QByteArray stream = ProgramStream(
        {Pes(0xE0, 0, VideoPayload()), Pes(0xC0, 0, MpegAudio(1, 2, 12, 1, 0)), Pes(0xE0, 90000, Slice())},
        SystemHeader({0xE0, 0xC0}));
    // Garbage before the first pack header is searched through.
    CMultimediaInfo m = Read(QByteArray(40, '\x12') + stream);
    EXPECT_EQ(m.m_nWidth, 720);
    EXPECT_EQ(m.m_strAudioFormat, QStringLiteral("MPEG-1 Layer 2"));
    EXPECT_EQ(m.m_nLength, 1000);

    // A wrong marker bit in a PTS ends the reading: the audio packet after it is never seen.
    m = Read(ProgramStream({Pes(0xE0, 0, Slice(), 0), Pes(0xC0, 0, MpegAudio(1, 2, 12, 1, 0))}));
    EXPECT_TRUE(m.m_strAudioFormat.isEmpty());
    // The pack layer names no video format.
    EXPECT_TRUE(m.m_strVideoFormat.isEmpty());

    // Thirty start codes that are neither pack nor sequence header: not a stream.
    QByteArray noise;
    for (int i = 0; i < 31; ++i)
        noise += StartCode(0x20) + QByteArray(5, 'x');
    EXPECT_EQ(Read(noise + stream), CMultimediaInfo());
    EXPECT_EQ(Read(QByteArray(4096, '\0')), CMultimediaInfo());
}

TEST_F(MpegReaderTest, TransportStreamNeedsRepeatedSyncBytes) {
    // TypeScript source starting with "G" is not a transport stream.
    QByteArray source = "GREETING = 'hello';\nexport const x = 1;\n";
    while (source.size() < 1000)
        source += "console.log(GREETING);\n";
    EXPECT_EQ(Read(source, "greeting.ts"), CMultimediaInfo());
    EXPECT_FALSE(m_lastResult);
    // A file too short to show a second sync byte is taken on its first; the container is no video
    // format.
    EXPECT_EQ(Read(QByteArray("G") + QByteArray(99, ' '), "g.ts"), CMultimediaInfo());
    EXPECT_TRUE(m_lastResult);

    // Packets of PID 0x100 carrying video PES packets with time stamps 4 s apart.
    QByteArray ts;
    for (int64_t pts : {0, 360000}) {
        const QByteArray pes = Pes(0xE0, pts, pts == 0 ? VideoPayload() : Slice());
        QByteArray packet = QByteArray("\x47\x41\x00\x10", 4) + pes;
        packet += QByteArray(188 - packet.size(), '\xFF');
        ts += packet;
        ts += QByteArray("\x47\x1F\xFF\x10", 4) + QByteArray(184, '\xFF');
    }
    const CMultimediaInfo m = Read(ts, "video.ts");
    EXPECT_EQ(m.m_strVideoFormat, QStringLiteral("MPEG-1 Video"));
    EXPECT_EQ(m.m_nWidth, 720);
    EXPECT_EQ(m.m_nLength, 4000);
}

TEST_F(MpegReaderTest, ElementaryStreamLengthFromTimeCodes) {
    const struct {
        const char* name;
        std::initializer_list<int> first; // hours, minutes, seconds, pictures
        std::initializer_list<int> last;
        int lastReference;
        int64_t length;
    } cases[] = {
        {"one minute", {0, 0, 0, 0}, {0, 1, 0, 0}, 0, 60000},
        {"pictures after the last time code", {0, 0, 0, 0}, {0, 0, 10, 5}, 20, 11000},
        {"over midnight", {23, 59, 59, 0}, {0, 0, 1, 0}, 0, 2000},
        {"backwards beyond a day", {31, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = c.first.begin();
        const auto l = c.last.begin();
        const QByteArray es = SequenceHeader(352, 288, 3, 0x3FFFF) + Gop(f[0], f[1], f[2], f[3]) +
                              Picture(0) + Slice() + Gop(l[0], l[1], l[2], l[3]) + Picture(c.lastReference) +
                              Slice();
        const CMultimediaInfo m = Read(es);
        EXPECT_EQ(m.m_strVideoFormat, QStringLiteral("MPEG-1 Video"));
        EXPECT_EQ(m.m_nWidth, 352);
        EXPECT_EQ(m.m_nFPS, 2500);
        EXPECT_EQ(m.m_nLength, c.length);
        EXPECT_EQ(m.m_nVideoRate, c.length ? std::lround(es.size() * 8.0 / c.length) : 0);
    }
    // With a bit rate in the sequence header the length follows from the file size.
    const QByteArray es = SequenceHeader(352, 288, 3, 2500) + Gop(0, 0, 0, 0) + Picture(0) + Slice();
    const CMultimediaInfo m = Read(es);
    EXPECT_EQ(m.m_nVideoRate, 1000);
    EXPECT_EQ(m.m_nLength, es.size() * 8 / 1000);
}

TEST_F(MpegReaderTest, StopEndsLongSearches) {
    // A large file whose first byte makes it a transport stream candidate but whose search for a start
    // code runs through it: a stop set before the read ends it within the first MiB or two.
    const QByteArray bytes(8 << 20, '\x12');
    const QString path = m_folder.File(QStringLiteral("noise.mpg"));
    WriteAllBytes(path, bytes);
    ListingOptions options;
    CAmEvent stop(true, true);
    const CAmReadContext context(options, nullptr, &stop, nullptr);
    CMultimediaInfo media;
    CMpegReader reader;
    const uint64_t before = CMorFile::TotalBytesTaken();
    EXPECT_FALSE(reader.Read(path, &media, nullptr, context));
    EXPECT_LE(CMorFile::TotalBytesTaken() - before, 3u * CMorFile::kWindowSize);
}

TEST_F(MpegReaderTest, VideoCdFileGoesToTheStreamReader) {
    // A RIFF file of form CDXA holds the program stream in its data chunk.
    const QByteArray stream = ProgramStream(
        {Pes(0xE0, 0, VideoPayload()), Pes(0xC0, 0, MpegAudio(1, 2, 12, 1, 0)), Pes(0xE0, 450000, Slice())});
    QByteArray riff = QByteArray("CDXA") + QByteArray("fmt \x10\0\0\0", 8) + QByteArray(16, '\0') + "data";
    const uint32_t size = static_cast<uint32_t>(stream.size());
    riff += QByteArray(reinterpret_cast<const char*>(&size), 4) + stream;
    const uint32_t riffSize = static_cast<uint32_t>(riff.size());
    const QString path = m_folder.File(QStringLiteral("avseq01.dat"));
    WriteAllBytes(path, QByteArray("RIFF") + QByteArray(reinterpret_cast<const char*>(&riffSize), 4) + riff);
    MediaRecords r;
    ReadRiffProperties(path, r.Pointers(), m_context.Context());
    EXPECT_EQ(r.media.m_strVideoFormat, QStringLiteral("MPEG-1 Video"));
    EXPECT_EQ(r.media.m_nWidth, 720);
    EXPECT_EQ(r.media.m_strAudioFormat, QStringLiteral("MPEG-1 Layer 2"));
    EXPECT_EQ(r.media.m_nLength, 5000);
}

} // namespace
