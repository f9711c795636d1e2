// Crafted files: sizes that point backwards, counts that the file does not back, deep nesting and
// numbers out of range. Each read must end soon, take a bounded number of bytes from the file and keep
// what it could read.
#include "media/FlvProperties.h"
#include "media/MediaDispatch.h"
#include "model/Utilities.h"
#include "platform/MorFile.h"
#include "tests/media/byte_builders.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace {

QByteArray Zeros(qsizetype n) {
    return QByteArray(n, '\0');
}
// Copies the double's bits into an integer and writes them big-endian, the byte form of an AMF0
// number.
QByteArray BeDouble(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    return Be64(bits);
}

// MP4 boxes.
QByteArray Atom(const char* type, const QByteArray& body = QByteArray()) {
    // The 32-bit size counts the 8-byte header and the body, so Atom("free") is 8 bytes and
    // Atom("mdat", Zeros(1 << 20)) is 1048584.
    return Be32(static_cast<uint32_t>(8 + body.size())) + QByteArray(type, 4) + body;
}
// A full box puts four zero bytes of version and flags before the body.
QByteArray Full(const char* type, const QByteArray& body) {
    return Atom(type, Zeros(4) + body);
}
QByteArray Ftyp() {
    return Atom("ftyp", QByteArray("isom\0\0\0\0", 8));
}

// ASF objects; GUIDs in file byte order.
QByteArray Guid(const char* text) {
    // Converts text to file byte order: the first three groups are reversed, 4, 2 and 2 bytes, and
    // the last eight bytes keep their order, so a GUID beginning 75B22630 is written starting 30
    // 26 B2 75.
    const QByteArray hex = QByteArray(text).replace("-", "");
    const QByteArray raw = QByteArray::fromHex(hex);
    QByteArray out;
    for (int i : {3, 2, 1, 0, 5, 4, 7, 6})
        out.append(raw[i]);
    return out + raw.mid(8);
}
// GUIDs of the object kinds built below; kUnknownGuid matches none of them.
const QByteArray kHeaderGuid = Guid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
const QByteArray kFileGuid = Guid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
const QByteArray kStreamGuid = Guid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
const QByteArray kExtensionGuid = Guid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
const QByteArray kAudioGuid = Guid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
const QByteArray kVideoGuid = Guid("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");
const QByteArray kUnknownGuid = Guid("00000000-0000-0000-0000-000000000001");

QByteArray AsfObject(const QByteArray& guid, const QByteArray& body) {
    // The 64-bit size counts the 16-byte GUID, the 8-byte size field and the body.
    return guid + Le64(static_cast<uint64_t>(24 + body.size())) + body;
}
QByteArray AsfHeader(const QList<QByteArray>& objects, uint32_t count = 0) {
    QByteArray body;
    for (const QByteArray& o : objects)
        body += o;
    // Header object: GUID, a size of its 30-byte header plus all children, the child count and two
    // reserved bytes; a count of 0 means the real number of objects, and a nonzero count lets a
    // test claim children it does not hold.
    return kHeaderGuid + Le64(static_cast<uint64_t>(30 + body.size())) +
           Le32(count ? count : static_cast<uint32_t>(objects.size())) + QByteArray("\x01\x02", 2) + body;
}
QByteArray AsfFileProperties(uint64_t playDuration, uint64_t preroll, uint32_t maxBitRate) {
    // File properties with only the play duration, preroll and maximum bit rate set; the 12 zero
    // bytes before the rate leave the flags and both packet sizes at 0.
    return AsfObject(kFileGuid,
                     Zeros(40) + Le64(playDuration) + Le64(0) + Le64(preroll) + Zeros(12) + Le32(maxBitRate));
}
QByteArray AsfStream(const QByteArray& type, int number, const QByteArray& data) {
    // Stream properties: stream type, a zero error-correction type, a zero time offset, the length
    // of the type-specific data, a zero error-correction length, the stream number in the flags
    // word, a reserved double word, then the data.
    return AsfObject(kStreamGuid, type + Zeros(16) + Le64(0) + Le32(static_cast<uint32_t>(data.size())) +
                                      Le32(0) + Le16(static_cast<uint16_t>(number)) + Le32(0) + data);
}
QByteArray WaveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                      uint16_t bits) {
    // An 18-byte wave format with block align fixed at 4 and no extra bytes; callers needing the
    // 16-byte form take left(16).
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(bytesPerSecond) + Le16(4) + Le16(bits) + Le16(0);
}

