/*
 * Tests ZipWriter by appending entries to archives made by other tools (Info-ZIP zip and Python's
 * zipfile), then checking the result with unzip -t, zipinfo, Python's zipfile and the project's
 * own ZipReader. The Python programs are kept as strings and run through RunPython with paths as
 * arguments; kInspect reports back as JSON, which InspectWithPython turns into an Inspected value.
 * Each test works in the fixture's temporary directory, and OpenAppend is always given that
 * directory plus a name relative to it. The cases cover text written in many pieces, return codes
 * on misuse, DOS dates in a fixed time zone, zip64 records for large entry counts and for offsets
 * past 4 GiB, refusal of damaged archives without touching them, random damage, and the error code
 * when the file size limit is hit.
 */
#include "archive/ZipEntryInfo.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "tests/support/zip_test_helpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace ziptest;

namespace {

// Python's view of an archive: testzip's verdict and, per entry in central-directory order, name,
// method, internal attributes and contents (hex).
const char* const kInspect = R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = {"bad": z.testzip(), "entries": [
        {"name": i.filename, "method": i.compress_type, "internal": i.internal_attr,
         "data": z.read(i).hex()} for i in z.infolist()]}
json.dump(out, open(sys.argv[2], "w"))
)PY";

// Archives made by Python: a few entries, optionally a comment; the count given by argv[3].
const char* const kPythonArchive = R"PY(
import sys, zipfile
path, count, comment = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(path, "w") as z:
    if count <= 3:
        z.writestr("old/stored.txt", b"stored text\n" * 20, zipfile.ZIP_STORED)
        z.writestr("old/deflated.txt", b"deflated line\n" * 300, zipfile.ZIP_DEFLATED)
        z.writestr("old/empty", b"")
    else:
        for i in range(count):
            z.writestr("f/%05d" % i, b"%d" % i)
    z.comment = comment.encode()
)PY";

// Python's reading of an archive, filled only by InspectWithPython; entries keep central-directory
// order, so the appended entries are always the last ones.
struct Inspected {
    QString bad; // testzip's first bad entry, empty when none
    struct Entry {
        QString name;
        // -1 stays only if Python's JSON lacks the field; zipfile reports 0 for stored and 8 for
        // deflated.
        int method = -1;
        // Bit 0 of the internal file attributes, which marks an entry as text.
        int internal = -1;
        QByteArray data;
    };
    std::vector<Entry> entries;
};

// Runs kInspect, which writes its JSON next to the archive, e.g. a.zip gives a.zip.json, then
// reads that file back.
Inspected InspectWithPython(const QString& archive) {
    Inspected result;
    const QString json = archive + QStringLiteral(".json");
    // When Python fails, bad gets a message, so every caller's check that bad is empty fails
    // instead of passing on an empty result.
    if (!RunPython(QString::fromUtf8(kInspect), {archive, json})) {
        result.bad = QStringLiteral("python could not read the archive");
        return result;
    }
    // JSON that does not parse gives an empty object here, so bad stays empty and there are no
    // entries; callers then fail on the entry count.
    const QJsonObject root = QJsonDocument::fromJson(ReadFile(json)).object();
    result.bad = root.value(QStringLiteral("bad")).toString();
    for (const QJsonValue& value : root.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject o = value.toObject();
        result.entries.push_back(
            {o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("method")).toInt(),
             o.value(QStringLiteral("internal")).toInt(),
             QByteArray::fromHex(o.value(QStringLiteral("data")).toString().toLatin1())});
    }
    return result;
}

// `unzip -t`: exit 0, or 1 with only the warning about bytes in front of the archive.
void ExpectUnzipTestPasses(const QString& archive) {
    int code = -1;
    const QByteArray out =
        RunProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, QString(), &code);
    // Exit code 1 from unzip is a warning; it is accepted only with the message about leading
    // bytes, which the stub archive triggers.
    EXPECT_TRUE(code == 0 || (code == 1 && out.contains("extra bytes at beginning"))) << out.toStdString();
    EXPECT_TRUE(out.contains("No errors detected")) << out.toStdString();
}

