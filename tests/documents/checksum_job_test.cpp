#include "documents/ChecksumJob.h"
#include "documents/DigestFormat.h"
#include "platform/Event.h"
#include "platform/MorFile.h"
#include "platform/ThreadPool.h"
#include "tests/documents/hash_oracle_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

// A reader whose n-th system read (counting the first window as 1) fails.
class FailingMorFile : public CMorFile {
public:
    explicit FailingMorFile(int failingRead) : m_failingRead(failingRead) {}

protected:
    int64_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
        if (++m_reads == m_failingRead) {
            errno = EIO;
            return -1;
        }
        return CMorFile::ReadAt(offset, buffer, count);
    }

private:
    int m_failingRead;
    int m_reads = 0;
};

class ChecksumJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_run.selection.fill(true);
        m_run.stopEvent = &m_stop;
        m_run.reportFileProgress = [this](uint64_t bytes, bool force) {
            m_reports.push_back(bytes);
            EXPECT_FALSE(force);
            if (m_stopAtReport > 0 && m_reports.size() == m_stopAtReport)
                m_stop.Set();
        };
    }

    QString MakeFile(const QString& name, size_t size, uint32_t seed) {
        const QString path = m_dir.filePath(name);
        WriteFile(path, RandomBytes(size, seed));
        return path;
    }

    // A digest set with a recognisable value in every slot, to see what a job changed.
    static DigestSet Sentinel() {
        DigestSet set;
        for (int k = 0; k < DIGEST_COUNT; ++k)
            set[k] = QByteArray(3, static_cast<char>('a' + k));
        return set;
    }

    QTemporaryDir m_dir;
    CAmEvent m_stop{true, false};
    ChecksumRun m_run;
    std::vector<uint64_t> m_reports;
    size_t m_stopAtReport = 0;
};

} // namespace

// Block and window boundaries, empty and one-byte files: all eight digests equal rhash's and hashlib's.
TEST_F(ChecksumJobTest, FileDigestsMatchRhashAndHashlib) {
    struct Case {
        const char* name;
        size_t size;
        std::vector<uint64_t> reports; // progress of the current file, in bytes
    };
    const Case cases[] = {
        {"empty", 0, {0}},
        {"one", 1, {0, 1}},
        {"window", 524288, {0, 524288}},
        {"block_minus_1", 4 * kMiB - 1, {0, 4 * kMiB - 1}},
        {"block", 4 * kMiB, {0, 4 * kMiB}},
        {"block_plus_1", 4 * kMiB + 1, {0, 4 * kMiB, 4 * kMiB + 1}},
        {"random", 9 * kMiB + 12345, {0, 4 * kMiB, 8 * kMiB, 9 * kMiB + 12345}},
    };
    QStringList files;
    for (const Case& c : cases)
        files << MakeFile(c.name, c.size, static_cast<uint32_t>(c.size));
    const auto rhash = RhashDigests(files);
    const auto python = PythonDigests(files);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        DigestSet set;
        m_reports.clear();
        ChecksumJob job(files[int(i)], set, m_run);
        ASSERT_TRUE(job.Run()) << c.name;
        EXPECT_EQ(m_reports, c.reports) << c.name;
        for (int k = 0; k < DIGEST_COUNT; ++k) {
            const std::string text = FormatDigest(set[k], kDigestLengths[size_t(k)]).toStdString();
            EXPECT_EQ(text, rhash.at(files[int(i)])[size_t(k)]) << c.name << " kind " << k;
            if (!python.at(files[int(i)])[size_t(k)].empty()) {
                EXPECT_EQ(text, python.at(files[int(i)])[size_t(k)]) << c.name << " kind " << k;
            }
        }
    }
}

TEST_F(ChecksumJobTest, OnlyChosenDigestsAreWritten) {
    const QString path = MakeFile("f", 1000, 3);
    m_run.selection.fill(false);
    m_run.selection[DIGEST_CRC32] = true;
    m_run.selection[DIGEST_WHIRLPOOL] = true;
    DigestSet set = Sentinel();
    ASSERT_TRUE(ChecksumJob(path, set, m_run).Run());
    const auto rhash = RhashDigests({path}).at(path);
    for (int k = 0; k < DIGEST_COUNT; ++k) {
        if (k == DIGEST_CRC32 || k == DIGEST_WHIRLPOOL)
            EXPECT_EQ(Hex(set[k]), rhash[size_t(k)]) << k;
        else
            EXPECT_EQ(set[k], Sentinel()[k]) << k;
    }
}

