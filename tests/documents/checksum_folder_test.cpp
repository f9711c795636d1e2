/*
 * Tests ChecksumJob's folder checksum against an oracle written separately: a Python script sorts
 * each digest kind's values from all children bytewise and concatenates them, and rhash hashes
 * each concatenation with that kind's algorithm. The child digests come from real files hashed by
 * ChecksumJob or from random bytes, and Gather arranges them into the column layout that RunFolder
 * takes. Each case is run with its children in the given, reversed and shuffled orders, so the
 * result must not depend on child order. A second test checks that a folder run fills in only the
 * selected kinds.
 */
#include "documents/ChecksumJob.h"
#include "tests/documents/hash_oracle_helpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

// The database's child-list order: Whirlpool fourth.
constexpr int kColumnOrder[DIGEST_COUNT] = {DIGEST_CRC32,  DIGEST_MD5,    DIGEST_SHA1,     DIGEST_WHIRLPOOL,
                                            DIGEST_SHA256, DIGEST_SHA512, DIGEST_SHA3_256, DIGEST_SHA3_512};

// Builds one list per column, not per kind: column i holds each child's digest of kind
// kColumnOrder[i], so column 3 holds the Whirlpool digests.
ChildDigestLists Gather(const std::vector<DigestSet>& children) {
    ChildDigestLists lists;
    for (size_t i = 0; i < DIGEST_COUNT; ++i)
        for (const DigestSet& child : children)
            lists[i].push_back(child[kColumnOrder[i]]);
    return lists;
}

// The folder rule written independently in Python (sort the children's digests bytewise, concatenate them,
// CRC-32 values least significant byte first and only 4-byte ones), hashed by rhash.
HexDigests FolderOracle(const std::vector<DigestSet>& children, const QString& dir) {
    // One "kind hex" line per child and kind; an empty digest gives an empty hex string, which
    // joins as no bytes, and for CRC-32 it fails the 4-byte length filter.
    QString input;
    for (const DigestSet& child : children)
        for (int k = 0; k < DIGEST_COUNT; ++k)
            input += QString("%1 %2\n").arg(k).arg(QString::fromLatin1(child[k].toHex()));
    static const char* script = R"(
import sys
out = sys.argv[1]
lists = {k: [] for k in range(8)}
for line in sys.stdin.read().splitlines():
    k, _, h = line.partition(' ')
    lists[int(k)].append(bytes.fromhex(h))
for k, items in lists.items():
    items.sort()
    if k == 0:
        data = b''.join(d[::-1] for d in items if len(d) == 4)
    else:
        data = b''.join(items)
    open('%s/concat_%d.bin' % (out, k), 'wb').write(data)
)";
    QProcess python;
    python.start(PythonProgram(), {"-c", script, dir});
    python.write(input.toLatin1());
    python.closeWriteChannel();
    // Waits up to 60 seconds.
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList files;
    for (int k = 0; k < DIGEST_COUNT; ++k)
        files << QString("%1/concat_%2.bin").arg(dir).arg(k);
    const auto rhash = RhashDigests(files);
    HexDigests result;
    for (int k = 0; k < DIGEST_COUNT; ++k)
        result[size_t(k)] = rhash.at(files[k])[size_t(k)];
    return result;
}

// Random digests of each kind's real length; seed * 8 + k gives each kind its own seed, so the
// eight kinds do not repeat each other.
DigestSet RandomDigests(uint32_t seed) {
    DigestSet set;
    for (int k = 0; k < DIGEST_COUNT; ++k) {
        const auto bytes = RandomBytes(size_t(kDigestLengths[size_t(k)]), seed * 8 + uint32_t(k));
        set[k] = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    return set;
}

class FolderChecksumTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Every digest kind is selected unless a test changes it.
        m_run.selection.fill(true);
    }

    // Writes size random bytes to a file and returns the digests ChecksumJob computes for it.
    DigestSet FileDigests(const char* name, size_t size, uint32_t seed) {
        const QString path = m_dir.filePath(name);
        WriteFile(path, RandomBytes(size, seed));
        DigestSet set;
        EXPECT_TRUE(ChecksumJob(path, set, m_run).Run());
        return set;
    }

    DigestSet Folder(const std::vector<DigestSet>& children) {
        ChildDigestLists lists = Gather(children);
        DigestSet set;
        EXPECT_TRUE(ChecksumJob(m_run, set, lists).RunFolder());
        return set;
    }

    QTemporaryDir m_dir;
    ChecksumRun m_run;
};

} // namespace

