/*
 * Tests ZipReader against archives written by Info-ZIP zip, by Python's zipfile and by hand. Each
 * archive's listing is compared with what zipinfo or unzip prints, and its entries are read back
 * against the bytes that went in. Archives and scripts are built in a per-test temporary directory
 * with the ziptest helpers. The reader is used in the order Open, then Entries lookups, then
 * OpenEntry, Read and CloseEntry for each entry, and finally Close. Damaged and randomly mutated
 * archives check the result code from each of those steps and that reads stay within their bounds.
 */
#include "archive/ZipReader.h"
#include "tests/support/zip_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zlib.h>

using namespace ziptest;

namespace {

// Python writes an archive and a manifest of what each entry holds (hex), for the read-back check.
const char* const kPythonArchive = R"PY(
import io, json, sys, zipfile
path, manifest, mode = sys.argv[1], sys.argv[2], sys.argv[3]

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()

entries = [
    ("stored.txt", b"stored text\n" * 40, zipfile.ZIP_STORED),
    ("deflated.txt", b"deflated line of text\n" * 500, zipfile.ZIP_DEFLATED),
    ("empty.txt", b"", zipfile.ZIP_DEFLATED),
    ("dir/", b"", zipfile.ZIP_STORED),
    ("dir/inner.bin", bytes(range(256)) * 70, zipfile.ZIP_DEFLATED),
    ("d\u00edr/\u00fcn\u00ef \u20ac.txt", "Unicode name".encode(), zipfile.ZIP_DEFLATED),
]
raw = open(path, "wb")
target = Unseekable(raw) if mode == "descriptors" else raw
with zipfile.ZipFile(target, "w") as z:
    for name, data, method in entries:
        info = zipfile.ZipInfo(name, date_time=(2021, 6, 15, 13, 45, 32))
        info.compress_type = method
        info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
        z.writestr(info, data)
    z.comment = b"archive comment"
raw.close()
json.dump({n: d.hex() for n, d, m in entries}, open(manifest, "w"))
)PY";

struct ReadBack {
    QByteArray data;
    // Read status as ReadEntry reports it; ReadWhole sets 1 itself when the name is not in the
    // entry map.
    int readCode = 0;
    // CloseEntry's result, which is where a CRC mismatch shows up once all data has been read.
    int closeCode = 0;
};

// Looks the name up in Entries() and reads the whole entry in requests of piece bytes. A missing
// name returns empty data with readCode 1 and closeCode 0, and no read is attempted.
ReadBack ReadWhole(ZipReader& reader, const QString& name, uint32_t piece = 4096) {
    ReadBack result;
    const auto it = reader.Entries().find(name);
    if (it == reader.Entries().end()) {
        result.readCode = 1; // not found
        return result;
    }
    // ReadEntry returns the bytes and writes both status codes through the pointers.
    result.data = ReadEntry(reader, it->second, piece, &result.readCode, &result.closeCode);
    return result;
}

class ZipReaderTest : public ::testing::Test {
protected:
    // An ASSERT failing here stops the test before its body runs. The skip applies to every
    // fixture test, including those that need only python3.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        if (!HaveProgram(QStringLiteral("zipinfo")) || !HaveProgram(QStringLiteral("python3")))
            GTEST_SKIP() << "zipinfo or python3 missing";
    }

    // Absolute path of a file inside this test's temporary directory.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Compares our listing with zipinfo's: names, CRC-32, sizes and modification times.
    void ExpectListsLikeZipinfo(const QString& archive, ZipReader& reader) {
        // An empty listing means zipinfo failed or its output could not be parsed, so the loop
        // below would check nothing; asserting here stops that.
        const std::vector<ListedEntry> listed = ZipinfoVerbose(archive);
        ASSERT_FALSE(listed.empty()) << archive.toStdString();
        // Equal counts plus every listed name being found means the reader holds no entries beyond
        // zipinfo's, provided zipinfo lists each name only once.
        ASSERT_EQ(reader.Entries().size(), listed.size());
        for (const ListedEntry& expected : listed) {
            const auto it = reader.Entries().find(expected.name);
            ASSERT_NE(it, reader.Entries().end()) << expected.name.toStdString();
            const ZipEntryInfo& got = it->second;
            EXPECT_EQ(got.crc32, expected.crc32) << expected.name.toStdString();
            EXPECT_EQ(got.compressedSize, expected.compressedSize) << expected.name.toStdString();
            EXPECT_EQ(got.uncompressedSize, expected.uncompressedSize) << expected.name.toStdString();
            // Our time is rendered in the form zipinfo used for this entry, so the comparison is
            // text against text at zipinfo's precision.
            EXPECT_EQ(FormatLikeZipinfoModified(expected, got.lastWriteTime), ZipinfoModified(expected))
                << expected.name.toStdString();
            // No archive built here carries a separate creation time, so it must fall back to the
            // modification time.
            EXPECT_EQ(got.creationTime, got.lastWriteTime);
            // Info-ZIP's local headers hold the access time beside the modification time.
            if (expected.utcTime.isEmpty()) {
                // Without a UTC time in zipinfo's output there is no extended timestamp, so the
                // access time can only equal the modification time.
                EXPECT_EQ(got.lastAccessTime, got.lastWriteTime);
            }
        }
    }

    // Removed with everything in it when the fixture is destroyed, so each test starts from an
    // empty directory.
    QTemporaryDir m_dir;
};

// A small tree for Info-ZIP: compressible and incompressible data, an empty file, folders, UTF-8 names.
std::map<QString, QByteArray> MakeTree(const QString& root) {
    // Keys are paths relative to root and values are file contents. The empty folder d/sub/deeper
    // is created below but not added to the map, so it shows up only as a directory entry.
    std::map<QString, QByteArray> files;
    // 200,000 pseudo-random bytes barely compress. The fixed seed gives the same bytes on every
    // run.
    QByteArray random(200000, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : random)
        c = static_cast<char>(generator.generate() & 0xFF);
    files[QStringLiteral("d/a.txt")] = QByteArray("all work and no play\n").repeated(300);
    files[QStringLiteral("d/empty")] = QByteArray();
    files[QStringLiteral("d/sub/random.bin")] = random;
    files[QString::fromUtf8("d/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt")] = "utf-8 name";
    files[QStringLiteral("d/space name.txt")] = "x";
    QDir(root).mkpath(QStringLiteral("d/sub/deeper"));
    for (const auto& [name, data] : files)
        WriteFile(root + QLatin1Char('/') + name, data);
    return files;
}