// RIFF chunks.
QByteArray Chunk(const char* id, const QByteArray& body) {
    // A body of odd size is followed by one zero pad byte that the size field does not count.
    QByteArray c = QByteArray(id, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1)
        c.append('\0');
    return c;
}
QByteArray Riff(const char* form, const QByteArray& body) {
    // The RIFF size counts the four-byte form type plus the body.
    return "RIFF" + Le32(static_cast<uint32_t>(4 + body.size())) + QByteArray(form, 4) + body;
}

// FLV tags and AMF0 values.
QByteArray Flv(const QList<QByteArray>& tags, uint8_t flags = 5) {
    // FLV header: signature and version 1, the flags byte, a header size of 9 and a first
    // previous-tag size of 0; the flags default to 5, audio and video, and one test passes 4,
    // audio alone.
    QByteArray out = QByteArray("FLV\x01", 4) + char(flags) + Be32(9) + Be32(0);
    for (const QByteArray& t : tags)
        out += t;
    return out;
}
QByteArray Tag(uint8_t type, const QByteArray& data, uint32_t time = 0) {
    // Tag header: type, 24-bit data size capped at 0xFFFFFF, the low 24 bits of the time, then its
    // high byte, and a zero stream ID; the tag ends with its own total size, 11 plus the data,
    // which is not capped.
    const uint32_t size = static_cast<uint32_t>(std::min<qsizetype>(data.size(), 0xFFFFFF));
    return QByteArray(1, char(type)) + Be32(size).mid(1) + Be32(time & 0xFFFFFF).mid(1) + char(time >> 24) +
           Zeros(3) + data + Be32(static_cast<uint32_t>(11 + data.size()));
}
QByteArray AmfString(const QByteArray& s) {
    return QByteArray(1, '\x02') + Be16(static_cast<uint16_t>(s.size())) + s;
}
QByteArray AmfKey(const QByteArray& s) {
    return Be16(static_cast<uint16_t>(s.size())) + s;
}
QByteArray AmfNumber(double d) {
    return QByteArray(1, '\x00') + BeDouble(d);
}
QByteArray MetaData(const QList<QPair<QByteArray, QByteArray>>& pairs) {
    // An onMetaData value as an ECMA array: marker 8, the pair count, each key and value, and the
    // object end 00 00 09.
    QByteArray body = AmfString("onMetaData") + '\x08' + Be32(static_cast<uint32_t>(pairs.size()));
    for (const auto& [key, value] : pairs)
        body += AmfKey(key) + value;
    return body + QByteArray("\x00\x00\x09", 3);
}

class CraftedMedia : public ::testing::Test {
protected:
    // Reads a crafted file through the dispatch: it must end within seconds and take fewer than four
    // times its size plus 2 MiB from the file.
    MediaRecords Read(const char* name, const QByteArray& bytes) {
        const QString path = m_folder.File(QString::fromLatin1(name));
        WriteAllBytes(path, bytes);
        // CMorFile keeps a running total of bytes taken, so the difference after the read is what
        // this one read took.
        const uint64_t before = CMorFile::TotalBytesTaken();
        QElapsedTimer timer;
        timer.start();
        MediaRecords r = ReadThroughDispatch(path);
        EXPECT_LT(timer.elapsed(), 5000) << name;
        EXPECT_LT(CMorFile::TotalBytesTaken() - before, 4 * static_cast<uint64_t>(bytes.size()) + (2u << 20))
            << name;
        return r;
    }
    CTestFolder m_folder;
};

