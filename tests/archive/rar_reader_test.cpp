/*
 * Tests CAmRarReader on RAR 4 and RAR 5 archives that BuildRar4 and BuildRar5 make from fixture
 * entries and write to a temporary folder. ListRar reads each archive the way a lister would:
 * Open, then ReadHeader and Skip in turn until a result other than Ok, then Close. Listings are
 * checked against the fixture entries and against 7-Zip's listing. Further tests cover encrypted
 * headers, damaged and randomly mutated bytes and paths that are not regular files, where listing
 * has to stop without crashing or looping. A last test checks that a RAR 4 DOS time is read as
 * local time.
 */
#include "archive/RarReader.h"
#include "tests/support/rar_test_helpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace rartest;

namespace {

// Packs a DOS date and time: year minus 1980 from bit 9, month from bit 5 and day in the low bits
// of the high half; hour from bit 11, minute from bit 5 and seconds halved in the low half. Odd
// seconds are lost, so 13:45:32 keeps 16 in its low bits.
uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return (uint32_t((year - 1980) << 9 | month << 5 | day) << 16) |
           uint32_t(hour << 11 | minute << 5 | second / 2);
}

// Truncate matters because the same path is reused from case to case: without it a shorter archive
// would keep the tail of the one before. An ASSERT here returns only from this helper, while the
// failure stays recorded.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// open is Open's result, and the entries are empty when it is not Ok. last is the result that
// ended the loop, which stays Ok only when the cap of 100000 entries stopped it.
struct Listing {
    CAmRarReader::Result open = CAmRarReader::Result::Ok;
    CAmRarReader::Result last = CAmRarReader::Result::Ok;
    std::vector<RarEntry> entries;
};

Listing ListRar(const QString& path) {
    Listing listing;
    CAmRarReader reader;
    listing.open = reader.Open(path);
    if (listing.open != CAmRarReader::Result::Ok)
        return listing;
    RarEntry entry;
    // Skip has to follow each header so that the next ReadHeader starts past that entry's data. A
    // failing Skip still keeps the entry that was already read.
    while ((listing.last = reader.ReadHeader(entry)) == CAmRarReader::Result::Ok) {
        listing.entries.push_back(entry);
        if ((listing.last = reader.Skip()) != CAmRarReader::Result::Ok)
            break;
        if (listing.entries.size() > 100000)
            break; // a loop would show here
    }
    reader.Close();
    return listing;
}

// Formats the time the way 7-Zip prints a local time, so the two texts can be compared. A time
// that cannot be converted gives an empty string.
QString LocalText(FileTime utc) {
    SystemTime local;
    if (!FileTimeToLocalSystemTime(utc, local))
        return QString();
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", local.year, local.month, local.day, local.hour,
                             local.minute, local.second);
}

// The unixTime values are the same moments as the DOS fields read as UTC, e.g. 2021-06-15 13:45:32
// is 1623764732. The attributes use Windows bits: 0x10 for a folder, 0x20 archive, 0x01 read-only
// and 0x02 hidden.
std::vector<FixtureEntry> WindowsEntries() {
    std::vector<FixtureEntry> entries(5);
    entries[0] = {QStringLiteral("docs"), {}, true, 0x10, false, Dos(2021, 6, 15, 13, 45, 32), 1623764732};
    entries[1] = {QStringLiteral("docs/readme.txt"), "read me\r\n", false, 0x21, false,
                  Dos(2020, 2, 29, 23, 59, 58),      1583020798};
    entries[2] = {QStringLiteral("empty.txt"), {}, false, 0x20, false, Dos(1999, 12, 31, 0, 0, 0), 946598400};
    entries[3] = {QString::fromUtf8("docs/\xC3\x9Cn\xC3\xAF c\xC3\xB6"
                                    "d\xC3\xA9 \xE2\x82\xAC.txt"),
                  "unicode",
                  false,
                  0x22,
                  false,
                  Dos(2010, 1, 2, 3, 4, 6),
                  1262401446,
                  true};
    // This entry stores only "head only" but claims an unpacked size of 5 << 30 bytes (5 GiB), so
    // the listed size must come from the header and not from the stored data.
    entries[4] = {QStringLiteral("big.iso"), "head only", false, 0x20, false,
                  Dos(2015, 5, 5, 5, 5, 4),  1430802304,  false, true, 5ull << 30};
    return entries;
}