// Four zip runs cover the default deflate, -0 stored entries, -X -9 with no extra attributes at
// the highest level, and output streamed to stdout.
TEST_F(ZipReaderTest, InfoZipArchivesListAndReadLikeZipinfo) {
    if (!HaveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "zip missing";
    const std::map<QString, QByteArray> files = MakeTree(m_dir.path());
    struct Case {
        const char* name;
        // Trailing slash marks the directory entry that zip writes for the empty folder.
        QStringList args; // "-" as the archive streams to stdout: local headers carry data descriptors
        bool streamed;
    };
    const Case cases[] = {
        {"deflated.zip", {"-q", "-r", "deflated.zip", "d"}, false},
        {"stored.zip", {"-q", "-r", "-0", "stored.zip", "d"}, false},
        {"plain.zip", {"-q", "-r", "-X", "-9", "plain.zip", "d"}, false},
        {"streamed.zip", {"-q", "-r", "-", "d"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        // Streamed through a pipe, zip cannot seek back to the local headers.
        const QByteArray out = RunProgram(QStringLiteral("zip"), c.args, m_dir.path(), &code);
        ASSERT_EQ(code, 0);
        // The other runs write their archive into the directory themselves. Streamed output is
        // captured from stdout and has to be saved to the archive path here.
        if (c.streamed)
            WriteFile(Path(QLatin1String(c.name)), out);
        ZipReader reader;
        ASSERT_TRUE(reader.Open(Path(c.name)));
        ExpectListsLikeZipinfo(Path(c.name), reader);
        // The empty folder has no file in the map, so its directory entry is checked here
        // directly.
        EXPECT_EQ(reader.Entries().count(QStringLiteral("d/sub/deeper/")), 1u);
        bool sawDescriptor = false;
        for (const auto& [name, data] : files) {
            // A 7-byte piece makes nearly every read stop inside a deflate block or a stored run.
            // A 64 KiB piece reads most entries in one call.
            for (uint32_t piece : {7u, 65536u}) {
                const ReadBack got = ReadWhole(reader, name, piece);
                EXPECT_EQ(got.readCode, 0) << name.toStdString();
                EXPECT_EQ(got.closeCode, 0) << name.toStdString();
                EXPECT_EQ(got.data, data) << name.toStdString();
                // LocalFlags() is sampled after each whole read. Bit 0x08 of the general-purpose
                // flags marks sizes and CRC that follow the data in a descriptor.
                sawDescriptor |= (reader.LocalFlags() & 0x08) != 0;
            }
        }
        // Files written directly never use descriptors, and the streamed archive must use one for
        // at least one entry.
        EXPECT_EQ(sawDescriptor, c.streamed);
        // Close drops the entry map, which the next line checks.
        reader.Close();
        EXPECT_TRUE(reader.Entries().empty());
    }
}

TEST_F(ZipReaderTest, PythonArchivesListAndReadLikeZipinfo) {
    // In descriptors mode zipfile writes through a wrapper without seek, so it cannot go back and
    // fill in the local headers and writes data descriptors instead.
    for (const char* mode : {"seekable", "descriptors"}) {
        SCOPED_TRACE(mode);
        const QString archive = Path(QStringLiteral("py-%1.zip").arg(QLatin1String(mode)));
        const QString manifest = Path(QStringLiteral("manifest.json"));
        // Both runs write the same manifest path, so each run's manifest replaces the previous
        // one.
        ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive), {archive, manifest, QLatin1String(mode)}));
        ZipReader reader;
        ASSERT_TRUE(reader.Open(archive));
        ExpectListsLikeZipinfo(archive, reader);
        // Fifteen is the length of b"archive comment" set in the script.
        EXPECT_EQ(reader.CommentLength(), 15u);
        const QJsonObject expected = QJsonDocument::fromJson(ReadFile(manifest)).object();
        // Equal sizes plus every manifest name reading back means the reader found exactly the six
        // entries written.
        ASSERT_EQ(static_cast<size_t>(expected.size()), reader.Entries().size());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const ReadBack got = ReadWhole(reader, it.key(), 1000);
            EXPECT_EQ(got.readCode, 0) << it.key().toStdString();
            EXPECT_EQ(got.closeCode, 0) << it.key().toStdString();
            EXPECT_EQ(got.data, QByteArray::fromHex(it.value().toString().toLatin1()))
                << it.key().toStdString();
        }
        const ZipEntryInfo& folder = reader.Entries().at(QStringLiteral("dir/"));
        // The script sets 0x10, the MS-DOS directory bit, in the low byte of the attributes for
        // names ending in a slash.
        EXPECT_EQ(folder.externalAttributes & 0x10, 0x10u);
        // The high 16 bits hold the Unix mode given to the folder in the script.
        EXPECT_EQ(folder.externalAttributes >> 16, 040755u);
        // Three is the host-system value for Unix in the version-made-by field.
        EXPECT_EQ(folder.hostSystem, 3);
    }
}

