// The MXF reader on files made by ffmpeg, compared with mediainfo, and on crafted files whose lengths,
// counts, dates and rationals do not hold.
#include "media/MxfProperties.h"
#include "model/Utilities.h"
#include "platform/Event.h"
#include "platform/MorFile.h"
#include "tests/media/byte_builders.h"
#include "tests/media/media_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// --- Files made by ffmpeg, compared with mediainfo ------------------------------------------------

class MxfTools : public ::testing::Test {
protected:
    // Made once per build tree and shared by the test processes: written under a private name, then renamed.
    static void SetUpTestSuite() {
        s_folder = QStringLiteral(AM_BIN_DIR "/../mxf-fixtures");
        QDir().mkpath(s_folder);
        const QStringList common = {"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"};
        const QStringList sine = {"-f", "lavfi", "-i", "sine=r=48000:d=1"};
        const struct {
            const char* name;
            QStringList args;
        } fixtures[] = {
            {"op1a.mxf", QStringList{"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=1"} + sine +
                             QStringList{"-c:v",      "mpeg2video",
                                         "-pix_fmt",  "yuv422p",
                                         "-b:v",      "50M",
                                         "-minrate",  "50M",
                                         "-maxrate",  "50M",
                                         "-bufsize",  "17825792",
                                         "-flags",    "+ildct+ilme",
                                         "-top",      "1",
                                         "-c:a",      "pcm_s24le",
                                         "-ac",       "2",
                                         "-metadata", "creation_time=2020-01-02T03:04:05Z",
                                         "-f",        "mxf"}},
            {"d10.mxf",
             QStringList{"-f", "lavfi", "-i", "testsrc=s=720x608:r=25:d=1"} + sine +
                 QStringList{"-c:v",     "mpeg2video", "-pix_fmt",    "yuv422p",  "-g",
                             "1",        "-b:v",       "30M",         "-minrate", "30M",
                             "-maxrate", "30M",        "-bufsize",    "1200000",  "-rc_init_occupancy",
                             "1200000",  "-flags",     "+ildct+ilme", "-top",     "1",
                             "-c:a",     "pcm_s16le",  "-f",          "mxf_d10"}},
            {"dnxhd.mxf", QStringList{"-f", "lavfi", "-i", "testsrc=s=1920x1080:r=25:d=1", "-c:v", "dnxhd",
                                      "-b:v", "36M", "-pix_fmt", "yuv422p", "-f", "mxf"}},
            {"video.mxf", QStringList{"-f", "lavfi", "-i", "testsrc=s=1920x1080:r=25:d=1", "-c:v", "dnxhd",
                                      "-b:v", "36M", "-pix_fmt", "yuv422p", "-f", "mxf_opatom"}},
            {"audio.mxf", sine + QStringList{"-c:a", "pcm_s24le", "-ac", "1", "-f", "mxf_opatom"}},
        };
        for (const auto& f : fixtures)
            MakeOnce(f.name,
                     [&](const QString& path) { RunTool("ffmpeg", common + f.args + QStringList{path}); });
        MakeOnce("runin.mxf", [](const QString& path) {
            WriteAllBytes(path, QByteArray(1000, 'R') + ReadAllBytes(File("op1a.mxf")));
        });
    }

    template <typename Make> static void MakeOnce(const char* name, Make make) {
        const QString path = File(name);
        if (QFileInfo(path).size() > 0)
            return; // an empty file is what a failed ffmpeg left: made again
        const QString temporary = s_folder +
                                  QStringLiteral("/tmp-%1-").arg(QCoreApplication::applicationPid()) +
                                  QString::fromLatin1(name);
        make(temporary);
        if (QFileInfo(temporary).size() > 0) {
            if (QFileInfo(path).size() == 0)
                QFile::remove(path);
            if (!QFile::rename(temporary, path))
                QFile::remove(temporary); // made meanwhile by another test process
        } else {
            QFile::remove(temporary);
        }
    }
    static QString File(const char* name) { return s_folder + u'/' + QString::fromLatin1(name); }
    static QJsonObject MediaInfo(const QString& path, const char* type) {
        const QJsonDocument doc = QJsonDocument::fromJson(RunTool("mediainfo", {"--Output=JSON", path}));
        for (const QJsonValue track : doc.object()["media"].toObject()["track"].toArray()) {
            if (track.toObject()["@type"].toString() == QLatin1String(type))
                return track.toObject();
        }
        return QJsonObject();
    }
    static double Number(const QJsonObject& o, const char* key) { return o[key].toString().toDouble(); }