// The attributes here are Unix modes: 040755 is a folder and 0100xxx a regular file with the given
// permissions.
std::vector<FixtureEntry> UnixEntries() {
    std::vector<FixtureEntry> entries(5);
    entries[0] = {QStringLiteral("src"), {}, true, 040755, true, Dos(2022, 3, 4, 10, 20, 30), 1646389230};
    entries[1] = {QStringLiteral("src/main.c"),
                  "int main() { return 0; }\n",
                  false,
                  0100644,
                  true,
                  Dos(2022, 3, 4, 10, 20, 32),
                  1646389232};
    entries[2] = {QStringLiteral("read only.txt"), "ro",      false, 0100444, true,
                  Dos(2022, 3, 5, 0, 0, 0),        1646438400};
    entries[3] = {QStringLiteral("back\\slash"),
                  "a backslash is a name character",
                  false,
                  0100600,
                  true,
                  Dos(2022, 3, 6, 0, 0, 0),
                  1646524800};
    // U+FEFF at the start of a name is a character, not a byte-order mark.
    entries[4] = {QStringLiteral(u"\uFEFFzipped.txt"),
                  "mark",
                  false,
                  0100644,
                  true,
                  Dos(2022, 3, 7, 0, 0, 0),
                  1646611200};
    return entries;
}

class RarReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Each case is built, listed and compared twice: with the entries it was built from, then with
// 7-Zip's listing matched by name.
TEST_F(RarReaderTest, ListsLike7z) {
    struct Case {
        const char* name;
        int format;
        std::vector<FixtureEntry> entries;
    };
    const Case cases[] = {
        {"windows4.rar", 4, WindowsEntries()},
        {"unix4.rar", 4, UnixEntries()},
        {"windows5.rar", 5, WindowsEntries()},
        {"unix5.rar", 5, UnixEntries()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        WriteFile(path, c.format == 4 ? BuildRar4(c.entries) : BuildRar5(c.entries));
        const Listing ours = ListRar(path);
        ASSERT_EQ(ours.open, CAmRarReader::Result::Ok);
        EXPECT_EQ(ours.last, CAmRarReader::Result::EndOfArchive);
        ASSERT_EQ(ours.entries.size(), c.entries.size());

        // Against what the fixture was built from.
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const FixtureEntry& want = c.entries[i];
            const RarEntry& got = ours.entries[i];
            // RAR 4 names separate their segments by backslashes whatever the host.
            QString name = want.name;
            if (c.format == 4)
                name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            EXPECT_EQ(got.name, name);
            EXPECT_EQ(got.directory, want.directory) << want.name.toStdString();
            // A claimedSize of zero means the expected size is simply the length of the data.
            EXPECT_EQ(got.unpackedSize, want.claimedSize ? want.claimedSize : uint64_t(want.data.size()));
            EXPECT_EQ(got.attributes, want.attributes);
            EXPECT_EQ(got.unixHost, want.unixHost);
            EXPECT_EQ(got.format, c.format);
            // Only RAR 5 is compared with the Unix time here. The RAR 4 time is a DOS local time,
            // so its value depends on the time zone, which DosTimeIsLocalTime checks.
            if (c.format == 5) {
                EXPECT_EQ(got.modificationTime, FileTimeFromUnixSeconds(want.unixTime));
            }
        }

        // Against 7-Zip's listing.
        bool ran = false;
        const std::vector<ListedRarEntry> listed = List7z(path, &ran);
        // A missing 7z counts as a failure, not a skip. The loop then goes on to the next archive.
        if (!ran) {
            ADD_FAILURE() << "7z did not run (p7zip-full)";
            continue;
        }
        ASSERT_EQ(listed.size(), ours.entries.size());
        std::map<QString, const RarEntry*> byName;
        for (const RarEntry& e : ours.entries)
            byName[e.name] = &e;
        for (const ListedRarEntry& want : listed) {
            SCOPED_TRACE(want.path.toStdString());
            ASSERT_EQ(byName.count(want.path), 1u);
            const RarEntry& got = *byName[want.path];
            EXPECT_EQ(got.directory, want.folder);
            EXPECT_EQ(got.unpackedSize, want.size);
            // left(19) keeps the text up to the seconds and drops anything 7-Zip appends after
            // them.
            EXPECT_EQ(LocalText(got.modificationTime), want.modified.left(19));
            if (!want.crc.isEmpty()) {
                // The CRC is formatted as eight upper-case hex digits with leading zeros, e.g.
                // 0x1a2b gives 00001A2B, and is compared only where 7-Zip reports one.
                EXPECT_EQ(QStringLiteral("%1").arg(got.crc32, 8, 16, QLatin1Char('0')).toUpper(), want.crc);
            }
            EXPECT_EQ(want.hostOs == QLatin1String("Unix"), got.unixHost) << want.hostOs.toStdString();
        }
    }
}