// Entries() is a std::map keyed by QString, and QString's operator< compares UTF-16 code units one
// by one. So "B" (0x42) precedes "a" (0x61), and "a/" precedes "ab" because '/' (0x2F) is below
// 'b'.
TEST_F(ZipReaderTest, EntryMapIsOrderedByUtf16CodeUnits) {
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ["b", "a/", "a/b", "B", "a", "\U0001F600", "\uFFFD", "ab"]:
        z.writestr(name, name.encode())
)PY";
    const QString archive = Path(QStringLiteral("order.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    QStringList order;
    for (const auto& [name, info] : reader.Entries())
        order << name;
    // U+1F600 is a surrogate pair (0xD83D ...) and sorts before U+FFFD by code units.
    const QStringList expected{QStringLiteral("B"),
                               QStringLiteral("a"),
                               QStringLiteral("a/"),
                               QStringLiteral("a/b"),
                               QStringLiteral("ab"),
                               QStringLiteral("b"),
                               QString::fromUtf8("\xF0\x9F\x98\x80"),
                               QString(QChar(0xFFFD))};
    // Names compared in iteration order, so an entry out of place fails even when the set of names
    // is right.
    EXPECT_EQ(order, expected);
}

// A name stored twice (zipfile warns but writes it) is one entry with the later header; every other name is
// found by its exact spelling.
TEST_F(ZipReaderTest, NameStoredTwiceKeepsItsLaterHeader) {
    // Five writes under four distinct names, with "dup" written first and fourth.
    const char* const script = R"PY(
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data in [("dup", b"first"), ("c", b"c"), ("A", b"A"), ("dup", b"second!"), ("a", b"a")]:
        z.writestr(name, data)
)PY";
    const QString archive = Path(QStringLiteral("dup.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    ASSERT_EQ(reader.Entries().size(), 4u);
    // Seven is the length of b"second!", the later of the two "dup" headers; the first held five
    // bytes.
    EXPECT_EQ(reader.Entries().at(QStringLiteral("dup")).uncompressedSize, 7u);
    for (const char* name : {"A", "a", "c"}) {
        const auto it = reader.Entries().find(QString::fromLatin1(name));
        ASSERT_NE(it, reader.Entries().end()) << name;
        EXPECT_EQ(it->second.uncompressedSize, 1u);
    }
    // Lookups are exact: "b" was never written, and "C" differs from "c" only in case.
    EXPECT_EQ(reader.Entries().find(QStringLiteral("b")), reader.Entries().end());
    EXPECT_EQ(reader.Entries().count(QStringLiteral("C")), 0u);
    // at() throws for a near miss rather than matching a prefix or a similar name.
    EXPECT_THROW(reader.Entries().at(QStringLiteral("dupe")), std::out_of_range);
}

// 70,000 entries is more than the 65,535 the 16-bit count fields of the end record can hold, so
// zipfile must write zip64 end records.
TEST_F(ZipReaderTest, ManyEntriesNeedZip64Records) {
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(70000):
        z.writestr("f/%05d" % i, b"%d" % i)
)PY";
    const QString archive = Path(QStringLiteral("many.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    const QByteArray bytes = ReadFile(archive);
    // With no archive comment, the end record is the final 22 bytes of the file.
    const QByteArray end = bytes.right(22);
    ASSERT_TRUE(end.startsWith("PK\x05\x06"));
    // Bytes 10 and 11 of the end record are the total entry count; both being 0xFF marks it as
    // held by the zip64 record.
    EXPECT_EQ(static_cast<unsigned char>(end[10]), 0xFF); // entry count marker: the zip64 record holds it
    EXPECT_EQ(static_cast<unsigned char>(end[11]), 0xFF);

    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    EXPECT_EQ(reader.EntryCount(), 70000u);
    int code = -1;
    // zipinfo -1 prints one name per line. The trailing newline leaves an empty last piece, which
    // the loop skips.
    const QList<QByteArray> names =
        RunProgram(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive}, QString(), &code).split('\n');
    QStringList listed;
    for (const QByteArray& name : names) {
        if (!name.isEmpty())
            listed << QString::fromUtf8(name);
    }
    ASSERT_EQ(listed.size(), 70000);
    QStringList ours;
    for (const auto& [name, info] : reader.Entries())
        ours << name;
    EXPECT_EQ(ours, listed); // Python wrote them in name order
    // These indices sit on each side of the 65,535 and 65,536 boundary and at both ends, where
    // 16-bit counts would wrap.
    for (int i : {0, 65535, 65536, 69999}) {
        const QString name = QStringLiteral("f/%1").arg(i, 5, 10, QLatin1Char('0'));
        const ReadBack got = ReadWhole(reader, name);
        EXPECT_EQ(got.data, QByteArray::number(i));
        EXPECT_EQ(got.closeCode, 0);
    }
}

// The read calls this process has made so far.
uint64_t ReadCalls() {
    // Linux-specific per-process I/O counters; syscr counts read system calls.
    QFile io(QStringLiteral("/proc/self/io"));
    // Returns 0 when the file cannot be opened, and also when no syscr line is found.
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // mid(7) skips the seven characters of "syscr: ".
        if (line.startsWith("syscr: "))
            return line.mid(7).toULongLong();
    }
    return 0;
}

// Extra field 0x5455 with flag byte 3 carries a modification time and an access time as 32-bit
// Unix seconds. The data size 9 is the flag byte plus two 4-byte times.
TEST_F(ZipReaderTest, LocalHeadersAreReadOnlyForTheTimesAsked) {
    // Each entry's extended timestamp holds its modification and access times: the central header keeps
    // the modification time only, as Info-ZIP writes them.
    const char* const script = R"PY(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(4000):
        info = zipfile.ZipInfo("f/%04d" % i, date_time=(2024, 5, 6, 7, 8, 10))
        info.extra = struct.pack("<HHBII", 0x5455, 9, 3, 1700000000, 1710000000 + i)
        z.writestr(info, b"x")
)PY";
    const QString archive = Path(QStringLiteral("times.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    // FILETIME count at the Unix epoch, in 100-nanosecond units from 1601. kSecond is ten million
    // such units.
    constexpr FileTime kUnixEpoch = 116444736000000000;
    constexpr FileTime kSecond = 10000000;
    // Expected lastWriteTime for every entry: 1,700,000,000 Unix seconds converted to FILETIME
    // units.
    constexpr FileTime kModified = kUnixEpoch + 1700000000 * kSecond;
    const struct {
        ZipEntryTimes times;
        bool accessRead;
    } rows[] = {{ZipEntryTimes::kAll, true}, {ZipEntryTimes::kModification, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.accessRead ? "all times" : "modification time");
        ZipReader reader;
        // The counter is read on both sides of Open, so only the reads made while opening are
        // counted, plus the counter's own reads.
        const uint64_t before = ReadCalls();
        ASSERT_TRUE(reader.Open(archive, row.times));
        const uint64_t calls = ReadCalls() - before;
        ASSERT_EQ(reader.Entries().size(), 4000u);
        int i = 0;
        // Zero-padded names sort in the order they were written, so the i-th entry in the map is
        // script index i. For i = 0 the access time is kUnixEpoch + 1,710,000,000 * kSecond.
        for (const auto& [name, info] : reader.Entries()) {
            EXPECT_EQ(info.lastWriteTime, kModified);
            // Asked for modification times only, the reader reports the access time as the
            // modification time instead of reading it.
            EXPECT_EQ(info.lastAccessTime,
                      row.accessRead ? kUnixEpoch + (1710000000 + i) * kSecond : kModified);
            ++i;
        }
        // The central directory is read in large pieces; each local header costs a read of its own.
        if (row.accessRead)
            EXPECT_GE(calls, 4000u);
        else
            EXPECT_LT(calls, 50u);
    }
}

// Names and sizes as `unzip -l` lists them (name from column 30, after length, date and time).
std::map<QString, uint64_t> UnzipListing(const QString& archive) {
    // unzip -l prints a table between two dashed lines. The length is right-aligned in the first
    // nine columns, and the name starts at column 30.
    int code = -1;
    const QList<QByteArray> lines =
        RunProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), archive}, QString(), &code).split('\n');
    std::map<QString, uint64_t> listed;
    bool inTable = false;
    for (const QByteArray& line : lines) {
        // The first dashed line opens the table and the second ends it, which leaves out the
        // totals row.
        if (line.startsWith("---------")) {
            if (inTable)
                break;
            inTable = true;
            continue;
        }
        // Lines of 30 characters or fewer hold no name and are skipped.
        if (inTable && line.size() > 30)
            listed[QString::fromUtf8(line.mid(30))] = line.left(9).trimmed().toULongLong();
    }
    return listed;
}