    static QString s_folder;
};
QString MxfTools::s_folder;

TEST_F(MxfTools, ValuesMatchMediaInfo) {
    const struct {
        const char* name;
        const char* video;         // the reader's name of mediainfo's video format; nullptr: no video
        double videoRateTolerance; // relative
        const char* audio;         // the reader's audio format; nullptr: no audio
    } cases[] = {
        {"op1a.mxf", "MPEG-2 Video", 0.01, "PCM (AES3)"},
        {"runin.mxf", "MPEG-2 Video", 0.01, "PCM (AES3)"},
        // The rate of the sequence header against mediainfo's rate of the frames.
        {"d10.mxf", "MPEG-2 Video IMX", 0.03, "PCM"},
        // The compression id's nominal rate against mediainfo's rate of the frames.
        {"dnxhd.mxf", "VC-3", 0.06, nullptr},
        {"video.mxf", "VC-3", 0.06, nullptr},
        {"audio.mxf", nullptr, 0, "PCM (BWF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(c.name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfo(path, "General");
        EXPECT_NEAR(static_cast<double>(r.media.m_nLength), Number(general, "Duration") * 1000, 1);
        EXPECT_EQ(r.document.m_strCompany, general["Encoded_Application_CompanyName"].toString());
        EXPECT_EQ(r.document.m_strAppName, general["Encoded_Application_Name"].toString());
        if (c.video) {
            const QJsonObject video = MediaInfo(path, "Video");
            EXPECT_EQ(r.media.m_strVideoFormat, QLatin1String(c.video));
            EXPECT_EQ(r.media.m_nWidth, video["Width"].toString().toInt());
            EXPECT_EQ(r.media.m_nHeight, video["Height"].toString().toInt());
            EXPECT_EQ(r.media.m_nFPS, std::lround(Number(video, "FrameRate") * 100));
            EXPECT_EQ(r.media.m_nFrames, video["FrameCount"].toString().toInt());
            EXPECT_EQ(r.media.m_nBPP, video["BitDepth"].toString().toInt());
            const double rate = Number(video, "BitRate") / 1000;
            EXPECT_NEAR(r.media.m_nVideoRate, rate, rate * c.videoRateTolerance);
        } else {
            EXPECT_TRUE(r.media.m_strVideoFormat.isEmpty());
            EXPECT_EQ(r.media.m_nWidth, 0);
        }
        if (c.audio) {
            const QJsonObject audio = MediaInfo(path, "Audio");
            EXPECT_EQ(audio["Format"].toString(), QLatin1String("PCM"));
            EXPECT_EQ(r.media.m_strAudioFormat, QLatin1String(c.audio));
            EXPECT_EQ(r.media.m_nFrequency * 10, audio["SamplingRate"].toString().toInt());
            EXPECT_EQ(r.media.m_nChannels, audio["Channels"].toString().toInt());
            EXPECT_EQ(r.media.m_nBPC, audio["BitDepth"].toString().toInt());
            EXPECT_EQ(r.media.m_nAudioRate * 1000, audio["BitRate"].toString().toInt());
        } else {
            EXPECT_TRUE(r.media.m_strAudioFormat.isEmpty());
        }
    }
}

TEST_F(MxfTools, CreationTimeAndRunIn) {
    const MediaRecords r = ReadThroughDispatch(File("op1a.mxf"));
    const QString encoded = MediaInfo(File("op1a.mxf"), "General")["Encoded_Date"].toString();
    EXPECT_EQ(encoded, QLatin1String("2020-01-02 03:04:05.000"));
    EXPECT_EQ(r.document.m_ftCreated, ParseIsoDateTime(QStringLiteral("2020-01-02T03:04:05Z")));
    // ffmpeg writes a zero date when given none: no date, not 1601 or 1970.
    const MediaRecords plain = ReadThroughDispatch(File("dnxhd.mxf"));
    EXPECT_EQ(plain.document.m_ftCreated, 0);
    EXPECT_EQ(plain.document.m_ftLastSaved, 0);
    // The run-in shifts the footer: the copy gives what the original gives.
    const MediaRecords shifted = ReadThroughDispatch(File("runin.mxf"));
    EXPECT_EQ(shifted.media, r.media);
    EXPECT_EQ(shifted.document, r.document);
}

TEST_F(MxfTools, DnxhdCompressionIdAsMediaInfoDetailsShowIt) {
    // mediainfo's trace of the VC-3 frame header names the compression id the reader keys on.
    const QByteArray details = RunTool("mediainfo", {"--Details=1", File("dnxhd.mxf")});
    ASSERT_TRUE(details.contains("1253")) << "mediainfo shows no compression id 1253";
    const MediaRecords r = ReadThroughDispatch(File("dnxhd.mxf"));
    EXPECT_EQ(r.media.m_nBPP, 8);
    EXPECT_EQ(r.media.m_nVideoRate, 36000);
}

TEST_F(MxfTools, WalkStopsAtTheEssenceAndSeeksToTheFooter) {
    const QString path = File("op1a.mxf");
    const uint64_t before = CMorFile::TotalBytesTaken();
    ReadThroughDispatch(path);
    const uint64_t taken = CMorFile::TotalBytesTaken() - before;
    // The header window, one essence window and the footer window: far less than the whole file.
    EXPECT_LT(taken, static_cast<uint64_t>(QFileInfo(path).size()) / 2);
}

// --- Crafted files -------------------------------------------------------------------------------

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes)
        out.append(static_cast<char>(b));
    return out;
}
QByteArray Uid(uint64_t hi, uint64_t lo) {
    return Be64(hi) + Be64(lo);
}
QByteArray Ber(uint64_t length) {
    return QByteArray(1, '\x88') + Be64(length);
}
QByteArray Klv(const QByteArray& key, const QByteArray& value) {
    return key + Ber(static_cast<uint64_t>(value.size())) + value;
}
QByteArray PartitionKey(int kind) {
    return Bytes(
        {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, 0x04, 0x00});
}
// A partition pack value with the footer position, header byte count and essence container labels.
QByteArray PartitionValue(uint64_t footer, uint64_t headerBytes, const QByteArray& containers = QByteArray(),
                          uint32_t count = 0) {
    return QByteArray(4 + 4 + 8 + 8, '\0') + Be64(footer) + Be64(headerBytes) + Be64(0) +
           QByteArray(4 + 8 + 4, '\0') + QByteArray(16, '\0') + Be32(count) + Be32(16) + containers;
}
QByteArray IndexKey() {
    return Bytes(
        {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00});
}
QByteArray SetKey(int kind) {
    return Bytes(
        {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00});
}
QByteArray Item(uint16_t tag, const QByteArray& value) {
    return Be16(tag) + Be16(static_cast<uint16_t>(value.size())) + value;
}
QByteArray Set(int kind, const QByteArray& items) {
    return Klv(SetKey(kind), items);
}
QByteArray Rational(int32_t n, int32_t d) {
    return Be32(static_cast<uint32_t>(n)) + Be32(static_cast<uint32_t>(d));
}
QByteArray Timestamp(int year, int month, int day, int hour, int minute, int second) {
    return Be16(static_cast<uint16_t>(year)) + Bytes({month, day, hour, minute, second, 0});
}
QByteArray Utf16(const QString& s) {
    QByteArray out;
    for (QChar c : s)
        out += Be16(c.unicode());
    return out;
}
QByteArray EssenceKey(int itemType) {
    return Bytes(
        {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, 0x01, 0x01, 0x01});
}
QByteArray PrimerKey() {
    return Bytes(
        {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00});
}
QByteArray Primer(const QList<QPair<uint16_t, QByteArray>>& entries) {
    QByteArray value = Be32(static_cast<uint32_t>(entries.size())) + Be32(18);
    for (const auto& [tag, ul] : entries)
        value += Be16(tag) + ul;
    return Klv(PrimerKey(), value);
}
// A header partition pack; by default its header metadata reaches past any crafted file, so that the walk
// reads every packet.
QByteArray Header(uint64_t footer = 0, uint64_t headerBytes = uint64_t{1} << 40) {
    return Klv(PartitionKey(0x02), PartitionValue(footer, headerBytes));
}