// A file of more blocks than are in flight at once, with every pool thread busy elsewhere: the reading
// thread hashes the blocks itself, and the digests are still rhash's.
TEST_F(ChecksumJobTest, FileLongerThanTheRingWithABusyPool) {
    const QString path = MakeFile("long", 17 * kMiB + 123, 7);
    const auto rhash = RhashDigests({path});
    CAmThreadPool pool(1);
    CAmEvent started(true, false), release(true, false);
    CAmTaskGroup busy(pool);
    busy.Run([&started, &release] {
        started.Set();
        release.Wait();
    });
    started.Wait();
    m_run.pool = &pool;
    DigestSet set;
    const bool ran = ChecksumJob(path, set, m_run).Run();
    release.Set();
    busy.Wait();
    ASSERT_TRUE(ran);
    const std::vector<uint64_t> reports = {0, 4 * kMiB, 8 * kMiB, 12 * kMiB, 16 * kMiB, 17 * kMiB + 123};
    EXPECT_EQ(m_reports, reports);
    for (int k = 0; k < DIGEST_COUNT; ++k)
        EXPECT_EQ(Hex(set[k]), rhash.at(path)[size_t(k)]) << "kind " << k;
}

// Whatever stops a file before its last byte was hashed leaves its record as it was.
TEST_F(ChecksumJobTest, StoppedOrFailedFilesKeepTheirDigests) {
    const QString big = MakeFile("big", 9 * kMiB, 1);
    const QString small = MakeFile("small", 1000, 2);
    struct Case {
        const char* name;
        QString path;
        bool stopBefore;
        size_t stopAtReport;
        int failingRead; // 0: none
    };
    const Case cases[] = {
        {"stop set before the run", big, true, 0, 0},
        {"stop set while the first block is hashed", big, false, 2, 0},
        {"stop set while the last block is hashed", small, false, 2, 0},
        {"read fails in the second window", big, false, 0, 2},
        {"read fails in the next block's read-ahead", big, false, 0, 9},
        {"read fails in the last block", big, false, 0, 18},
        {"first read fails", big, false, 0, 1},
        {"file vanished", m_dir.filePath("missing"), false, 0, 0},
    };
    for (const Case& c : cases) {
        m_stop.Reset();
        m_reports.clear();
        if (c.stopBefore)
            m_stop.Set();
        m_stopAtReport = c.stopAtReport;
        DigestSet set = Sentinel();
        FailingMorFile reader(c.failingRead);
        ChecksumJob job(c.path, set, m_run);
        EXPECT_FALSE(job.Run(reader)) << c.name;
        EXPECT_EQ(set, Sentinel()) << c.name;
        EXPECT_FALSE(reader.IsOpen()) << c.name;
    }
}

// The file system's size plays no part: a file whose size is 0 by stat but which has content (as under
// /proc) gets the digests of what it holds, and a file that is empty when read those of empty input.
TEST_F(ChecksumJobTest, WhatTheFileHoldsWhenReadIsHashed) {
    QFile source(QStringLiteral("/proc/version"));
    if (!source.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/version";
    const QByteArray content = source.readAll();
    ASSERT_FALSE(content.isEmpty());
    ASSERT_EQ(QFileInfo(source.fileName()).size(), 0);
    const QString copy = m_dir.filePath("version-copy");
    WriteFile(copy, std::vector<uint8_t>(content.begin(), content.end()));
    const QString empty = MakeFile("empty", 0, 9);
    const auto rhash = RhashDigests({copy, empty});
    struct Case {
        QString path;
        QString sameAs;
    };
    for (const Case& c : {Case{source.fileName(), copy}, Case{empty, empty}}) {
        DigestSet set;
        ASSERT_TRUE(ChecksumJob(c.path, set, m_run).Run()) << c.path.toStdString();
        for (int k = 0; k < DIGEST_COUNT; ++k)
            EXPECT_EQ(Hex(set[k]), rhash.at(c.sameAs)[size_t(k)]) << c.path.toStdString() << " kind " << k;
    }
}

// A file that cannot be opened gets no digest at all, never those of empty input, and the job says why.
TEST_F(ChecksumJobTest, UnreadableFileGetsNoDigestsAndAReason) {
    DigestSet set;
    ChecksumJob job(m_dir.filePath("missing"), set, m_run);
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(set, DigestSet());
    EXPECT_EQ(job.ErrorText(), QString::fromLocal8Bit(std::strerror(ENOENT)));
}