// Zip64 end records with bytes in front of the archive whose offsets do not count them (a program stub):
// the zip64 end record is not where its locator says, but right in front of the locator.
TEST_F(ZipReaderTest, Zip64ArchivesBehindAStubListLikeUnzip) {
    // forced.zip uses zip -fz, which makes zip write zip64 records even for small entries.
    // many.zip needs them for its entry count.
    if (!HaveProgram(QStringLiteral("zip")) || !HaveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "zip or unzip missing";
    MakeTree(m_dir.path());
    int code = -1;
    RunProgram(QStringLiteral("zip"),
               {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-fz"),
                QStringLiteral("forced.zip"), QStringLiteral("d")},
               m_dir.path(), &code);
    ASSERT_EQ(code, 0);
    const char* const many = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(70000):
        z.writestr("f/%05d" % i, b"%d" % i)
)PY";
    // Same 70,000-entry script as ManyEntriesNeedZip64Records.
    ASSERT_TRUE(RunPython(QString::fromUtf8(many), {Path(QStringLiteral("many.zip"))}));

    // A stub of 1 byte with f/00000 shifts the first entry from offset 0 to offset 1. A 3000-byte
    // stub with f/69999 reaches an entry at the far end of the directory.
    const struct {
        const char* source;
        int stub;
        const char* entry; // read back through the shifted offsets
        QByteArray data;
    } cases[] = {
        {"forced.zip", 0, "d/a.txt", QByteArray("all work and no play\n").repeated(300)},
        {"forced.zip", 3000, "d/a.txt", QByteArray("all work and no play\n").repeated(300)},
        {"many.zip", 0, "f/69999", "69999"},
        {"many.zip", 3000, "f/69999", "69999"},
        {"many.zip", 1, "f/00000", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " behind " + std::to_string(c.stub) + " bytes");
        const QByteArray original = ReadFile(Path(QLatin1String(c.source)));
        // Checks that the zip64 end record signature is present, so every case really takes the
        // zip64 path.
        ASSERT_TRUE(original.contains(QByteArray("PK\x06\x06", 4))) << "no zip64 end record";
        const QString archive = Path(QStringLiteral("stubbed.zip"));
        // The stub bytes are prepended without changing any offset inside the archive.
        WriteFile(archive, QByteArray(c.stub, 'S') + original);
        // unzip's listing of the stubbed file is the expected result, with names mapped to sizes.
        const std::map<QString, uint64_t> expected = UnzipListing(archive);
        ASSERT_FALSE(expected.empty());

        ZipReader reader;
        // On failure, the kind of problem the reader recorded is printed.
        ASSERT_TRUE(reader.Open(archive)) << int(reader.Problem().kind);
        // Opening is not enough; the reader must also not report that entries were skipped.
        EXPECT_FALSE(reader.Problem().EntriesMissing()) << int(reader.Problem().kind);
        std::map<QString, uint64_t> ours;
        for (const auto& [name, info] : reader.Entries())
            ours[name] = info.uncompressedSize;
        // Comparing name-to-size maps checks names and uncompressed sizes together. EntryCount
        // must also agree with how many entries were found.
        EXPECT_EQ(ours, expected);
        EXPECT_EQ(reader.EntryCount(), expected.size());
        const ReadBack got = ReadWhole(reader, QLatin1String(c.entry));
        EXPECT_EQ(got.readCode, 0);
        EXPECT_EQ(got.closeCode, 0);
        EXPECT_EQ(got.data, c.data);
    }
}

// CRC-32 of count zero bytes, without touching them.
uint32_t CrcOfZeros(uint64_t count) {
    // One 64 KiB block of zeros, shared by all calls.
    static const QByteArray zeros(65536, '\0');
    const auto* z = reinterpret_cast<const Bytef*>(zeros.constData());
    // CRC of no data, the starting value for the combines below.
    uLong crc = crc32(0, nullptr, 0);
    // block always holds the CRC of blockLength zero bytes.
    uLong block = crc32(0, z, 65536);
    z_off64_t blockLength = 65536;
    // Walks the bits of count / 65536, appending the block for each set bit and doubling the block
    // each step. For 300,001 bytes there are four blocks, so only the 262,144-byte block is
    // appended, and the remaining 37,857 bytes come after the loop. The order of appending does
    // not matter only because every piece is zeros.
    for (uint64_t blocks = count / 65536; blocks != 0; blocks >>= 1) {
        if (blocks & 1)
            crc = crc32_combine64(crc, block, blockLength);
        // Combining the block with itself doubles the length its CRC covers.
        block = crc32_combine64(block, block, blockLength);
        blockLength *= 2;
    }
    // Bytes below one block; crc32 over that prefix of the zero buffer.
    const uInt rest = uInt(count % 65536);
    return static_cast<uint32_t>(crc32_combine64(crc, crc32(0, z, rest), rest));
}

// Zip fields are little-endian, so each helper appends the low byte or low half first.
void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}
void Put64(QByteArray& b, uint64_t v) {
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}