// Entry names in central-directory order, one per line from zipinfo -1; empty lines, such as the
// one after the final newline, are dropped.
QStringList ZipinfoNames(const QString& archive) {
    int code = -1;
    const QByteArray out =
        RunProgram(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive}, QString(), &code);
    QStringList names;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty())
            names << QString::fromUtf8(line);
    }
    return names;
}

// Text that deflate classifies as text, and text with control characters it takes for binary.
const QString kSheetText =
    QStringLiteral("<row r=\"1\"><c><v>\u00e9t\u00e9 \u20ac</v></c></row>\n").repeated(2000);
const QString kBinaryText =
    QString::fromUtf8("\x01\x02\x03\x04\x05 binary-looking \x06\x07\x08").repeated(500);

// Gives every test a fresh temporary directory that is deleted with the fixture.
class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests may call any of these
        // four programs without checking.
        ASSERT_TRUE(m_dir.isValid());
        for (const char* tool : {"zip", "unzip", "zipinfo", "python3"}) {
            if (!HaveProgram(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " missing";
        }
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Adds the two test entries to the archive; the codes of every step must be 0.
    void AppendTwoEntries(const QString& archive, int pieces = 1) {
        ZipWriter writer;
        // mid strips the directory and its separator, e.g. "<dir>/copy.zip" gives "copy.zip", so
        // the archive must lie directly in m_dir.
        ASSERT_TRUE(writer.OpenAppend(m_dir.path(), archive.mid(m_dir.path().size() + 1)));
        const uint64_t before = writer.EntryCount();
        // The backslash is given on purpose: ExpectAppended looks for "new/sheet.xml", so the
        // stored name must use a forward slash.
        ASSERT_EQ(writer.AddEntry(QStringLiteral("new\\sheet.xml"), ZipFileInfo{}, QString()), 0);
        // Ceiling division so that all of the text gets written; e.g. 74,000 characters in 997
        // pieces gives a step of 75, hence 987 writes with a last one of 50 characters.
        const qsizetype step = (kSheetText.size() + pieces - 1) / pieces;
        for (qsizetype at = 0; at < kSheetText.size(); at += step)
            ASSERT_EQ(writer.Write(kSheetText.mid(at, step)), 0);
        ASSERT_EQ(writer.AddEntry(QStringLiteral("new/binary.dat"), ZipFileInfo{}, QStringLiteral("c")), 0);
        ASSERT_EQ(writer.Write(kBinaryText), 0);
        // Close completes the open entry.
        ASSERT_EQ(writer.Close(QString()), 0);
        // The count read before the entries were added grows by exactly the two new entries.
        EXPECT_EQ(writer.EntryCount(), before + 2);
    }

    // The old entries first and unchanged (as unzip -p gives them), then the new ones, deflated.
    void ExpectAppended(const QString& original, const QString& appended) {
        ExpectUnzipTestPasses(appended);
        const QStringList oldNames = ZipinfoNames(original);
        const QStringList names = ZipinfoNames(appended);
        const QStringList added{QStringLiteral("new/sheet.xml"), QStringLiteral("new/binary.dat")};
        // Order counts: the old names must come first, exactly as before, and then the two new
        // ones.
        ASSERT_EQ(names, oldNames + added);
        for (const QString& name : oldNames) {
            // unzip -p gives nothing for directories; archives with more than 10 entries, as in
            // the count test, are not compared entry by entry because that would run unzip twice
            // for every entry.
            if (name.endsWith(QLatin1Char('/')) || oldNames.size() > 10)
                continue;
            int a = -1;
            int b = -1;
            EXPECT_EQ(
                RunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), appended, name}, QString(), &b),
                RunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), original, name}, QString(), &a))
                << name.toStdString();
        }
        const Inspected inspected = InspectWithPython(appended);
        EXPECT_EQ(inspected.bad, QString());
        ASSERT_EQ(inspected.entries.size(), static_cast<size_t>(names.size()));
        // The two new entries are the last two in central-directory order.
        const Inspected::Entry& sheet = inspected.entries[inspected.entries.size() - 2];
        const Inspected::Entry& binary = inspected.entries.back();
        // 8 is deflate; both new entries must be compressed whatever their content.
        EXPECT_EQ(sheet.method, 8);
        EXPECT_EQ(sheet.internal, 1); // text
        EXPECT_EQ(sheet.data, kSheetText.toUtf8());
        EXPECT_EQ(binary.method, 8);
        // The control characters must leave the text bit clear.
        EXPECT_EQ(binary.internal, 0);
        EXPECT_EQ(binary.data, kBinaryText.toUtf8());
    }

    QTemporaryDir m_dir;
};