const uint64_t kDataKindLo[] = {0, 0x0103020101000000ull, 0x0103020201000000ull, 0x0103020202000000ull};

// A picture track of duration units at the edit rate, with its sequence.
QByteArray PictureTrack(uint64_t id, int64_t duration, int32_t rateN, int32_t rateD, int kind = 2) {
    return Set(0x3B,
               Item(0x3C0A, Uid(1, id)) + Item(0x4803, Uid(2, id)) + Item(0x4B01, Rational(rateN, rateD))) +
           Set(0x0F, Item(0x3C0A, Uid(2, id)) + Item(0x0201, Uid(0x060E2B3404010101ull, kDataKindLo[kind])) +
                         Item(0x0202, Be64(static_cast<uint64_t>(duration))));
}
QByteArray PictureDescriptor(const QByteArray& extra = QByteArray()) {
    return Set(0x28, Item(0x3203, Be32(720)) + Item(0x3202, Be32(576)) +
                         Item(0x3201, Uid(0x060E2B3404010101ull, 0x0401020201010000ull)) + extra);
}

class CraftedMxf : public ::testing::Test {
protected:
    // Reads a crafted file: it must end within a minute (a loop gone quadratic over the million-set file
    // takes hours; a loaded machine can take well over ten seconds for the linear read) and take fewer than
    // four times its size plus 2 MiB.
    MediaRecords Read(const char* name, const QByteArray& bytes, const CAmReadContext* context = nullptr) {
        const QString path = m_folder.File(QString::fromLatin1(name));
        WriteAllBytes(path, bytes);
        const uint64_t before = CMorFile::TotalBytesTaken();
        QElapsedTimer timer;
        timer.start();
        MediaRecords r;
        if (context) {
            CMxfProperties reader(r.Pointers(), *context);
            EXPECT_TRUE(reader.ReadProperties(path));
        } else {
            r = ReadThroughDispatch(path);
        }
        EXPECT_LT(timer.elapsed(), 60000) << name;
        EXPECT_LT(CMorFile::TotalBytesTaken() - before, 4 * static_cast<uint64_t>(bytes.size()) + (2u << 20))
            << name;
        return r;
    }
    CTestFolder m_folder;
};