TEST_F(ZipReaderTest, EntryOver4GiBInSparseArchive) {
    struct statvfs fs {};
    // Skips the test when less than 256 MiB is free on the file system holding the temporary
    // directory.
    if (statvfs(m_dir.path().toLocal8Bit().constData(), &fs) != 0 ||
        uint64_t(fs.f_bavail) * fs.f_frsize < 256ull << 20)
        GTEST_SKIP() << "not enough free disk";
    // Make sure holes stay holes here before writing one of 4 GiB.
    {
        const QString probe = Path(QStringLiteral("probe"));
        QFile file(probe);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Grows the probe to 64 MiB without writing any data, which leaves a hole on file systems
        // that support them.
        ASSERT_TRUE(file.resize(64ll << 20));
        file.close();
        struct stat st {};
        // st_blocks counts 512-byte units. More than 1 MiB allocated means the hole was filled in,
        // and a 4 GiB entry would then take real disk space.
        if (stat(probe.toLocal8Bit().constData(), &st) != 0 || st.st_blocks * 512ll > (1ll << 20))
            GTEST_SKIP() << "file system without sparse files";
    }
    const QByteArray someZeros(300001, '\0');
    // Checks CrcOfZeros against a direct crc32 over 300,001 real zero bytes before relying on it
    // for the 4 GiB entry.
    ASSERT_EQ(CrcOfZeros(300001), crc32(0, reinterpret_cast<const Bytef*>(someZeros.constData()), 300001));
    // Ten bytes over 4 GiB, so neither size fits the 32-bit header fields.
    const uint64_t bigSize = (4ull << 30) + 10;
    // MS-DOS date in the high 16 bits (years from 1980 in bits 9 to 15, then month, then day) and
    // time in the low 16 bits (hour, minute, then seconds halved).
    const uint32_t dos = (uint32_t((2022 - 1980) << 9 | 3 << 5 | 4) << 16) | (10 << 11 | 20 << 5 | 15);
    const QByteArray bigName = "big.bin";
    const QByteArray smallName = "after.txt";
    const QByteArray smallData = "data after the hole\n";

    // Local header of big.bin, stored with method 0, so its data is bigSize zero bytes, which the
    // seek below leaves as a hole.
    QByteArray local1;
    Put32(local1, 0x04034B50);
    // Version 45 is what zip64 fields require.
    Put16(local1, 45);
    Put16(local1, 0);
    Put16(local1, 0);
    Put32(local1, dos);
    Put32(local1, CrcOfZeros(bigSize));
    // Both 32-bit sizes are 0xFFFFFFFF, which sends the reader to the zip64 extra field for them.
    Put32(local1, 0xFFFFFFFF);
    Put32(local1, 0xFFFFFFFF);
    Put16(local1, uint16_t(bigName.size()));
    // Extra length 20 is the 4-byte field header plus two 8-byte sizes.
    Put16(local1, 20);
    local1 += bigName;
    // Extra field id 1 is the zip64 field; it holds the uncompressed size, then the compressed
    // size.
    Put16(local1, 1);
    Put16(local1, 16);
    Put64(local1, bigSize);
    Put64(local1, bigSize);
    // The header is 30 + 7 name + 20 extra = 57 bytes, so after.txt's header starts at 57 +
    // bigSize, which is above 4 GiB.
    const uint64_t local2Offset = uint64_t(local1.size()) + bigSize;

    // Ordinary local header for after.txt, stored, with 32-bit sizes and no extra field.
    QByteArray local2;
    Put32(local2, 0x04034B50);
    Put16(local2, 20);
    Put16(local2, 0);
    Put16(local2, 0);
    Put32(local2, dos);
    // smallData is exactly 20 bytes, which is the length passed here and the size written in both
    // size fields.
    const uint32_t smallCrc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(smallData.constData()), 20));
    Put32(local2, smallCrc);
    Put32(local2, 20);
    Put32(local2, 20);
    Put16(local2, uint16_t(smallName.size()));
    Put16(local2, 0);
    local2 += smallName + smallData;
    // The central directory follows after.txt's data.
    const uint64_t centralOffset = local2Offset + uint64_t(local2.size());

    QByteArray central;
    // Writes a 46-byte central header. size32 fills both size fields and offset32 the local header
    // offset, with 0xFFFFFFFF deferring a value to the zip64 extra.
    auto centralHeader = [&](const QByteArray& name, uint32_t crc, uint32_t size32, uint32_t offset32,
                             const QByteArray& extra) {
        Put32(central, 0x02014B50);
        // The high byte 3 marks a Unix host, and the low byte is version 45.
        Put16(central, 0x0300 | 45);
        Put16(central, 45);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, dos);
        Put32(central, crc);
        Put32(central, size32);
        Put32(central, size32);
        Put16(central, uint16_t(name.size()));
        Put16(central, uint16_t(extra.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        // External attributes carry the Unix regular-file mode 0100644 in their high 16 bits.
        Put32(central, 0100644u << 16);
        Put32(central, offset32);
        central += name + extra;
    };
    // big.bin's offset 0 fits in 32 bits, so its zip64 extra holds only the two sizes.
    QByteArray extra1;
    Put16(extra1, 1);
    Put16(extra1, 16);
    Put64(extra1, bigSize);
    Put64(extra1, bigSize);
    centralHeader(bigName, CrcOfZeros(bigSize), 0xFFFFFFFF, 0, extra1);
    QByteArray extra2;
    Put16(extra2, 1);
    // after.txt's sizes fit in 32 bits and only its offset overflows, so its zip64 extra is 8
    // bytes holding just the offset.
    Put16(extra2, 8);
    Put64(extra2, local2Offset);
    centralHeader(smallName, smallCrc, 20, 0xFFFFFFFF, extra2);

    QByteArray tail;
    // The zip64 end record starts right after the central directory; the locator below points to
    // this offset.
    const uint64_t zip64EndOffset = centralOffset + uint64_t(central.size());
    Put32(tail, 0x06064B50);
    // Size of the zip64 end record not counting its signature and this 8-byte field.
    Put64(tail, 44);
    Put16(tail, 45);
    Put16(tail, 45);
    Put32(tail, 0);
    Put32(tail, 0);
    Put64(tail, 2);
    Put64(tail, 2);
    Put64(tail, uint64_t(central.size()));
    Put64(tail, centralOffset);
    // Zip64 end locator: the disk number, the zip64 end record's offset, and a total of one disk.
    Put32(tail, 0x07064B50);
    Put32(tail, 0);
    Put64(tail, zip64EndOffset);
    Put32(tail, 1);
    // Classic end record: the counts fit, but the directory offset is above 4 GiB.
    Put32(tail, 0x06054B50);
    Put16(tail, 0);
    Put16(tail, 0);
    Put16(tail, 2);
    Put16(tail, 2);
    Put32(tail, uint32_t(central.size()));
    // 0xFFFFFFFF as the directory offset makes the reader take it from the zip64 end record.
    Put32(tail, 0xFFFFFFFF);
    Put16(tail, 0);

    const QString archive = Path(QStringLiteral("sparse.zip"));
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(local1);
        // Seeking past the end and then writing leaves the skipped 4 GiB range unwritten, which
        // reads back as zeros.
        ASSERT_TRUE(file.seek(qint64(local2Offset)));
        file.write(local2);
        file.write(central);
        file.write(tail);
    }
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    ExpectListsLikeZipinfo(archive, reader);
    const ZipEntryInfo& big = reader.Entries().at(QStringLiteral("big.bin"));
    EXPECT_EQ(big.uncompressedSize, bigSize);
    // after.txt's header offset must come from its zip64 extra, because the 32-bit field held only
    // the marker.
    EXPECT_EQ(reader.Entries().at(QStringLiteral("after.txt")).localHeaderOffset, local2Offset);

    const ReadBack after = ReadWhole(reader, QStringLiteral("after.txt"));
    EXPECT_EQ(after.data, smallData);
    EXPECT_EQ(after.closeCode, 0);

    // Opening the 4 GiB entry directly; only the first MiB is read.
    ASSERT_EQ(reader.OpenEntry(big), 0);
    QByteArray head(1 << 20, 'x');
    // Read returns the number of bytes read; all of the first MiB must be zeros.
    EXPECT_EQ(reader.Read(head.data(), uint32_t(head.size())), head.size());
    EXPECT_EQ(head, QByteArray(1 << 20, '\0'));
    EXPECT_EQ(reader.CloseEntry(), 0); // not read to its end: not tested
}

// Exactly 65,535 bytes of central directory is the largest size that still fits a 16-bit value.
TEST_F(ZipReaderTest, CentralDirectoryOfExactly65535BytesOpens) {
    // 1000 headers of 46 bytes plus 19,535 name bytes.
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(1000):
        z.writestr(("n%05d" % i).ljust(20 if i < 535 else 19, "x"), b"")
)PY";
    // Names are "n%05d" padded with x: 20 characters for the first 535 entries and 19 for the
    // other 465, giving 10,700 + 8,835 = 19,535 name bytes.
    const QString archive = Path(QStringLiteral("cd65535.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    const QByteArray end = ReadFile(archive).right(22);
    // Reads the low three bytes of the 32-bit directory-size field at offset 12 of the end record.
    ASSERT_EQ(uint8_t(end[12]) | uint8_t(end[13]) << 8 | uint8_t(end[14]) << 16, 65535);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    EXPECT_EQ(reader.Entries().size(), 1000u);
    ExpectListsLikeZipinfo(archive, reader);
}

// The comment is filled with "PK" pairs, so the backward search for the end record passes many
// false starts of a signature. An odd length adds one 'c'.
TEST_F(ZipReaderTest, LongestArchiveCommentStillFindsTheEndRecord) {
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("a.txt", b"a")
    z.comment = b"PK" * (int(sys.argv[2]) // 2) + b"c" * (int(sys.argv[2]) % 2)
)PY";
    // 65,513 makes the 22-byte end record plus comment exactly 65,535 bytes. 65,535 is the largest
    // comment the length field allows.
    for (int length : {65513, 65535}) {
        SCOPED_TRACE(length);
        const QString archive = Path(QStringLiteral("comment%1.zip").arg(length));
        ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive, QString::number(length)}));
        ZipReader reader;
        ASSERT_TRUE(reader.Open(archive));
        // CommentLength must match the length written, which shows the real end record was found
        // behind all the "PK" bytes.
        EXPECT_EQ(reader.CommentLength(), uint32_t(length));
        ExpectListsLikeZipinfo(archive, reader);
    }
}