TEST_F(FolderChecksumTest, FollowsTheSortedChildrenRule) {
    const DigestSet a = FileDigests("a", 1000, 1);
    const DigestSet b = FileDigests("b", 70000, 2);
    // A zero-length file still gives a full set of digests.
    const DigestSet c = FileDigests("c", 0, 3);
    const DigestSet sub = Folder({b, c});
    DigestSet partial = RandomDigests(9);
    partial[DIGEST_MD5].clear();                           // a child without that checksum adds nothing
    partial[DIGEST_CRC32] = QByteArray("\x01\x02\x03", 3); // a CRC-32 that is not 4 bytes is skipped
    DigestSet crc;
    // Only the CRC-32 is set, so the other kinds see a single empty digest.
    crc[DIGEST_CRC32] = QByteArray("\x11\x22\x33\x44", 4);
    struct Case {
        const char* name;
        std::vector<DigestSet> children;
    };
    const Case cases[] = {
        {"no children", {}},
        {"one child with a CRC-32 of 11 22 33 44", {crc}},
        {"files", {a, b, c}},
        {"subfolder and file", {sub, a}},
        {"equal children both count", {a, a, b}},
        {"missing and short digests", {partial, a, RandomDigests(10)}},
        {"high bytes sort as unsigned",
         {RandomDigests(11), RandomDigests(12), RandomDigests(13), RandomDigests(14)}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString dir = m_dir.filePath(QString("case%1").arg(index++));
        ASSERT_TRUE(QDir().mkpath(dir));
        const HexDigests expected = FolderOracle(c.children, dir);
        std::vector<DigestSet> reversed(c.children.rbegin(), c.children.rend());
        std::vector<DigestSet> shuffled = c.children;
        // Seeded with index, which is already 1 for the first case, so every run shuffles the same
        // way.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(index));
        for (const auto& order : {c.children, reversed, shuffled}) {
            const DigestSet folder = Folder(order);
            for (int k = 0; k < DIGEST_COUNT; ++k)
                EXPECT_EQ(Hex(folder[k]), expected[size_t(k)]) << c.name << " kind " << k;
        }
    }
}

TEST_F(FolderChecksumTest, WritesOnlyChosenChecksums) {
    const std::vector<DigestSet> children = {RandomDigests(1), RandomDigests(2)};
    // With no kind selected, the folder run must still succeed and write nothing.
    m_run.selection.fill(false);
    ChildDigestLists lists = Gather(children);
    DigestSet untouched;
    EXPECT_TRUE(ChecksumJob(m_run, untouched, lists).RunFolder());
    EXPECT_TRUE(untouched.IsEmpty());

    // Whirlpool alone is checked against a run with every kind selected.
    m_run.selection[DIGEST_WHIRLPOOL] = true;
    const DigestSet all = [&] {
        ChecksumRun every;
        every.selection.fill(true);
        ChildDigestLists l = Gather(children);
        DigestSet s;
        ChecksumJob(every, s, l).RunFolder();
        return s;
    }();
    DigestSet one;
    ChildDigestLists l = Gather(children);
    ChecksumJob(m_run, one, l).RunFolder();
    EXPECT_EQ(one[DIGEST_WHIRLPOOL], all[DIGEST_WHIRLPOOL]);
    // Only the kinds below Whirlpool are checked to be empty.
    for (int k = 0; k < DIGEST_WHIRLPOOL; ++k)
        EXPECT_TRUE(one[k].isEmpty()) << k;
}