TEST_F(RarReaderTest, EncryptedHeadersListNothing) {
    for (int format : {4, 5}) {
        SCOPED_TRACE(format);
        const QString path = Path(QStringLiteral("locked.rar"));
        // The second argument builds the archive with encrypted headers. Open must then report
        // that, and no entry is listed.
        WriteFile(path, format == 4 ? BuildRar4(WindowsEntries(), true) : BuildRar5(WindowsEntries(), true));
        const Listing ours = ListRar(path);
        EXPECT_EQ(ours.open, CAmRarReader::Result::EncryptedHeaders);
        EXPECT_TRUE(ours.entries.empty());
    }
}

TEST_F(RarReaderTest, DamagedArchivesEndTheListing) {
    const QByteArray good4 = BuildRar4(WindowsEntries());
    const QByteArray good5 = BuildRar5(WindowsEntries());
    struct Case {
        const char* name;
        QByteArray bytes;
        CAmRarReader::Result open;
        size_t entries; // listed before the listing ended
    };
    QByteArray badCrc4 = good4;
    // Flipping the low bit of one header byte must make its checksum fail, so nothing is listed.
    badCrc4[20 + 13 + 10] = char(badCrc4[20 + 13 + 10] ^ 1); // inside the first file header
    QByteArray badCrc5 = good5;
    badCrc5[good5.indexOf("docs") - 2] ^= 1;
    QByteArray hugeHeader5 = good5;
    // The first file header after signature (8) and main header (4 + 1 + 3): a size of 2^60.
    const int fileHeader5 = 8 + 8;
    // Nine vint bytes: eight 0xFF give 56 one bits with a continuation flag, and 0x0F adds 4 more,
    // so the header size is 60 one bits, far past the file.
    hugeHeader5.replace(fileHeader5 + 4, 1, QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x0F", 9));
    QByteArray shortName4 = good4;
    // Name size of the first file header far beyond the header.
    shortName4[20 + 26] = char(0xFF);
    shortName4[20 + 27] = char(0xFF);
    const Case cases[] = {
        {"not a rar", QByteArray("PK\x03\x04 not a rar at all"), CAmRarReader::Result::NotRar, 0},
        {"signature only", QByteArray("Rar!\x1A\x07\x00", 7), CAmRarReader::Result::BadData, 0},
        {"empty file", QByteArray(), CAmRarReader::Result::NotRar, 0},
        {"rar4 truncated in the data", good4.left(good4.indexOf("read me") + 3), CAmRarReader::Result::Ok, 2},
        {"rar4 truncated in a header", good4.left(good4.indexOf("empty.txt")), CAmRarReader::Result::Ok, 2},
        {"rar4 header checksum", badCrc4, CAmRarReader::Result::Ok, 0},
        {"rar4 name size past the header", shortName4, CAmRarReader::Result::Ok, 0},
        {"rar5 truncated", good5.left(good5.size() - 30), CAmRarReader::Result::Ok, 4},
        {"rar5 header checksum", badCrc5, CAmRarReader::Result::Ok, 0},
        {"rar5 header size out of range", hugeHeader5, CAmRarReader::Result::Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("damaged.rar"));
        WriteFile(path, c.bytes);
        const Listing ours = ListRar(path);
        EXPECT_EQ(ours.open, c.open);
        EXPECT_EQ(ours.entries.size(), c.entries);
        // Once Open succeeds, the listing must end on something other than Ok, such as
        // EndOfArchive or an error, and not at ListRar's cap.
        if (c.open == CAmRarReader::Result::Ok) {
            EXPECT_NE(ours.last, CAmRarReader::Result::Ok);
        }
    }
}

TEST_F(RarReaderTest, OnlyRegularFilesAreOpened) {
    CAmRarReader reader;
    // A folder and a missing file both fail to open. A ReadHeader after a failed Open reports
    // OpenFailed rather than reading anything.
    EXPECT_EQ(reader.Open(m_dir.path()), CAmRarReader::Result::OpenFailed);
    EXPECT_EQ(reader.Open(Path(QStringLiteral("missing.rar"))), CAmRarReader::Result::OpenFailed);
    RarEntry entry;
    EXPECT_EQ(reader.ReadHeader(entry), CAmRarReader::Result::OpenFailed);
}

TEST_F(RarReaderTest, RandomMutationsNeverCrashOrLoop) {
    // The fixed seed makes the 1000 rounds the same on every run. The rounds cycle through the
    // four seed archives.
    QRandomGenerator random(1234567);
    const QByteArray seeds[] = {BuildRar4(WindowsEntries()), BuildRar4(UnixEntries()),
                                BuildRar5(WindowsEntries()), BuildRar5(UnixEntries())};
    const QString path = Path(QStringLiteral("mutant.rar"));
    size_t listed = 0;
    for (int round = 0; round < 1000; ++round) {
        QByteArray bytes = seeds[round % 4];
        const int changes = 1 + int(random.bounded(6));
        for (int i = 0; i < changes; ++i) {
            const int at = int(random.bounded(bytes.size()));
            // One change in five cuts the file just after the chosen byte, and the others
            // overwrite that byte with a random value.
            if (random.bounded(5) == 0)
                bytes.truncate(at + 1);
            else
                bytes[at] = char(random.bounded(256));
        }
        WriteFile(path, bytes);
        const Listing ours = ListRar(path);
        // Every listed header takes bytes of the file: no header is listed twice.
        ASSERT_LE(ours.entries.size(), size_t(bytes.size()) / 7);
        listed += ours.entries.size();
    }
    // At least some mutants must still list entries, so that the rounds test more than failures at
    // the first header.
    EXPECT_GT(listed, 0u);
}

} // namespace

namespace {

TEST(RarTimeTest, DosTimeIsLocalTime) {
    // 12:00 local time one hour east of UTC is 11:00 UTC.
    const QByteArray saved = qgetenv("TZ");
    // In a POSIX TZ value the sign is reversed, so UTC-1 is one hour east of UTC. tzset makes the
    // C library read it.
    qputenv("TZ", "UTC-1");
    tzset();
    QTemporaryDir dir;
    FixtureEntry entry{QStringLiteral("noon.txt"), "x", false, 0x20, false, Dos(2020, 1, 1, 12, 0, 0), 0};
    WriteFile(dir.filePath(QStringLiteral("t.rar")), BuildRar4({entry}));
    const Listing listing = ListRar(dir.filePath(QStringLiteral("t.rar")));
    // TZ is restored before any assertion, so that a failing ASSERT cannot leave the time zone
    // changed for later tests.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    ASSERT_EQ(listing.entries.size(), 1u);
    SystemTime utc;
    ASSERT_TRUE(FileTimeToUtcSystemTime(listing.entries[0].modificationTime, utc));
    EXPECT_EQ(utc.hour, 11);
    EXPECT_EQ(utc.minute, 0);
    EXPECT_EQ(utc.day, 1);
}

} // namespace