TEST_F(ZipReaderTest, SplitArchiveReadsAcrossVolumesUnderEitherCase) {
    if (!HaveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "zip missing";
    const std::map<QString, QByteArray> files = MakeTree(m_dir.path());
    int code = -1;
    // -s 64k splits the archive into 64 KiB volumes split.z01, split.z02 and so on, with split.zip
    // as the last volume.
    RunProgram(QStringLiteral("zip"), {"-q", "-r", "-s", "64k", "split.zip", "d"}, m_dir.path(), &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("split.z01"))));
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("split.z02"))));
    {
        ZipReader reader;
        ASSERT_TRUE(reader.Open(Path(QStringLiteral("split.zip"))));
        ExpectListsLikeZipinfo(Path(QStringLiteral("split.zip")), reader);
    }
    // The same archive in capitals: the volumes SPLIT.Z01 ... and the archive itself SPLIT.ZIP.
    for (const QString& name : QDir(m_dir.path()).entryList({QStringLiteral("split.*")}))
        ASSERT_TRUE(QFile::rename(Path(name), Path(name.toUpper())));
    // Eight entries: the five files of MakeTree plus the directories d/, d/sub/ and d/sub/deeper/.
    for (const QString& archive : {Path(QStringLiteral("SPLIT.ZIP"))}) {
        ZipReader reader;
        ASSERT_TRUE(reader.Open(archive));
        ASSERT_EQ(reader.Entries().size(), 8u);
        // The entries after the random file lie on a later volume than it: read them in turns.
        for (int round = 0; round < 2; ++round) {
            // Name order moves back and forth between volumes. The second round goes back to
            // earlier volumes after reading from later ones.
            for (const auto& [name, data] : files) {
                const ReadBack got = ReadWhole(reader, name);
                EXPECT_EQ(got.readCode, 0) << name.toStdString();
                EXPECT_EQ(got.closeCode, 0) << name.toStdString();
                EXPECT_EQ(got.data, data) << name.toStdString();
            }
        }
    }
}

// One case of a damaged archive: a change to a valid archive and what the reader must say.
struct Damage {
    // Label shown by SCOPED_TRACE.
    const char* name;
    // Edits a copy of the good archive in place.
    std::function<void(QByteArray&)> change;
    // Whether Open must succeed; the remaining fields apply only when it does.
    bool opens;
    const char* entry; // entry to read when it opens
    int openEntryCode; // expected OpenEntry result
    bool readFails;    // a negative Read result expected
    int closeCode;     // expected CloseEntry result when the read did not fail
};

// Offsets in the test archive: stored.txt's local header at 0, then deflated.txt's.
struct Layout {
    // File offset where stored.txt's data begins.
    int storedData = 0;
    // Offset of deflated.txt's local header.
    int deflatedLocal = 0;
    // Offset where deflated.txt's compressed data begins.
    int deflatedData = 0;
    // Offset of the first central header.
    int central = 0;
    // Offset of the last end-record signature.
    int end = 0;
};

// Finds the offsets of the seeded archive by scanning for signatures, which works because
// stored.txt's contents hold no "PK" signature.
Layout LayoutOf(const QByteArray& zip) {
    Layout l;
    // A local header is 30 bytes plus the name length (bytes 26 and 27) and the extra length
    // (bytes 28 and 29); the data follows.
    auto dataOf = [&](int local) {
        return local + 30 + (uint8_t(zip[local + 26]) | uint8_t(zip[local + 27]) << 8) +
               (uint8_t(zip[local + 28]) | uint8_t(zip[local + 29]) << 8);
    };
    l.storedData = dataOf(0);
    // The search starts at 1 to skip stored.txt's header at offset 0.
    l.deflatedLocal = zip.indexOf("PK\x03\x04", 1);
    l.deflatedData = dataOf(l.deflatedLocal);
    l.central = zip.indexOf("PK\x01\x02");
    // lastIndexOf, so a signature sequence earlier in the file cannot be mistaken for the end
    // record.
    l.end = zip.lastIndexOf("PK\x05\x06");
    return l;
}