TEST_F(ZipWriterTest, EntriesAddedToToolArchivesPassTheirChecks) {
    // Sources: Info-ZIP zip; Python zipfile with an archive comment; the same behind a 3,000-byte stub
    // whose offsets were left relative to the archive.
    QDir(m_dir.path()).mkpath(QStringLiteral("tree/sub"));
    // Repetitive text that Info-ZIP will deflate.
    WriteFile(Path(QStringLiteral("tree/a.txt")), QByteArray("all work and no play\n").repeated(200));
    // 5000 bytes of 0x07, a file that looks binary.
    WriteFile(Path(QStringLiteral("tree/sub/b.bin")), QByteArray(5000, '\x07'));
    int code = -1;
    // zip runs inside m_dir, so the stored names are the relative "tree/..." ones.
    RunProgram(QStringLiteral("zip"),
               {QStringLiteral("-qr"), Path(QStringLiteral("infozip.zip")), QStringLiteral("tree")},
               m_dir.path(), &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(
        RunPython(QString::fromUtf8(kPythonArchive),
                  {Path(QStringLiteral("python.zip")), QStringLiteral("3"), QStringLiteral("a comment")}));
    // 3000 letters from a generator seeded with 7, so the stub is the same on every run.
    QByteArray stub(3000, '\0');
    QRandomGenerator generator(7);
    for (char& c : stub)
        c = static_cast<char>('A' + generator.bounded(26));
    // The stub is put in front of python.zip, while the offsets in its records still count from
    // the start of python.zip; the writer must find and respect that shift.
    WriteFile(Path(QStringLiteral("stub.zip")), stub + ReadFile(Path(QStringLiteral("python.zip"))));

    for (const char* name : {"infozip.zip", "python.zip", "stub.zip"}) {
        SCOPED_TRACE(name);
        const QString original = Path(QString::fromLatin1(name));
        const QString copy = Path(QStringLiteral("copy-") + QString::fromLatin1(name));
        // The appends go to a copy, so the original is still there for the comparison.
        WriteFile(copy, ReadFile(original));
        AppendTwoEntries(copy);
        ExpectAppended(original, copy);
        // Our own reader agrees on the new entries.
        ZipReader reader;
        // For stub.zip the reader may refuse the archive; for the other two it must open it.
        ASSERT_TRUE(reader.Open(copy) || QString::fromLatin1(name) == QStringLiteral("stub.zip"));
    }
    // The stub stays where it was.
    EXPECT_TRUE(ReadFile(Path(QStringLiteral("copy-stub.zip"))).startsWith(stub));
}

// The same check as for a single write, but the sheet text is written in 987 pieces whose
// boundaries fall inside the multi-byte characters' UTF-8 output.
TEST_F(ZipWriterTest, TextInManyPiecesEqualsTextAtOnce) {
    ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive),
                          {Path(QStringLiteral("a.zip")), QStringLiteral("3"), QString()}));
    const QString copy = Path(QStringLiteral("pieces.zip"));
    WriteFile(copy, ReadFile(Path(QStringLiteral("a.zip"))));
    AppendTwoEntries(copy, 997);
    ExpectAppended(Path(QStringLiteral("a.zip")), copy);
}