TEST_F(CraftedMxf, LengthsThatPointBackwardsOrWrapEndTheWalk) {
    const QByteArray track = PictureTrack(1, 250, 25, 1);
    // A SMPTE item key with a length of 2^63 or more, and one whose value end wraps below the packet.
    const QByteArray itemKey =
        Bytes({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 1, 2, 3, 4, 5, 6, 7, 8});
    const QByteArray negative = itemKey + Ber(0xFFFFFFFFFFFFFFF0ull);
    const QByteArray wrapping = itemKey + Ber(0x8000000000000000ull);
    // Garbage through which the resynchronisation gives up exactly at a key of no known kind.
    const QByteArray garbageKey = QByteArray(65536, '\x11') + Bytes({0x77, 0x77, 0x77, 0x77}) +
                                  QByteArray(12, 'x') + Ber(0xFFFFFFFFFFFFFF00ull);
    const QByteArray footerBackwards =
        Klv(PartitionKey(0x04), PartitionValue(0, 0)) + itemKey + Ber(0xFFFFFFFFFFFFFFE0ull);
    // A header partition that names the footer and ends its metadata after the track.
    const QByteArray head = Klv(PartitionKey(0x02), PartitionValue(0, 0));
    const uint64_t footerAt = static_cast<uint64_t>(head.size() + track.size());
    const QByteArray headToFooter = Klv(PartitionKey(0x02), PartitionValue(footerAt, track.size()));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"head_negative.mxf", Header() + track + negative + track},
        {"head_wrapping.mxf", Header() + track + wrapping},
        {"resync_give_up.mxf", Header() + track + garbageKey + track},
        // The header names a footer whose packet points backwards: the footer walk has no countdown.
        {"footer_negative.mxf", headToFooter + track + footerBackwards + track},
        {"partition_length_wraps.mxf",
         PartitionKey(0x02) + Ber(0xFFFFFFFFFFFFFFFFull) + PartitionValue(16, 0) + track},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = Read(c.name, c.bytes);
        // The walk ends; the track that was read still gives its length.
        if (QByteArray(c.name) != "partition_length_wraps.mxf") {
            EXPECT_EQ(r.media.m_nLength, 10000);
        }
    }
}