TEST_F(ZipReaderTest, DamagedArchivesGiveTheirCodes) {
    const QString manifest = Path(QStringLiteral("manifest.json"));
    const QString original = Path(QStringLiteral("good.zip"));
    ASSERT_TRUE(
        RunPython(QString::fromUtf8(kPythonArchive), {original, manifest, QStringLiteral("seekable")}));
    const QByteArray good = ReadFile(original);
    const Layout l = LayoutOf(good);
    // Both checks guard against the signature searches in LayoutOf having gone astray.
    ASSERT_GT(l.deflatedLocal, 0);
    ASSERT_GT(l.central, l.deflatedData);

    auto set16 = [](QByteArray& z, int at, uint16_t v) {
        z[at] = char(v & 0xFF);
        z[at + 1] = char(v >> 8);
    };
    auto set32 = [&](QByteArray& z, int at, uint32_t v) {
        set16(z, at, uint16_t(v));
        set16(z, at + 2, uint16_t(v >> 16));
    };
    const int firstCentral = l.central; // central header of stored.txt (Python keeps archive order)
    // Search starts past the first central header's signature.
    const int secondCentral = good.indexOf("PK\x01\x02", firstCentral + 4);

    // End-record offsets used: +8 entries on this disk, +12 directory size, +16 directory offset.
    // Central-header offsets: +20 compressed size, +42 local header offset. The local method is at
    // +8. An archive holding only an empty end record fails to open.
    const std::vector<Damage> cases = {
        {"four bytes", [](QByteArray& z) { z.truncate(4); }, false, nullptr, 0, false, 0},
        {"empty archive of 22 bytes",
         [](QByteArray& z) { z = QByteArray("PK\x05\x06", 4) + QByteArray(18, 0); }, false, nullptr, 0, false,
         0},
        {"end record cut off", [&](QByteArray& z) { z.truncate(l.end + 10); }, false, nullptr, 0, false, 0},
        {"entry counts disagree", [&](QByteArray& z) { set16(z, l.end + 8, 5); }, false, nullptr, 0, false,
         0},
        // Offsets that unzip reads past: the directory is taken where it ends, the entries' data where
        // their offsets say, or shifted like the whole archive.
        {"directory offset 9 bytes too large",
         [&](QByteArray& z) { set32(z, l.end + 16, uint32_t(l.central + 9)); }, true, "deflated.txt", 0,
         false, 0},
        {"stub in front, offsets not adjusted", [](QByteArray& z) { z.prepend(QByteArray(1000, 'S')); }, true,
         "deflated.txt", 0, false, 0},
        {"directory runs into the end record",
         [&](QByteArray& z) { set32(z, l.end + 12, uint32_t(l.end - l.central + 9)); }, false, nullptr, 0,
         false, 0},
        {"offset marker without zip64", [&](QByteArray& z) { set32(z, l.end + 16, 0xFFFFFFFF); }, false,
         nullptr, 0, false, 0},
        {"wrong local signature", [&](QByteArray& z) { z[l.deflatedLocal + 3] = 9; }, true, "deflated.txt",
         kZipDamaged, false, 0},
        {"unknown method", [&](QByteArray& z) { set16(z, l.deflatedLocal + 8, 12); }, true, "deflated.txt",
         kZipSetupFailed, false, 0},
        {"local header past the end", [&](QByteArray& z) { set32(z, secondCentral + 42, 0x7FFFFFF0); }, true,
         "deflated.txt", kZipIoError, false, 0},
        {"stored byte changed", [&](QByteArray& z) { z[l.storedData + 3] = '#'; }, true, "stored.txt", 0,
         false, kZipCrcMismatch},
        {"deflated data garbled", [&](QByteArray& z) { z[l.deflatedData] = char(0xFF); }, true,
         "deflated.txt", 0, true, 0},
        {"deflated data cut short", [&](QByteArray& z) { set32(z, secondCentral + 20, 10); }, true,
         "deflated.txt", 0, true, 0},
        {"stored size beyond the file", [&](QByteArray& z) { set32(z, firstCentral + 20, 0x00FFFFFF); }, true,
         "stored.txt", 0, true, 0},
        {"second header damaged ends the walk", [&](QByteArray& z) { z[secondCentral + 1] = 'X'; }, true,
         "stored.txt", 0, false, 0},
    };
    // Each case starts from a fresh copy of the good archive and writes it to the same path.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        c.change(bytes);
        const QString path = Path(QStringLiteral("damaged.zip"));
        WriteFile(path, bytes);
        ZipReader reader;
        // Cases that must fail to open end here.
        ASSERT_EQ(reader.Open(path), c.opens);
        if (!c.opens)
            continue;
        const auto it = reader.Entries().find(QLatin1String(c.entry));
        ASSERT_NE(it, reader.Entries().end());
        // The codes checked are 0, kZipDamaged, kZipSetupFailed and kZipIoError.
        const int opened = reader.OpenEntry(it->second);
        ASSERT_EQ(opened, c.openEntryCode);
        if (opened != 0) {
            // After a failed OpenEntry no entry is open, so Read and CloseEntry must refuse with
            // kZipBadParameter.
            EXPECT_EQ(reader.Read(bytes.data(), 10), kZipBadParameter); // no entry is open
            EXPECT_EQ(reader.CloseEntry(), kZipBadParameter);
            continue;
        }
        QByteArray buffer(1 << 16, 0);
        int64_t n = 0;
        // Reads until end of data (0) or an error (negative).
        do {
            n = reader.Read(buffer.data(), uint32_t(buffer.size()));
        } while (n > 0);
        // A garbled first deflate byte 0xFF gives the reserved block type. Cutting the compressed
        // size to 10 ends the stream early. A stored size of 0x00FFFFFF runs past the file. All
        // three must show up as a negative Read.
        EXPECT_EQ(n < 0, c.readFails) << n;
        const int closed = reader.CloseEntry();
        // After a failed read the close code is not checked. Otherwise it carries the result, such
        // as kZipCrcMismatch for the changed stored byte.
        if (!c.readFails) {
            EXPECT_EQ(closed, c.closeCode);
        }
    }
    // The walk stopped at the damaged second header: only the first entry is known.
    QByteArray bytes = good;
    // Corrupts the signature of deflated.txt's central header.
    bytes[secondCentral + 1] = 'X';
    WriteFile(Path(QStringLiteral("damaged.zip")), bytes);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(Path(QStringLiteral("damaged.zip"))));
    // Only stored.txt, the entry before the damaged header, is in the map.
    EXPECT_EQ(reader.Entries().size(), 1u);
}

TEST_F(ZipReaderTest, DuplicateNamesKeepTheLaterHeader) {
    const char* const script = R"PY(
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("same.txt", b"first")
    z.writestr("same.txt", b"second, longer")
)PY";
    const QString archive = Path(QStringLiteral("dup.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    // Two headers with the same name make one map entry.
    ASSERT_EQ(reader.Entries().size(), 1u);
    // Reads back the contents of the second header, not the first.
    EXPECT_EQ(ReadWhole(reader, QStringLiteral("same.txt")).data, QByteArray("second, longer"));
}

TEST_F(ZipReaderTest, RandomMutationsNeverCrashOrHang) {
    const QString manifest = Path(QStringLiteral("manifest.json"));
    const QString seedPath = Path(QStringLiteral("seed.zip"));
    // The seed uses data descriptors, so mutations also reach descriptor handling.
    ASSERT_TRUE(
        RunPython(QString::fromUtf8(kPythonArchive), {seedPath, manifest, QStringLiteral("descriptors")}));
    const QByteArray seed = ReadFile(seedPath);
    // Fixed seed, so any failing round happens again on every run.
    QRandomGenerator random(20240229);
    const QString path = Path(QStringLiteral("mutant.zip"));
    QByteArray buffer(1 << 16, 0);
    int opened = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = seed;
        // One to eight edits per round, each picking one of four kinds.
        const int changes = 1 + int(random.bounded(8));
        for (int i = 0; i < changes; ++i) {
            // Truncation keeps at+1 bytes, so the array is never empty and bounded() always gets a
            // positive limit.
            const int at = int(random.bounded(bytes.size()));
            switch (random.bounded(4)) {
            case 0:
                bytes[at] = char(random.bounded(256));
                break;
            case 1:
                bytes[at] = char(0xFF);
                break;
            case 2:
                // Keeps everything up to and including the chosen byte.
                bytes.truncate(at + 1);
                break;
            default:
                bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
                break;
            }
        }
        WriteFile(path, bytes);
        ZipReader reader;
        // Most failures are expected. The test is that Open returns at all, and that the checks
        // below hold when it succeeds.
        if (!reader.Open(path))
            continue;
        ++opened;
        // Every header takes at least 46 bytes of the file.
        ASSERT_LE(reader.Entries().size() * 46, size_t(bytes.size()));
        // Each entry is opened and read in turn; an entry whose OpenEntry fails is skipped.
        for (const auto& [name, info] : reader.Entries()) {
            if (reader.OpenEntry(info) != 0)
                continue;
            int64_t total = 0;
            // At most 64 reads of 64 KiB per entry, which bounds how long the test's own loop can
            // run.
            for (int piece = 0; piece < 64; ++piece) {
                const int64_t n = reader.Read(buffer.data(), uint32_t(buffer.size()));
                // Read never returns more than the buffer size it was given.
                ASSERT_LE(n, buffer.size());
                if (n <= 0)
                    break;
                total += n;
            }
            // Data read never exceeds the size the central header declared.
            ASSERT_LE(uint64_t(total), info.uncompressedSize);
            reader.CloseEntry();
        }
    }
    // More than 100 of the 1,500 rounds must open, so the checks on entry reading actually run.
    EXPECT_GT(opened, 100); // the mutations reach the entry reading, not only the end-record search
}