// Checks the return codes of calls made in the wrong state, and that none of these calls damages
// the archive.
TEST_F(ZipWriterTest, CodesOfMisuse) {
    ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive),
                          {Path(QStringLiteral("a.zip")), QStringLiteral("3"), QString()}));
    ZipWriter writer;
    ASSERT_TRUE(writer.OpenAppend(m_dir.path(), QStringLiteral("a.zip")));
    EXPECT_EQ(writer.Write(QStringLiteral("dropped")), 0); // no entry open: taken and dropped
    // An empty string is an error whether or not an entry is open.
    EXPECT_EQ(writer.Write(QString()), kZipIoError);
    // CloseEntry with no entry open returns kZipBadParameter.
    EXPECT_EQ(writer.CloseEntry(), kZipBadParameter);
    // An empty name returns kZipEmptyName and, as the next check shows, opens no entry.
    EXPECT_EQ(writer.AddEntry(QString(), ZipFileInfo{}, QString()), kZipEmptyName);
    EXPECT_FALSE(writer.EntryOpen());
    ASSERT_EQ(writer.AddEntry(QStringLiteral("x.txt"), ZipFileInfo{}, QString()), 0);
    // A failed empty write leaves the entry usable, and the check on its contents below shows that
    // it added nothing.
    EXPECT_EQ(writer.Write(QString()), kZipIoError);
    ASSERT_EQ(writer.Write(QStringLiteral("kept")), 0);
    ASSERT_EQ(writer.CloseEntry(), 0);
    ASSERT_EQ(writer.Close(QString()), 0);

    const Inspected inspected = InspectWithPython(Path(QStringLiteral("a.zip")));
    EXPECT_EQ(inspected.bad, QString());
    // Three entries from kPythonArchive plus x.txt; the text written with no entry open produced
    // no entry.
    ASSERT_EQ(inspected.entries.size(), 4u);
    EXPECT_EQ(inspected.entries.back().name, QStringLiteral("x.txt"));
    EXPECT_EQ(inspected.entries.back().data, QByteArray("kept"));
}

// Entry dates in local time as Python's zipfile reads them back; times the form cannot hold are
// clamped to its ends.
TEST_F(ZipWriterTest, EntryDatesAreTheLocalTimeOfAUtcTime) {
    // The caller's TZ is saved so that it can be restored once the writer is done.
    const char* const zone = getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    // Berlin is UTC+2 in summer and UTC+1 in winter, e.g. 1,700,000,000 is 22:13:20 UTC, stored as
    // 23:13:20.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const struct {
        const char* name;
        int64_t unixSeconds;
        // DOS time keeps seconds halved, so the summer case's 57 seconds come back as 56.
        const char* dateTime; // what zipfile gives, seconds even
    } cases[] = {
        {"summer", 1688214897, "2023-07-01 14:34:56"}, // 12:34:57 UTC, two hours ahead
        {"winter", 1700000000, "2023-11-14 23:13:20"},
        {"before 1980", 0, "1980-01-01 00:00:00"},
        {"after 2107", 4386268800, "2107-12-31 23:59:58"},
    };
    ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive),
                          {Path(QStringLiteral("dates.zip")), QStringLiteral("3"), QString()}));
    ZipWriter writer;
    ASSERT_TRUE(writer.OpenAppend(m_dir.path(), QStringLiteral("dates.zip")));
    for (const auto& c : cases) {
        ZipFileInfo info;
        // The conversion runs in the process's local zone, which is Berlin at this point.
        info.dosDateTime = UtcFileTimeToDosTime(FileTimeFromUnixSeconds(c.unixSeconds));
        ASSERT_EQ(writer.AddEntry(QString::fromLatin1(c.name), info, QString()), 0);
        // No CloseEntry is called here; the next AddEntry, and finally Close, finish each entry.
        ASSERT_EQ(writer.Write(QStringLiteral("x")), 0);
    }
    ASSERT_EQ(writer.Close(QString()), 0);
    // TZ is restored before Python runs; zipfile's date_time gives the stored DOS fields as they
    // are, so the expected strings depend only on what the writer stored.
    if (savedZone.empty())
        unsetenv("TZ");
    else
        setenv("TZ", savedZone.c_str(), 1);
    tzset();

    const QString listed = Path(QStringLiteral("dates.txt"));
    ASSERT_TRUE(
        RunPython(QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[2], 'w') as out:\n"
                                 "    for i in z.infolist()[3:]:\n"
                                 "        out.write('%s=%04d-%02d-%02d %02d:%02d:%02d\\n' % "
                                 "((i.filename,) + i.date_time))\n"),
                  {Path(QStringLiteral("dates.zip")), listed}));
    const QStringList lines =
        QString::fromUtf8(ReadFile(listed)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[static_cast<qsizetype>(i)], QString::fromLatin1(cases[i].name) + QLatin1Char('=') +
                                                        QString::fromLatin1(cases[i].dateTime));
}