TEST_F(CraftedMedia, Mp4SizesAndCountsThatDoNotHold) {
    // One MiB of media data after the movie box gives the oversized table counts something to run
    // into.
    const QByteArray mdat = Atom("mdat", Zeros(1 << 20));
    const QByteArray hdlr = Full("hdlr", Zeros(4) + "vide" + Zeros(13));
    // Each table claims 0xFFFFFFFF entries while holding at most one, so following the counts
    // would walk far past the boxes.
    const QByteArray tables = Full("stsd", Be32(0xFFFFFFFF) + Be32(4) + "avc1") +
                              Full("stts", Be32(0xFFFFFFFF)) + Full("stsz", Be32(0) + Be32(0xFFFFFFFF));
    const QByteArray trak = Atom("trak", Atom("tref", Be32(4) + "hint") +
                                             Atom("mdia", hdlr + Atom("minf", Atom("stbl", tables))));
    // A time scale of 1000 and a duration of 4000 give the 4000 ms expected of tables.mp4.
    const QByteArray mvhd = Full("mvhd", Be32(0) + Be32(0) + Be32(1000) + Be32(4000) + Zeros(80));
    // largesize0 and largesize8 give a size of 1 and a 64-bit size of 0 or 8, less than the
    // 16-byte header it needs; size3 is below any header; data_small's data box is only 8 bytes.
    // huge_duration has time scale 1 and duration 0xFFFFFFFF, so the length is 4294967295 s,
    // 4294967295000 ms, which must not wrap.
    const struct {
        const char* name;
        QByteArray bytes;
        int64_t length;
    } cases[] = {
        {"largesize0.mp4", Ftyp() + Be32(1) + "free" + Be64(0) + Zeros(32), 0},
        {"largesize8.mp4", Ftyp() + Be32(1) + "free" + Be64(8) + Zeros(32), 0},
        {"size3.mp4", Ftyp() + Be32(3) + "free" + Zeros(64), 0},
        // The table counts run past their boxes into the media data that follows.
        {"tables.mp4", Ftyp() + Atom("moov", mvhd + trak) + mdat, 4000},
        {"data_small.mp4",
         Atom("moov", Atom("udta", Full("meta", Atom("ilst", Atom("\xa9nam", Be32(8) + "data"))))), 0},
        {"huge_duration.mp4",
         Ftyp() + Atom("moov", Full("mvhd", Be32(0) + Be32(0) + Be32(1) + Be32(0xFFFFFFFF) + Zeros(80))),
         4294967295000LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = Read(c.name, c.bytes);
        EXPECT_EQ(r.media.m_nLength, c.length);
    }
    // The stts total is only what the box holds: no entries, no frames.
    EXPECT_EQ(Read("tables.mp4", cases[3].bytes).media.m_nFrames, 0);
}

TEST_F(CraftedMedia, Mp4ItemTextsAndTrack) {
    // A data atom: a type word, 1 for the texts here and 0 for the track number, four zero bytes,
    // then the value.
    const auto data = [](int type, const QByteArray& value) {
        return Atom("data", Be32(static_cast<uint32_t>(type)) + Zeros(4) + value);
    };
    // The 5000-byte comment is expected to be dropped, the track atom holds track 5 of 9, and the
    // artist text ends at its NUL so the bytes after it are not kept.
    const QByteArray ilst = Atom("ilst", Atom("\xa9nam", data(1, "Title")) +
                                             Atom("\xa9"
                                                  "cmt",
                                                  data(1, QByteArray(5000, 'c'))) +
                                             Atom("trkn", data(0, Be16(0) + Be16(5) + Be16(9) + Be16(0))) +
                                             Atom("\xa9"
                                                  "ART",
                                                  data(1, QByteArray("Artist\0junk", 11))));
    const QByteArray file =
        Ftyp() + Atom("moov", Atom("udta", Full("meta", Full("hdlr", Zeros(4) + "mdir" + Zeros(13)) + ilst)));
    const QString path = m_folder.File("items.mp4");
    WriteAllBytes(path, file);
    // Read through the dispatch directly, without the time and byte bounds of Read.
    const MediaRecords r = ReadThroughDispatch(path);
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Title"));
    EXPECT_TRUE(r.document.m_strComments.isEmpty());
    EXPECT_EQ(r.tags.m_strTrack, QStringLiteral("5"));
    EXPECT_EQ(r.tags.m_strArtist, QStringLiteral("Artist"));
}

TEST_F(CraftedMedia, Mp4WaveBoxesNestedDeep) {
    // An audio sample entry whose configuration is a QuickTime wave box nested 200000 deep.
    constexpr uint32_t kDepth = 200000;
    QByteArray nested;
    nested.reserve(kDepth * 8);
    for (uint32_t i = 0; i < kDepth; ++i)
        nested += Be32((kDepth - i) * 8) + "wave";
    // Sound sample entry: six reserved bytes, data reference 1, eight zero bytes, 1 channel, 16
    // bits, four zero bytes and the 16.16 rate 44100.0, then the nested boxes.
    const QByteArray entry = Atom("mp4a", Zeros(6) + Be16(1) + Zeros(8) + Be16(1) + Be16(16) + Zeros(4) +
                                              Be32(44100u << 16) + nested);
    const QByteArray hdlr = Full("hdlr", Zeros(4) + "soun" + Zeros(13));
    const QByteArray stbl = Atom("stbl", Full("stsd", Be32(1) + entry));
    const MediaRecords r =
        Read("waves.mp4", Ftyp() + Atom("moov", Atom("trak", Atom("mdia", hdlr + Atom("minf", stbl)))));
    // m_nFrequency is kept in tens of hertz, so 44100 Hz reads as 4410, and the deep nesting must
    // not stop the rate and channels being read.
    EXPECT_EQ(r.media.m_nFrequency, 4410);
    EXPECT_EQ(r.media.m_nChannels, 1);
}

// An MP3 stream whose wave format states no average rate: the first frame header in its first payload
// states it. Packets of 256 bytes, the audio stream numbered 2.
TEST_F(CraftedMedia, AsfMpegAudioRateOfTheFirstPayload) {
    constexpr int kPacketSize = 256;
    const QByteArray frame = QByteArray::fromHex("FFFB9064") + Zeros(28); // MPEG-1 Layer III, 128 kbit/s
    const QByteArray other = QByteArray("other stream");
    // Payloads of stream number, replicated data and data, each with a word of length.
    const auto payloads = [](const QList<std::pair<int, QByteArray>>& list, const QByteArray& replicated) {
        // The payload flags byte holds the payload count in its low bits with 0x80 above it.
        QByteArray out = QByteArray(1, static_cast<char>(0x80 | list.size()));
        for (const auto& [stream, data] : list)
            out += QByteArray(1, static_cast<char>(stream)) + QByteArray(1, '\0') + Le32(0) +
                   QByteArray(1, static_cast<char>(replicated.size())) + replicated +
                   Le16(static_cast<uint16_t>(data.size())) + data;
        return out;
    };
    // A packet of several payloads: byte-wide stream number, media object number and replicated data
    // length, a double word of offset; its send time and duration.
    const auto packet = [](const QByteArray& errorCorrection, const QByteArray& body) {
        // After any error-correction bytes come two flag bytes and six zero bytes of send time and
        // duration, then the payloads; the packet is zero-padded to exactly 256 bytes.
        const QByteArray p = errorCorrection + QByteArray("\x01\x5D", 2) + Zeros(6) + body;
        return p + Zeros(kPacketSize - p.size());
    };
    const auto file = [&](const QByteArray& dataGuid, const QList<QByteArray>& packets) {
        // Both packet sizes are 256 and the maximum bit rate is 0, so the reader can step through
        // the data packet by packet.
        const QByteArray properties =
            AsfObject(kFileGuid, Zeros(40) + Le64(30000000) + Le64(0) + Le64(0) + Le32(0) +
                                     Le32(kPacketSize) + Le32(kPacketSize) + Le32(0));
        // The audio stream is numbered 2 and its wave format states 0 bytes per second, so the
        // rate can only come from a frame header.
        const QByteArray audio = AsfStream(kAudioGuid, 2, WaveFormat(0x55, 2, 44100, 0, 0));
        // Data object: GUID, a size of its 50-byte header plus the packets, a zero file ID, the
        // packet count and two reserved bytes.
        QByteArray data = dataGuid + Le64(static_cast<uint64_t>(50 + packets.size() * kPacketSize)) +
                          Zeros(16) + Le64(static_cast<uint64_t>(packets.size())) + QByteArray("\x01\x01", 2);
        for (const QByteArray& p : packets)
            data += p;
        return AsfHeader({properties, audio}) + data;
    };
    const QByteArray dataGuid = Guid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
    // Eight bytes of replicated data whose first word, 32, equals the frame's size.
    const QByteArray replicated = Le32(32) + Le32(0);
    const struct {
        const char* name;
        QByteArray bytes;
        // no-frame carries no frame header in stream 2, no-data-object hides the packets behind an
        // unknown GUID, and in overlong every two-byte 32, the payload length among them, becomes
        // 4000, more than a 256-byte packet holds; each gives a rate of 0.
        int32_t audioRate;
    } cases[] = {
        {"first.asf", file(dataGuid, {packet({}, payloads({{1, other}, {2, frame}}, replicated))}), 128},
        // Error correction data before the packet's flags.
        {"ecc.asf", file(dataGuid, {packet(QByteArray("\x82\0\0", 3), payloads({{2, frame}}, replicated))}),
         128},
        // A compressed payload: one byte of replicated data, then sub-payloads each after its length.
        {"compressed.asf",
         file(dataGuid, {packet({}, payloads({{2, QByteArray(1, static_cast<char>(frame.size())) + frame}},
                                             QByteArray(1, '\x28')))}),
         128},
        // The stream's first payload is in the second packet.
        {"second.asf",
         file(dataGuid, {packet({}, payloads({{1, other}}, replicated)),
                         packet({}, payloads({{2, frame}}, replicated))}),
         128},
        {"no-frame.asf", file(dataGuid, {packet({}, payloads({{2, other}}, replicated))}), 0},
        {"no-data-object.asf", file(kUnknownGuid, {packet({}, payloads({{2, frame}}, replicated))}), 0},
        // A payload that claims more than its packet holds.
        {"overlong.asf",
         file(dataGuid, {packet({}, payloads({{2, frame}}, replicated).replace(Le16(32), Le16(4000)))}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name, c.bytes).media.m_nAudioRate, c.audioRate);
    }
}

TEST_F(CraftedMedia, AsfObjectsThatDoNotHold) {
    // Audio stream 1 at 44100 Hz with 16000 bytes per second, which reads as 16000 * 8 = 128
    // kbit/s.
    const QByteArray audio = AsfStream(kAudioGuid, 1, WaveFormat(0x161, 2, 44100, 16000, 16));
    // Video stream 2: width 320, height 240, a reserved byte and a format size word, 14 zero bytes
    // of bitmap header, 24 bits per pixel and compression WMV2.
    const QByteArray video = AsfStream(kVideoGuid, 2,
                                       Le32(320) + Le32(240) + Zeros(3) + Zeros(14) + Le16(24) +
                                           QByteArray("WMV2", 4) + Zeros(20));
    // objsize0 and streamsize0 claim 0xFFFFFFFF children and put a child of size 0 first, which
    // must not loop; hdrext_big gives a header extension whose data claims 0xFFFFFFFF bytes and
    // holds a child of size near 2^64. For normal and rates a play duration of 1800000000
    // hundred-nanosecond units is 180000 ms, less the 3000 ms preroll, 177000 ms.
    const struct {
        const char* name;
        QByteArray bytes;
        int64_t length;
        int32_t videoRate;
    } cases[] = {
        {"objsize0.asf",
         kHeaderGuid + Le64(54) + Le32(0xFFFFFFFF) + "\x01\x02" + kUnknownGuid + Le64(0) + Zeros(64), 0, 0},
        {"streamsize0.asf",
         kHeaderGuid + Le64(108) + Le32(0xFFFFFFFF) + "\x01\x02" + kStreamGuid + Le64(0) + Zeros(118), 0, 0},
        {"hdrext_big.asf",
         kHeaderGuid + Le64(100) + Le32(1) + "\x01\x02" + kExtensionGuid + Le64(46) + Zeros(18) +
             Le32(0xFFFFFFFF) + kUnknownGuid + Le64(0xFFFFFFFFFFFFFFF0ull) + Zeros(1 << 20),
         0, 0},
        // A live capture: play duration 0 and a preroll of 3 s give a length of 0, not 49 days.
        {"live.asf", AsfHeader({AsfFileProperties(0, 3000, 1000000)}), 0, 0},
        // The file's maximum bit rate is no video rate, less the audio's or not.
        {"normal.asf", AsfHeader({AsfFileProperties(1800000000, 3000, 1500000), audio, video}), 177000, 0},
        {"rates.asf", AsfHeader({AsfFileProperties(1800000000, 3000, 100000), audio, video}), 177000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = Read(c.name, c.bytes);
        EXPECT_EQ(r.media.m_nLength, c.length);
        EXPECT_EQ(r.media.m_nVideoRate, c.videoRate);
    }
    // Read again to check the stream values too: 44100 Hz kept as 4410, and 16000 bytes per second
    // as 128 kbit/s.
    const MediaRecords r = Read("normal.asf", cases[4].bytes);
    EXPECT_EQ(r.media.m_nWidth, 320);
    EXPECT_EQ(r.media.m_nHeight, 240);
    EXPECT_EQ(r.media.m_nBPP, 24);
    EXPECT_EQ(r.media.m_strVideoFormat, QStringLiteral("Windows Media Video 8 (WMV2)"));
    EXPECT_EQ(r.media.m_strAudioFormat, QStringLiteral("WMA version 2"));
    EXPECT_EQ(r.media.m_nFrequency, 4410);
    EXPECT_EQ(r.media.m_nAudioRate, 128);
}

TEST_F(CraftedMedia, RiffSizesThatDoNotHold) {
    // Main AVI header whose stream count is 1 and whose width field is 0xFFFFFFFF.
    QByteArray avih = "avih" + Le32(56) + Zeros(24) + Le32(1) + Zeros(4) + Le32(0xFFFFFFFF) + Zeros(20);
    // The stream list claims 4 bytes, only its "strl" type, while a stream header and an empty
    // format chunk follow it, so the list's end falls inside its own contents.
    QByteArray strl = "LIST" + Le32(4) + "strl" + "strh" + Le32(56) + "vids" + Zeros(52) + "strf" + Le32(0);
    QByteArray hdrl =
        "LIST" + Le32(static_cast<uint32_t>(4 + avih.size() + strl.size())) + "hdrl" + avih + strl;
    // Many stream lists that each claim 4 bytes.
    QByteArray many = hdrl;
    for (int i = 0; i < 20000; ++i)
        many += strl;
    // fmt_small has a 2-byte format chunk and a data chunk claiming 0xFFFFFFFF bytes; info_under
    // has a LIST of size 2, smaller than its INFO type, holding an item that claims 0xFFFFFFFF
    // bytes.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"strl_backward.avi", Riff("AVI ", hdrl)},
        {"strl_many.avi", Riff("AVI ", many) + Zeros(1 << 20)},
        {"fmt_small.wav",
         "RIFF" + Le32(100) + "WAVE" + "fmt " + Le32(2) + "\x01\x00" + "data" + Le32(0xFFFFFFFF)},
        {"info_under.wav",
         "RIFF" + Le32(100) + "WAVE" + "LIST" + Le32(2) + "INFO" + "INAM" + Le32(0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(c.name, c.bytes);
    }
    // A data chunk of 4 GiB - 1 at 1000 bytes per second: its length does not wrap in 32 bits.
    const QByteArray big = Riff("WAVE", Chunk("fmt ", WaveFormat(1, 1, 1000, 1000, 8).left(16)) + "data" +
                                            Le32(0xFFFFFFFF) + Zeros(16));
    // The expected 4294967296 ms is 2^32, one more than a 32-bit value holds.
    EXPECT_EQ(Read("big_data.wav", big).media.m_nLength, 4294967296000LL / 1000);
}

TEST_F(CraftedMedia, RiffInfoTexts) {
    // The title's trailing spaces and NULs are trimmed, the 2000-byte comment is not kept, "not a
    // date" leaves the creation time at 0, and " 300 dpi" sets both resolutions to 300.
    const QByteArray info = "INFO" + Chunk("INAM", QByteArray("Title   \0\0\0", 11)) +
                            Chunk("ICMT", QByteArray(2000, 'x')) + Chunk("IART", "Artist") +
                            Chunk("ICRD", "not a date") + Chunk("IDPI", " 300 dpi");
    // 176400 data bytes at 176400 bytes per second give 1000 ms, and 44100 Hz * 2 channels * 16
    // bits = 1411200 bit/s reads as 1411 kbit/s.
    const QByteArray file = Riff("WAVE", Chunk("fmt ", WaveFormat(1, 2, 44100, 176400, 16).left(16)) +
                                             Chunk("LIST", info) + Chunk("data", Zeros(176400)));
    const MediaRecords r = Read("info.wav", file);
    EXPECT_EQ(r.document.m_strTitle, QStringLiteral("Title"));
    EXPECT_TRUE(r.document.m_strComments.isEmpty());
    EXPECT_EQ(r.tags.m_strArtist, QStringLiteral("Artist"));
    EXPECT_EQ(r.document.m_ftCreated, 0);
    EXPECT_EQ(r.media.m_nHorzResolution, 300);
    EXPECT_EQ(r.media.m_nVertResolution, 300);
    EXPECT_EQ(r.media.m_nLength, 1000);
    EXPECT_EQ(r.media.m_nAudioRate, 1411);
    EXPECT_EQ(r.media.m_strAudioFormat, QStringLiteral("PCM"));
}

TEST_F(CraftedMedia, FlvScriptDataThatDoesNotHold) {
    // A million nested objects, each a key "a" opening the next, with no end markers, so handling
    // each level with a new call would go a million deep.
    QByteArray deep = AmfString("onMetaData") + '\x03';
    for (int i = 0; i < 1000000; ++i)
        deep += QByteArray("\x00\x01"
                           "a\x03",
                           4);
    // A strict array claiming 20000 elements, each an object of one key with a 100-byte string and
    // its end marker.
    QByteArray objects = AmfString("onMetaData") + '\x0a' + Be32(20000);
    for (int i = 0; i < 20000; ++i)
        objects += '\x03' + AmfKey("k") + AmfString(QByteArray(100, 'v')) + QByteArray("\x00\x00\x09", 3);
    // strict_array claims 0xFFFFFFFF elements and holds none; tag_past_end keeps only the first 40
    // bytes of a tag whose header states its full size, then appends a previous-tag size of
    // 0xFFFFFF00.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"amf_deep.flv", Flv({Tag(18, deep)})},
        {"strict_array.flv", Flv({Tag(18, AmfString("onMetaData") + '\x0a' + Be32(0xFFFFFFFF))})},
        {"array_of_objects.flv", Flv({Tag(18, objects)})},
        // A tag whose size runs past the file, and a last-tag size that points before the file.
        {"tag_past_end.flv",
         Flv({Tag(18, MetaData({{"width", AmfNumber(320)}})).left(40)}) + Be32(0xFFFFFF00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(c.name, c.bytes);
    }
}

TEST_F(CraftedMedia, FlvNumbersOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Duration 1e308 clamps to the largest 32-bit unsigned length, a NaN frame rate gives 0, the
    // width and height clamp to the int32 range, and 44100 Hz reads as 4410.
    const MediaRecords r =
        Read("numbers.flv", Flv({Tag(18, MetaData({{"duration", AmfNumber(1e308)},
                                                   {"framerate", AmfNumber(nan)},
                                                   {"width", AmfNumber(-1e300)},
                                                   {"height", AmfNumber(1e10)},
                                                   {"audiosamplerate", AmfNumber(44100)}}))}));
    EXPECT_EQ(r.media.m_nLength, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(r.media.m_nFPS, 0);
    EXPECT_EQ(r.media.m_nWidth, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(r.media.m_nHeight, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(r.media.m_nFrequency, 4410);
}

TEST_F(CraftedMedia, FlvMetadataAndDerivedValues) {
    // Audio only, with a frame rate in the metadata: five tags are read and the walk stops.
    QList<QByteArray> tags = {Tag(18, MetaData({{"duration", AmfNumber(0.0004)},
                                                {"framerate", AmfNumber(25)},
                                                {"stereo", QByteArray("\x01\x00", 2)},
                                                {"audiochannels", AmfNumber(6)},
                                                {"creationdate", AmfString("Mon Jan 05 14:30:00 2015")}}))};
    // Ten audio tags 26 ms apart after the metadata, each with the same five data bytes.
    for (int i = 0; i < 10; ++i)
        tags += Tag(8, QByteArray("\x2f\xff\xfb\x90\x00", 5), static_cast<uint32_t>(i * 26));
    const MediaRecords r = Read("meta.flv", Flv(tags, 4));
    // Audio alone: the metadata's duration, a tiny one 1 ms.
    EXPECT_EQ(r.media.m_nLength, 1);
    // The frame rate is kept in hundredths: 25 reads as 2500.
    EXPECT_EQ(r.media.m_nFPS, 2500);
    EXPECT_EQ(r.media.m_nChannels, 2); // the first MP3 tag's stereo bit after the metadata
    EXPECT_EQ(r.media.m_nAudioRate, 128);
    EXPECT_EQ(r.media.m_strAudioFormat, QStringLiteral("MPEG-1 Layer 3"));
    // The creation date text gives the same time as its ISO form.
    EXPECT_EQ(r.document.m_ftCreated, ParseIsoDateTime(QStringLiteral("2015-01-05 14:30:00")));

    // Audio and video whose rates exceed what the file holds: no negative video rate.
    QList<QByteArray> both = {
        Tag(18, MetaData({{"audiodatarate", AmfNumber(100000)}, {"framerate", AmfNumber(25)}}))};
    // Six video and six audio tags, each pair at 0, 40 and so on up to 200 ms; the metadata's
    // audio data rate of 100000 is more than these bytes back.
    for (int i = 0; i < 6; ++i) {
        both += Tag(9, QByteArray("\x12", 1) + Zeros(8), static_cast<uint32_t>(i * 40));
        both += Tag(8, QByteArray("\x2e", 1) + Zeros(4), static_cast<uint32_t>(i * 40));
    }
    const MediaRecords rates = Read("rates.flv", Flv(both));
    EXPECT_EQ(rates.media.m_nVideoRate, 0);
    // Audio of no known frame size lasts as long as its tags lie apart: both streams end at 240 ms, six
    // frames, as mediainfo reads this file.
    EXPECT_EQ(rates.media.m_nLength, 240);
    EXPECT_EQ(rates.media.m_nFrames, 6);
}

// Accepted are the English weekday-month form with or without a trailing newline and ISO text with
// a T; an unknown month, a space-separated ISO string, a year alone and empty text give 0.
TEST(FlvDateText, Forms) {
    const struct {
        const char* text;
        const char* iso; // nullptr: no date
    } cases[] = {
        {"Mon Jan 05 14:30:00 2015", "2015-01-05 14:30:00"},
        {"Mon Jan 05 14:30:00 2015\n", "2015-01-05 14:30:00"},
        {"2015-01-05T14:30:00Z", "2015-01-05T14:30:00Z"},
        {"Mon Foo 05 14:30:00 2015", nullptr},
        {"2015-01-05 14:30:00", nullptr},
        {"2015", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FileTime expected = c.iso ? ParseIsoDateTime(QString::fromLatin1(c.iso)) : 0;
        EXPECT_EQ(CFLVProperties::ParseFlvDateText(QString::fromLatin1(c.text)), expected);
        if (c.iso) {
            // A parsed date must not be 0, since 0 stands for no date.
            EXPECT_NE(expected, 0);
        }
    }
}

// 1420468200000 ms is 1420468200 s; a zone of 60 minutes adds 3600 s and 0xFFC4, -60 as a signed
// 16-bit value, takes it away. 1000 ms with an east zone stays 1 s, -5000 ms gives -5, NaN gives
// 0, and 1e22 ms clamps to the largest int64, where an east zone gives nullopt.
TEST(FlvAmfDate, ZoneAddedOnlyWhenTheSumFits) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double milliseconds;
        uint16_t zone;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"no zone", 1420468200000.0, 0, 1420468200},
        {"one hour east", 1420468200000.0, 60, 1420471800},
        {"one hour west", 1420468200000.0, 0xFFC4, 1420464600},
        {"offset not below the time", 1000.0, 60, 1},
        {"before 1970", -5000.0, 60, -5},
        {"NaN", nan, 60, 0},
        {"largest time, no zone", 1e22, 0, kMax},
        {"largest time, west", 1e22, 0xFFC4, kMax - 3600},
        {"largest time, east", 1e22, 60, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFLVProperties::AmfDateSeconds(c.milliseconds, c.zone), c.seconds);
    }
}

TEST_F(CraftedMedia, FlvDateBeyondTheLargestTime) {
    // A script tag whose first value is a date of about 1e58 ms with a zone east of UTC.
    const QByteArray bytes = QByteArray::fromHex("464c5601050000000901000000120000"
                                                 "2700fa010067cfec0b4c010000017679"
                                                 "e70d76");
    // An FLV header and one script tag: the eight bytes from offset 25 are read as a big-endian
    // double and the last two as the zone, and neither the direct call nor the full read may give
    // a creation time.
    ASSERT_EQ(bytes.size(), 35);
    uint64_t bits = 0;
    for (int i = 25; i < 33; ++i)
        bits = (bits << 8) | static_cast<uint8_t>(bytes[i]);
    const uint16_t zone =
        static_cast<uint16_t>((static_cast<uint8_t>(bytes[33]) << 8) | static_cast<uint8_t>(bytes[34]));
    EXPECT_EQ(CFLVProperties::AmfDateSeconds(std::bit_cast<double>(bits), zone), std::nullopt);
    const MediaRecords r = Read("date.flv", bytes);
    EXPECT_EQ(r.document.m_ftCreated, 0);
}

// A FIFO must be refused quickly instead of blocking on a read; an empty file and an unknown
// extension also return false.
TEST_F(CraftedMedia, OnlyRegularFilesWithBytesAreRead) {
    const QString fifo = m_folder.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    MediaReadContext context;
    MediaRecords r;
    EXPECT_FALSE(ReadMultimediaProperties(fifo, r.Pointers(), context.Context()));
    EXPECT_LT(timer.elapsed(), 2000);
    WriteAllBytes(m_folder.File("empty.mp4"), QByteArray());
    EXPECT_FALSE(ReadMultimediaProperties(m_folder.File("empty.mp4"), r.Pointers(), context.Context()));
    WriteAllBytes(m_folder.File("x.unknownext"), "data");
    EXPECT_FALSE(ReadMultimediaProperties(m_folder.File("x.unknownext"), r.Pointers(), context.Context()));
    // A class without a reader of its own, and a file that is not of its class: true, nothing filled.
    WriteAllBytes(m_folder.File("x.mid"), "MThd");
    // MIDI has no reader of its own and the FLV file has a wrong signature, yet both return true
    // with the media record left default.
    EXPECT_TRUE(ReadMultimediaProperties(m_folder.File("x.mid"), r.Pointers(), context.Context()));
    WriteAllBytes(m_folder.File("not.flv"), "XLV\x01\x05");
    EXPECT_TRUE(ReadMultimediaProperties(m_folder.File("not.flv"), r.Pointers(), context.Context()));
    EXPECT_EQ(r.media, CMultimediaInfo());
}

} // namespace