TEST(ZipEntryNameTest, DecodesByFlagAndHostSystem) {
    // Each row gives the raw name bytes, the UTF-8 flag, the host system and the expected name.
    // Valid UTF-8 decodes as UTF-8 when the flag is set or the host is 3 or 19; other rows are
    // read as code page 437, one character per byte. NUL bytes are dropped either way.
    const struct {
        std::string bytes;
        bool utf8Flag;
        uint8_t host;
        QString name;
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9", true, 0, QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
        {"\xC3\xA9t\xC3\xA9", false, 3, QString::fromUtf8("\xC3\xA9t\xC3\xA9")}, // Unix host
        {"\xC3\xA9t\xC3\xA9", false, 0,
         QString::fromUtf8("\xE2\x94\x9C\xE2\x8C\x90t\xE2\x94\x9C\xE2\x8C\x90")},
        {"\x82t\x82", false, 3, QString::fromUtf8("\xC3\xA9t\xC3\xA9")}, // not UTF-8: code page 437
        {std::string("a\0b", 3), false, 0, QStringLiteral("ab")},
        {std::string("a\0b", 3), true, 0, QStringLiteral("ab")},
        // A leading U+FEFF is a character of the name, not a byte-order mark.
        {"\xEF\xBB\xBFzipped.txt", true, 0, QStringLiteral(u"\uFEFFzipped.txt")},
        {"\xEF\xBB\xBFzipped.txt", false, 3, QStringLiteral(u"\uFEFFzipped.txt")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", true, 0, QStringLiteral(u"\uFEFF\uFEFF")},
        {"\xEF\xBF\xBEx", false, 19, QStringLiteral(u"\uFFFEx")},
        {"\xEF\xBB\xBFzipped.txt", false, 0,
         QString::fromUtf8("\xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90zipped.txt")},
    };
    // Bytes and host are printed on failure.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeZipEntryName(c.bytes, c.utf8Flag, c.host), c.name) << c.bytes << " " << int(c.host);
}

TEST(ZipEntryNameTest, CodePage437MatchesPython) {
    if (!HaveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 missing";
    int code = -1;
    // Python's cp437 codec over byte values 1 to 255, re-encoded as UTF-8 to be read by
    // QString::fromUtf8.
    const QByteArray expected = RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.buffer.write(bytes(range(1, 256))"
                                              ".decode('cp437').encode('utf-8'))")},
        QString(), &code);
    ASSERT_EQ(code, 0);
    // Byte 0 is left out because DecodeZipEntryName drops NUL bytes.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    // Flag off and host 0, so every byte goes through the code page 437 table.
    EXPECT_EQ(DecodeZipEntryName(all, false, 0), QString::fromUtf8(expected));
}

} // namespace

// The central directory is read through a buffer: headers with long names, extra fields and comments of
// every length fall across its refills at every offset, and single headers need more than one refill.
TEST_F(ZipReaderTest, HeadersAcrossBufferRefillsListLikeZipinfo) {
    // Name, extra and comment lengths grow by 37, 53 and 29 modulo 900, 700 and 600, so header
    // ends land at many offsets in the buffer. The last header carries a 60,000-byte extra field
    // and a 65,000-byte comment. Extra id 0xCAFE must be skipped by its length.
    const char* const script = R"PY(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(2500):
        info = zipfile.ZipInfo("dir%d/%s%d.txt" % (i % 7, "n" * (i * 37 % 900), i), (2001, 2, 3, 4, 5, 6))
        extra = b"e" * (i * 53 % 700)
        info.extra = struct.pack("<HH", 0xCAFE, len(extra)) + extra
        info.comment = b"c" * (i * 29 % 600)
        z.writestr(info, b"%d" % i)
    big = zipfile.ZipInfo("big/headers.txt", (2002, 3, 4, 5, 6, 8))
    big.extra = struct.pack("<HH", 0xCAFE, 60000) + b"x" * 60000
    big.comment = b"y" * 65000
    z.writestr(big, b"payload")
    z.writestr("after/big.txt", b"last")
)PY";
    const QString archive = Path(QStringLiteral("refills.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive}));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    // 2,500 generated entries, the large-header entry and after/big.txt.
    EXPECT_EQ(reader.EntryCount(), 2502u);
    ExpectListsLikeZipinfo(archive, reader);
    // after/big.txt follows the large header, so reading it checks that parsing resumed at the
    // right offset after the refills.
    const ReadBack last = ReadWhole(reader, QStringLiteral("after/big.txt"));
    EXPECT_EQ(last.readCode, 0);
    EXPECT_EQ(last.data, QByteArray("last"));
}

// Names are read whole up to the 65,535 bytes their length field can hold, a character across the 1,040th
// byte included; each entry reads back as Python's zipfile wrote it, under the name zipfile reads.
TEST_F(ZipReaderTest, LongNamesAreReadWholeLikePython) {
    // "l/" plus 700 two-byte characters ends a character exactly at byte 1,040, while "l/x" puts
    // one across it. The last three names are exactly 65,535 bytes: 65,535 z's, 21,845 three-byte
    // characters, and 32,767 "d/" pairs plus "f". The manifest is keyed by the names zipfile reads
    // back.
    const char* const script = R"PY(
import json, sys, zipfile
names = ["n" * 1040, "n" * 1041, "l/" + "\u00e9" * 700, "l/x" + "\u00e9" * 700, "m" * 4096,
         "z" * 65535, "\u20ac" * 21845, "d/" * 32767 + "f"]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i, name in enumerate(names):
        z.writestr(name, b"%d" % i)
with zipfile.ZipFile(sys.argv[1]) as z:
    json.dump({info.filename: z.read(info).hex() for info in z.infolist()}, open(sys.argv[2], "w"))
)PY";
    const QString archive = Path(QStringLiteral("long-names.zip"));
    const QString manifest = Path(QStringLiteral("long-names.json"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(script), {archive, manifest}));
    const QJsonObject expected = QJsonDocument::fromJson(ReadFile(manifest)).object();
    // Eight names in, eight entries in the manifest, so no name collapsed into another.
    ASSERT_EQ(expected.size(), 8);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    // No problem may be recorded, not even one that still lets Open succeed.
    EXPECT_TRUE(reader.Problem().IsNone());
    ASSERT_EQ(reader.Entries().size(), 8u);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // The last 20 characters and the length keep failure messages short for names up to 65,535
        // bytes.
        const std::string shown =
            it.key().right(20).toStdString() + " (" + std::to_string(it.key().size()) + ")";
        // Each lookup uses zipfile's own reading of the name, so a name decoded or cut differently
        // is not found.
        const ReadBack got = ReadWhole(reader, it.key());
        EXPECT_EQ(got.readCode, 0) << shown;
        EXPECT_EQ(got.closeCode, 0) << shown;
        EXPECT_EQ(got.data, QByteArray::fromHex(it.value().toString().toLatin1())) << shown;
    }
}