// Needs zip64 records once the count no longer fits the end record's 16-bit fields (65,535 at
// most): 65,534 + 2 = 65,536 is one too many.
TEST_F(ZipWriterTest, CountsPastTheEndRecordsLimitGetZip64Records) {
    // 65,534 entries (a plain end record) crossing 65,535 by the two added; 70,000 (zip64 already).
    for (int count : {65534, 70000}) {
        SCOPED_TRACE(count);
        const QString original = Path(QStringLiteral("many-%1.zip").arg(count));
        ASSERT_TRUE(
            RunPython(QString::fromUtf8(kPythonArchive), {original, QString::number(count), QString()}));
        const QString copy = Path(QStringLiteral("copy-%1.zip").arg(count));
        WriteFile(copy, ReadFile(original));
        AppendTwoEntries(copy);

        const QByteArray bytes = ReadFile(copy);
        // With an empty archive comment the end record is its last 22 bytes.
        const QByteArray end = bytes.right(22);
        ASSERT_TRUE(end.startsWith("PK\x05\x06"));
        // Offset 8 holds the two 16-bit entry counts, this disk's and the total; both must be the
        // 0xFFFF marker.
        EXPECT_EQ(end.mid(8, 4), QByteArray("\xFF\xFF\xFF\xFF", 4));
        // The 20-byte zip64 locator comes just before the 22-byte end record, so 42 bytes from the
        // end.
        EXPECT_TRUE(bytes.right(42).startsWith("PK\x06\x07")); // the zip64 locator in front of it

        ZipReader reader;
        ASSERT_TRUE(reader.Open(copy));
        EXPECT_EQ(reader.EntryCount(), static_cast<uint64_t>(count) + 2);
        const auto it = reader.Entries().find(QStringLiteral("new/sheet.xml"));
        ASSERT_NE(it, reader.Entries().end());
        int readCode = 0;
        int closeCode = 0;
        // The new entry must read back through the reader's zip64 counts.
        EXPECT_EQ(ReadEntry(reader, it->second, 65536, &readCode, &closeCode), kSheetText.toUtf8());
        EXPECT_EQ(closeCode, 0);

        ExpectUnzipTestPasses(copy);
        const Inspected inspected = InspectWithPython(copy);
        EXPECT_EQ(inspected.bad, QString());
        ASSERT_EQ(inspected.entries.size(), static_cast<size_t>(count) + 2);
        // The names come from the "%05d" pattern in kPythonArchive, so the first is f/00000.
        EXPECT_EQ(inspected.entries[0].name, QStringLiteral("f/00000"));
        EXPECT_EQ(inspected.entries.back().data, kBinaryText.toUtf8());
    }
}