TEST_F(CraftedMxf, CountsFromTheFileAreNotTrusted) {
    const QByteArray label = Uid(0x060E2B3404010101ull, 0x0D01030102060100ull);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"partition_containers.mxf", Klv(PartitionKey(0x02), PartitionValue(0, 0, label, 0xFFFFFFFFu))},
        {"tracks_batch.mxf", Header() + Set(0x36, Item(0x4403, Be32(0xFFFFFFF0u) + Be32(16) + Uid(1, 1)))},
        {"jpeg2000_sizing.mxf", Header() +
                                    Primer({{0x8001, Uid(0x060E2B340101010Aull, 0x040106030B000000ull)}}) +
                                    Set(0x28, Item(0x8001, Be32(0xFFFFFFFFu) + Be32(3) + Bytes({9, 1, 1})))},
        {"index_entries.mxf", Header() + Klv(IndexKey(), Item(0x3F08, Bytes({0xFF})) +
                                                             Item(0x3F0A, Be32(0xFFFFFFFFu) + Be32(11)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(c.name, c.bytes);
    }
    // The component sizing counts the one component the item holds: depth 9 + 1.
    const MediaRecords r = Read("jpeg2000_sizing.mxf", cases[2].bytes);
    EXPECT_EQ(r.media.m_nBPP, 10);
}

TEST_F(CraftedMxf, LabelListsGrowingThroughTheFooterAreCapped) {
    // Each footer repeats a descriptor whose coding list grows; the names still come from the first.
    QByteArray bytes = Header() + PictureDescriptor();
    QByteArray descriptor = PictureDescriptor();
    for (int i = 0; i < 6000; ++i)
        bytes += descriptor;
    const MediaRecords r = Read("many_codings.mxf", bytes);
    EXPECT_EQ(r.media.m_strVideoFormat, QStringLiteral("MPEG-2 Video"));
    EXPECT_EQ(r.media.m_nWidth, 720);
}

TEST_F(CraftedMxf, AMillionTinySequencesAreFoundByHash) {
    QByteArray bytes = Header();
    bytes.reserve(40 * 1000000 + 10000);
    const QByteArray key = SetKey(0x0F);
    for (uint32_t i = 0; i < 1000000; ++i)
        bytes += key + QByteArray(1, '\x14') + Item(0x3C0A, Uid(7, i));
    bytes += PictureTrack(1, 50, 25, 1);
    const MediaRecords r = Read("million_sets.mxf", bytes);
    EXPECT_EQ(r.media.m_nLength, 2000);
}

TEST_F(CraftedMxf, PrimerAndDynamicItems) {
    const QByteArray bitRateUl = Uid(0x060E2B3401010105ull, 0x04010602010B0000ull);
    const struct {
        const char* name;
        QByteArray primer;
        int32_t videoRate;
    } cases[] = {
        // 12,345,678 bit/s, rounded to kbit/s.
        {"primer.mxf", Primer({{0x8001, bitRateUl}}), 12346},
        // A primer of length 5 (below the 8 bytes of its count and size) and one whose length minus 8 is no
        // multiple of 18: no tag is stored.
        {"primer_5.mxf", Klv(PrimerKey(), Bytes({0, 0, 0, 1, 0})), 0},
        {"primer_odd.mxf", Klv(PrimerKey(), Be32(1) + Be32(18) + Be16(0x8001) + bitRateUl + Bytes({0})), 0},
        {"no_primer.mxf", QByteArray(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r =
            Read(c.name, Header() + c.primer + PictureDescriptor(Item(0x8001, Be32(12345678))));
        EXPECT_EQ(r.media.m_nVideoRate, c.videoRate);
        // A dynamic item that failed or was skipped leaves the rest of the set read.
        EXPECT_EQ(r.media.m_nWidth, 720);
    }
}

TEST_F(CraftedMxf, IdentificationTextsAndDates) {
    const QString company = QStringLiteral("Société Ωμέγα 日本");
    const struct {
        const char* name;
        QByteArray date;
        const char* iso; // nullptr: no date
    } cases[] = {
        {"valid.mxf", Timestamp(2021, 2, 28, 23, 59, 59), "2021-02-28T23:59:59Z"},
        {"month13.mxf", Timestamp(2021, 13, 1, 0, 0, 0), nullptr},
        {"feb30.mxf", Timestamp(2021, 2, 30, 0, 0, 0), nullptr},
        {"hour24.mxf", Timestamp(2021, 1, 1, 24, 0, 0), nullptr},
        {"minute60.mxf", Timestamp(2021, 1, 1, 0, 60, 0), nullptr},
        {"second60.mxf", Timestamp(2021, 1, 1, 0, 0, 60), nullptr},
        {"zero.mxf", Timestamp(0, 0, 0, 0, 0, 0), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r =
            Read(c.name, Header() +
                             Set(0x30, Item(0x3C01, Utf16(company)) +
                                           Item(0x3C02, Utf16("App") + Be16(0) + Utf16("zz")) +
                                           Item(0x3C06, c.date)) +
                             Set(0x36, Item(0x4405, c.date)));
        const FileTime expected = c.iso ? ParseIsoDateTime(QString::fromLatin1(c.iso)) : 0;
        EXPECT_EQ(r.document.m_ftCreated, expected);
        EXPECT_EQ(r.document.m_ftLastSaved, expected);
        EXPECT_EQ(r.document.m_strCompany, company);
        EXPECT_EQ(r.document.m_strAppName, QStringLiteral("App"));
    }
}

TEST_F(CraftedMxf, LengthsAndRates) {
    const struct {
        const char* name;
        QByteArray metadata;
        int64_t length;
        int32_t fps;
        int32_t frames;
    } cases[] = {
        // 100,000 units at 25 fps: past the 42,949 units where a 32-bit product wraps.
        {"long.mxf", PictureTrack(1, 100000, 25, 1) + PictureDescriptor(Item(0x3001, Rational(25, 1))),
         4000000, 2500, 100000},
        {"ntsc.mxf",
         PictureTrack(1, 30000, 30000, 1001) + PictureDescriptor(Item(0x3001, Rational(30000, 1001))),
         1001001, 2997, 30000},
        // Rationals that overflow 32 bits, or with a zero or negative denominator, set nothing.
        {"huge_rate.mxf",
         PictureTrack(1, 100, 2147483647, 1) + PictureDescriptor(Item(0x3001, Rational(2147483647, 1))), 0,
         2147483647, 0},
        {"zero_den.mxf", PictureTrack(1, 100, 25, 0) + PictureDescriptor(Item(0x3001, Rational(25, 0))), 0, 0,
         0},
        {"negative_den.mxf",
         PictureTrack(1, 100, 25, -1) + PictureDescriptor(Item(0x3001, Rational(-25, -1))), 0, 0, 0},
        // A timecode track of duration -1 gives way to the picture track.
        {"timecode_unknown.mxf",
         PictureTrack(1, -1, 25, 1, 1) + PictureTrack(2, 50, 25, 1) +
             PictureDescriptor(Item(0x3001, Rational(25, 1))),
         2000, 2500, 50},
        // A DataDefinition of no known kind never gives the length.
        {"unknown_kind.mxf", PictureTrack(1, 50, 25, 1, 0), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRecords r = Read(c.name, Header() + c.metadata);
        EXPECT_EQ(r.media.m_nLength, c.length);
        EXPECT_EQ(r.media.m_nFPS, c.fps);
        EXPECT_EQ(r.media.m_nFrames, c.frames);
    }
}

TEST_F(CraftedMxf, LengthFromEssenceBytesNeedsTheEssenceAfterItsStart) {
    const QByteArray primer = Primer({{0x8001, Uid(0x060E2B3401010105ull, 0x04010602010B0000ull)}});
    const QByteArray descriptor = PictureDescriptor(Item(0x8001, Be32(8000000)));
    // Essence from the end of the header (offset 16 + 9 + 120 + 100) to a footer at 100,000 bytes: 8 Mbit/s.
    const QByteArray head = Klv(PartitionKey(0x02), PartitionValue(100000, 100));
    const QByteArray metadata = primer + descriptor;
    QByteArray span = head + metadata;
    span += QByteArray(100000 - span.size(), '\0');
    const MediaRecords r = Read("span.mxf", span);
    const uint64_t essence = 100000 - static_cast<uint64_t>(head.size()) - 100;
    EXPECT_EQ(r.media.m_nLength, static_cast<int64_t>(essence * 8 / 8000));
    // A footer before the essence start: no length rather than a wrapped one.
    QByteArray before = Klv(PartitionKey(0x02), PartitionValue(50, 100000)) + metadata;
    const MediaRecords none = Read("footer_before_essence.mxf", before + QByteArray(1000, '\0'));
    EXPECT_EQ(none.media.m_nLength, 0);
    EXPECT_EQ(none.media.m_nVideoRate, 8000);
}

TEST_F(CraftedMxf, FrameSizesAndFormatNames) {
    const QByteArray aes3Label = Uid(0x060E2B3404010101ull, 0x0D01030102060300ull);
    const QByteArray pcmCoding = Uid(0x060E2B3404010101ull, 0x0402020100000000ull);
    const QByteArray picture =
        Set(0x28, Item(0x3209, Be32(1920)) + Item(0x3208, Be32(540)) + Item(0x320C, Bytes({1})) +
                      Item(0x3203, Be32(1920)) + Item(0x3202, Be32(544)));
    const QByteArray sound =
        Set(0x47, Item(0x3004, aes3Label) + Item(0x3D06, pcmCoding) + Item(0x3D07, Be32(2)) +
                      Item(0x3D01, Be32(24)) + Item(0x3D03, Rational(48000, 1)) + Item(0x3D09, Be32(1)));
    const MediaRecords r = Read("names.mxf", Header() + picture + sound);
    EXPECT_EQ(r.media.m_nWidth, 1920);
    EXPECT_EQ(r.media.m_nHeight, 1080);
    EXPECT_EQ(r.media.m_strAudioFormat, QStringLiteral("PCM (AES3)"));
    EXPECT_EQ(r.media.m_nAudioRate, 2304);
    EXPECT_EQ(r.media.m_nFrequency, 4800);
    // A set that ends at a malformed item keeps what came before it.
    const MediaRecords cut = Read(
        "cut.mxf", Header() + Set(0x28, Item(0x3203, Be32(640)) + Item(0x3202, Be32(480)) +
                                            Item(0x3201, Bytes({1, 2, 3})) + Item(0x3001, Rational(25, 1))));
    EXPECT_EQ(cut.media.m_nWidth, 640);
    EXPECT_EQ(cut.media.m_nFPS, 0);
}

TEST_F(CraftedMxf, MpegEssencePeek) {
    // A sequence header (720 x 576, 25 fps, 15 Mbit/s) and a sequence extension: MPEG-2.
    const QByteArray sequence = Bytes({0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x24, 0x9F, 0x23}) +
                                QByteArray(8, '\0') + Bytes({0x00, 0x00, 0x01, 0xB5, 0x14, 0x82});
    const QByteArray imx = Uid(0x060E2B3404010101ull, 0x0401020201020105ull);
    const QByteArray descriptor = Set(0x51, Item(0x3201, imx));
    const MediaRecords r = Read("mpeg.mxf", Header() + descriptor + Klv(EssenceKey(0x05), sequence));
    EXPECT_EQ(r.media.m_strVideoFormat, QStringLiteral("MPEG-2 Video IMX"));
    EXPECT_EQ(r.media.m_nWidth, 720);
    EXPECT_EQ(r.media.m_nHeight, 576);
    EXPECT_EQ(r.media.m_nFPS, 2500);
    EXPECT_EQ(r.media.m_nVideoRate, 15000); // 37,500 units of 400 bit/s
    EXPECT_EQ(r.media.m_nBPP, 8);
}

TEST_F(CraftedMxf, StopRequestKeepsWhatWasRead) {
    CAmEvent stop(true, true);
    ListingOptions options;
    const CAmReadContext context(options, nullptr, &stop, {});
    // The first packet is read before the first poll; the walk stops there and composes what it has.
    const MediaRecords r =
        Read("stop.mxf", Header() + PictureTrack(1, 50, 25, 1) + PictureDescriptor(), &context);
    EXPECT_EQ(r.media.m_nLength, 0);
    EXPECT_EQ(r.media.m_strVideoFormat, QString());
    CAmEvent running(true, false);
    const CAmReadContext go(options, nullptr, &running, {});
    const MediaRecords all =
        Read("run.mxf", Header() + PictureTrack(1, 50, 25, 1) + PictureDescriptor(), &go);
    EXPECT_EQ(all.media.m_nLength, 2000);
    EXPECT_EQ(all.media.m_strVideoFormat, QStringLiteral("MPEG-2 Video"));
}

TEST(MxfCodingNames, LookupByRangeAndKind) {
    const struct {
        uint64_t lo;
        int kind;
        const char* name;
    } cases[] = {
        {0x0401020201010000ull, 2, "MPEG-2 Video"},
        {0x0401020201020105ull, 2, "MPEG-2 Video IMX"},
        {0x0401020271080000ull, 2, "VC-3"},
        {0x0D01030102043FFFull, 3, "MPEG Audio"},
        {0x0D01030102043FFFull, 2, "MPEG Video"},
        {0x0D01030102060200ull, 3, "PCM (BWF)"},
        {0x0D01030102060300ull, 3, "PCM (AES3)"},
        {0x0D01030102060300ull, 2, ""},
        {0x0D010301020D0000ull, 2, ""},
        {0x0D010301020D0000ull, 4, "VBI Data"},
        {0x0E04020102040100ull, 2, "DNxHD"},
        {0x0E04020102040101ull, 2, ""},
        {0x0E04030115010801ull, 2, "Uncompressed Frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMxfProperties::LookupCodingName({Uid128{0x060E2B3404010101ull, c.lo}}, c.kind),
                  QString::fromLatin1(c.name));
    }
    // The first UL of the list that finds a name gives it.
    EXPECT_EQ(
        CMxfProperties::LookupCodingName({Uid128{0, 0x0102030405060708ull}, Uid128{0, 0x0402020100000001ull},
                                          Uid128{0, 0x0D01030102060100ull}},
                                         3),
        QStringLiteral("PCM"));
}

} // namespace