TEST_F(ZipWriterTest, DamagedArchivesAreRefusedAndLeftAlone) {
    ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive),
                          {Path(QStringLiteral("good.zip")), QStringLiteral("3"), QString()}));
    const QByteArray good = ReadFile(Path(QStringLiteral("good.zip")));
    // Position of the last end-record signature; the cases overwrite fields at offsets counted
    // from it.
    const qsizetype end = good.lastIndexOf("PK\x05\x06");
    ASSERT_GT(end, 0);
    // Returns a copy of the good archive with bytes overwritten from at; the length never changes.
    auto with = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray changed = good;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"no archive", QByteArray("just some text, no end record\n").repeated(10)},
        {"empty archive (end record at offset 0)", good.mid(end)},
        {"counts disagree", with(end + 8, QByteArray("\x03\x00\x04\x00", 4))},
        {"directory past the end record", with(end + 16, QByteArray("\xF0\xFF\x00\x00", 4))},
        {"directory larger than the file", with(end + 12, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"count marker without zip64 records", with(end + 8, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"offset marker without zip64 records", with(end + 16, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"truncated directory", good.left(end - 10) + good.mid(end)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("damaged.zip"));
        WriteFile(path, c.bytes);
        ZipWriter writer;
        // Every case must be refused by OpenAppend, and the calls after it must fail on the writer
        // that did not open.
        EXPECT_FALSE(writer.OpenAppend(m_dir.path(), QStringLiteral("damaged.zip")));
        EXPECT_NE(writer.AddEntry(QStringLiteral("x"), ZipFileInfo{}, QString()), 0);
        EXPECT_NE(writer.Close(QString()), 0);
        // A refused archive stays byte for byte as it was, including the empty file.
        EXPECT_EQ(ReadFile(path), c.bytes);
    }
}

TEST_F(ZipWriterTest, RandomDamageNeverCrashes) {
    ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive),
                          {Path(QStringLiteral("good.zip")), QStringLiteral("3"), QString()}));
    const QByteArray good = ReadFile(Path(QStringLiteral("good.zip")));
    const qsizetype end = good.lastIndexOf("PK\x05\x06");
    // A fixed seed makes the 300 rounds the same on every run, so a failing round number can be
    // reproduced.
    QRandomGenerator generator(2024);
    const QString path = Path(QStringLiteral("m.zip"));
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = good;
        // Damage concentrated on the central directory and the end record.
        const int changes = 1 + generator.bounded(4);
        for (int i = 0; i < changes; ++i) {
            // Positions run from 200 bytes before the end record up to the last byte, since
            // bounded(n) gives 0 to n - 1.
            const qsizetype at = end - 200 + generator.bounded(static_cast<int>(good.size() - end + 200));
            bytes[at] = static_cast<char>(generator.bounded(256));
        }
        WriteFile(path, bytes);
        ZipWriter writer;
        if (!writer.OpenAppend(m_dir.path(), QStringLiteral("m.zip"))) {
            // A refused archive must be left exactly as it was.
            EXPECT_EQ(ReadFile(path), bytes) << round;
            continue;
        }
        // Return codes are ignored here; the test only asks that these calls do not crash and do
        // not shorten the file.
        writer.AddEntry(QStringLiteral("n.txt"), ZipFileInfo{}, QString());
        writer.Write(QStringLiteral("text"));
        writer.Close(QString());
        // Only the archive itself is written, and it is never shortened.
        EXPECT_GE(ReadFile(path).size(), bytes.size()) << round;
    }
}

TEST_F(ZipWriterTest, FileSizeLimitGivesAnInputOutputCode) {
    ASSERT_TRUE(RunPython(QString::fromUtf8(kPythonArchive),
                          {Path(QStringLiteral("a.zip")), QStringLiteral("3"), QString()}));
    const qint64 size = ReadFile(Path(QStringLiteral("a.zip"))).size();
    // Incompressible text: the deflated entry cannot fit below the limit.
    QString noise;
    QRandomGenerator generator(3);
    for (int i = 0; i < 400000; ++i)
        noise += QChar(u'!' + generator.bounded(90));

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit makes write fail with EFBIG instead of ending
    // the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // The file may grow by 100,000 bytes beyond its present size.
    limited.rlim_cur = static_cast<rlim_t>(size + 100000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    ZipWriter writer;
    const bool opened = writer.OpenAppend(m_dir.path(), QStringLiteral("a.zip"));
    // 1 stands for "not opened" so that the write loop is skipped; the assertion on opened waits
    // until the limit and handler are restored.
    int code = opened ? writer.AddEntry(QStringLiteral("big.txt"), ZipFileInfo{}, QString()) : 1;
    // Stops at the first write that fails.
    for (int i = 0; i < 4 && code == 0; ++i)
        code = writer.Write(noise);
    const int closeCode = writer.Close(QString());
    // Restored before any assertion, so a failed check cannot leave the limit in place for later
    // tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(opened);
    // The failure may show up in a Write or only in Close, so either one reporting kZipIoError is
    // enough.
    EXPECT_TRUE(code == kZipIoError || closeCode == kZipIoError) << code << " " << closeCode;
    // The writer keeps the errno of the failed system call.
    EXPECT_EQ(writer.LastSystemError(), EFBIG);
}

} // namespace

namespace {

// A sparse archive whose one stored entry of 4 GiB + 10 bytes pushes the central directory past 4 GiB
// (zip64 sizes, offset and end records). The entry's CRC is not filled in: it is never read.
const char* const kBeyond4GiB = R"PY(
import struct, sys
path = sys.argv[1]
size = (1 << 32) + 10
name = b"big.bin"
zip64 = struct.pack("<HHQQ", 1, 16, size, size)
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(zip64))
with open(path, "wb") as f:
    f.write(local + name + zip64)
    f.seek(len(local) + len(name) + len(zip64) + size)
    central_offset = f.tell()
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                          len(name), len(zip64), 0, 0, 0, 0, 0) + name + zip64
    f.write(central)
    record = f.tell()
    f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), central_offset))
    f.write(struct.pack("<IIQI", 0x07064B50, 0, record, 1))
    f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0))
)PY";

// Python reads only the new entry (the big one is zeros and holes).
const char* const kReadNewEntry = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    info = z.getinfo("new.txt")
    sys.stdout.write("%s|%d|%s" % (",".join(names), info.header_offset, z.read("new.txt").decode()))
)PY";

} // namespace

// The entry added after a stored entry of 4 GiB + 10 bytes starts past 0xFFFFFFFF, so its offset
// must go into zip64 fields.
TEST_F(ZipWriterTest, EntriesBeyond4GiBGetZip64Offsets) {
    struct statvfs fs {};
    // Needs 64 MiB free; the sparse archive itself takes far less.
    if (statvfs(QFile::encodeName(m_dir.path()).constData(), &fs) != 0 ||
        uint64_t(fs.f_bavail) * fs.f_frsize < (64ull << 20))
        GTEST_SKIP() << "not enough free disk";
    const QString archive = Path(QStringLiteral("big.zip"));
    ASSERT_TRUE(RunPython(QString::fromUtf8(kBeyond4GiB), {archive}));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(archive).constData(), &st), 0);
    // st_blocks counts 512-byte units; more than 16 MiB in use means the holes were filled, and
    // the file would really take 4 GiB.
    if (st.st_blocks * 512ll > (16ll << 20))
        GTEST_SKIP() << "file system without sparse files";

    ZipWriter writer;
    ASSERT_TRUE(writer.OpenAppend(m_dir.path(), QStringLiteral("big.zip")));
    ASSERT_EQ(writer.AddEntry(QStringLiteral("new.txt"), ZipFileInfo{}, QString()), 0);
    ASSERT_EQ(writer.Write(QStringLiteral("past four gibibytes")), 0);
    ASSERT_EQ(writer.Close(QString()), 0);

    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    ASSERT_EQ(reader.Entries().size(), 2u);
    const ZipEntryInfo added = reader.Entries().at(QStringLiteral("new.txt"));
    // An offset above 0xFFFFFFFF can only have been read from the zip64 extra field.
    EXPECT_GT(added.localHeaderOffset, 0xFFFFFFFFull);
    int readCode = 0;
    int closeCode = 0;
    EXPECT_EQ(ReadEntry(reader, added, 4096, &readCode, &closeCode), QByteArray("past four gibibytes"));
    EXPECT_EQ(closeCode, 0);
    reader.Close();

    int code = -1;
    // With -c, the archive path becomes sys.argv[1] of kReadNewEntry.
    const QByteArray out =
        RunProgram(QStringLiteral("python3"),
                   {QStringLiteral("-c"), QString::fromUtf8(kReadNewEntry), archive}, QString(), &code);
    ASSERT_EQ(code, 0);
    // The script's output is "names|offset|text".
    const QList<QByteArray> fields = out.split('|');
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], QByteArray("big.bin,new.txt"));
    // Python finds the local header at the same offset as our reader.
    EXPECT_EQ(fields[1].toULongLong(), added.localHeaderOffset);
    EXPECT_EQ(fields[2], QByteArray("past four gibibytes"));
    EXPECT_EQ(RunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("new.txt")},
                         QString(), &code),
              QByteArray("past four gibibytes"));
}
