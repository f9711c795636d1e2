#include "platform/MorFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class MorFileTest : public ::testing::Test {
protected:
    QString Make(const char* name, const std::vector<uint8_t>& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    QTemporaryDir m_dir;
};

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

} // namespace

TEST_F(MorFileTest, RefusesEmptyMissingAndNonRegularFiles) {
    CMorFile file;
    EXPECT_FALSE(file.Open(Make("empty", {})));
    EXPECT_TRUE(file.IsOpen()); // an empty file stays open until Close
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(m_dir.filePath("missing")));
    EXPECT_FALSE(file.Open(m_dir.path()));
    EXPECT_FALSE(file.Open("relative/path"));
    // A FIFO without a writer would block an ordinary open; it is never opened.
    const QString fifo = m_dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(file.Open(fifo));
    EXPECT_FALSE(file.IsOpen());
}

// A writer waiting for a reader stays waiting: the FIFO is never opened, not even without blocking.
TEST_F(MorFileTest, NeverOpensAFifoThatAWriterWaitsOn) {
    const QString fifo = m_dir.filePath("waiting");
    const QByteArray native = QFile::encodeName(fifo);
    ASSERT_EQ(mkfifo(native.constData(), 0600), 0);
    std::atomic<bool> writerOpened{false};
    std::thread writer([&] {
        const int fd = open(native.constData(), O_WRONLY | O_CLOEXEC);
        writerOpened = true;
        if (fd >= 0)
            close(fd);
    });
    CMorFile file;
    EXPECT_FALSE(file.Open(fifo));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(writerOpened.load());
    const int reader = open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // lets the writer go
    writer.join();
    if (reader >= 0)
        close(reader);
    EXPECT_TRUE(writerOpened.load());
}

TEST_F(MorFileTest, ReadsAFullWindowFileByteByByte) {
    const auto bytes = Pattern(CMorFile::kWindowSize);
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("w", bytes)));
    EXPECT_EQ(file.Size(), int64_t(bytes.size()));
    uint8_t b = 0;
    size_t i = 0;
    for (; i < bytes.size(); ++i) {
        ASSERT_TRUE(file.ReadByte(b)) << i;
        ASSERT_EQ(b, bytes[i]) << i;
    }
    EXPECT_FALSE(file.ReadByte(b));
    EXPECT_EQ(file.Position(), int64_t(bytes.size()));
    EXPECT_FALSE(file.ReadFailed());
}

TEST_F(MorFileTest, TypedReadsAndShortReads) {
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                        0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12};
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("t", bytes)));
    uint16_t w = 0;
    uint32_t d = 0;
    uint64_t q = 0;
    ASSERT_TRUE(file.ReadWordLE(w));
    EXPECT_EQ(w, 0x0201);
    ASSERT_TRUE(file.ReadWordBE(w));
    EXPECT_EQ(w, 0x0304);
    ASSERT_TRUE(file.Read24BE(d));
    EXPECT_EQ(d, 0x050607u);
    ASSERT_TRUE(file.ReadQWordBE(q));
    EXPECT_EQ(q, 0x08090A0B0C0D0E0Full);
    EXPECT_EQ(file.Position(), 15);
    // Three bytes left: a DWORD read fails, leaves its output alone and consumes what was there.
    d = 0xDEADBEEF;
    EXPECT_FALSE(file.ReadDWordBE(d));
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(file.Position(), 18);

    ASSERT_TRUE(file.Seek(-40, CMorFile::kEnd)); // clamped to the start of an 18-byte file
    uint8_t buffer[100] = {};
    uint32_t count = 100;
    EXPECT_TRUE(file.Read(buffer, count));
    EXPECT_EQ(count, 18u);
    EXPECT_EQ(buffer[17], 0x12);
}

TEST_F(MorFileTest, SeeksClampAndSkipsMoveFromTheLogicalPosition) {
    const auto big = Pattern(3 * CMorFile::kWindowSize + 100);
    const auto small = Pattern(1000);
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("small", small)));
    ASSERT_TRUE(file.Seek(-int64_t(CMorFile::kWindowSize), CMorFile::kEnd));
    EXPECT_EQ(file.Position(), 0);
    uint32_t count = 1000;
    std::vector<uint8_t> all(1000);
    file.Read(all.data(), count);
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(all, small);
    ASSERT_TRUE(file.Seek(1010, CMorFile::kBegin));
    EXPECT_EQ(file.Position(), 1000);
    uint8_t b = 0;
    EXPECT_FALSE(file.ReadByte(b));

    ASSERT_TRUE(file.Open(Make("big", big)));
    const struct {
        uint64_t before, skip;
    } cases[] = {{10, 0},
                 {10, 5},
                 {100, CMorFile::kWindowSize},
                 {100, CMorFile::kWindowSize + 1},
                 {CMorFile::kWindowSize - 1, 2},
                 {7, 2 * CMorFile::kWindowSize + 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(file.Seek(int64_t(c.before), CMorFile::kBegin));
        ASSERT_TRUE(file.Skip(c.skip)) << c.before << "+" << c.skip;
        ASSERT_TRUE(file.ReadByte(b));
        EXPECT_EQ(b, big[c.before + c.skip]) << c.before << "+" << c.skip;
        EXPECT_EQ(file.Position(), int64_t(c.before + c.skip + 1));
    }
    ASSERT_TRUE(file.Seek(5, CMorFile::kBegin));
    // A large skip past the end is a seek: it succeeds, and the next read finds no data.
    EXPECT_TRUE(file.Skip(big.size()));
    EXPECT_FALSE(file.ReadByte(b));
    // A small skip past the end fails once the data ends.
    ASSERT_TRUE(file.Seek(-5, CMorFile::kEnd));
    EXPECT_FALSE(file.Skip(6));
    EXPECT_EQ(file.Position(), int64_t(big.size()));
}

// SkipTo goes to an absolute offset, inside the window or by a seek, never back, and stops at the end.
// Jumps about a file of three windows: each lands on the right byte, reads on across window ends, and
// a move within the window, or back into one of the last two blocks (one laid before a backward target),
// reads nothing more.
TEST_F(MorFileTest, SeekNearLandsOnTheByteAndReadsEachPartAboutOnce) {
    constexpr int64_t kWindow = CMorFile::kWindowSize;
    const std::vector<uint8_t> bytes = Pattern(3 * kWindow + 100);
    const int64_t size = static_cast<int64_t>(bytes.size());
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("near.bin", bytes)));
    // Sixteen bytes are read after each move; from the last byte of a window they cross into the next.
    const struct {
        int64_t offset;
        bool readsMore; // the window did not hold the offset
    } moves[] = {
        {10, false},
        {kWindow - 1, false},       // the last byte of the first window; the read goes on into the second
        {kWindow + 5, false},       // in the second window
        {3 * kWindow, true},        // forward, past it
        {2 * kWindow + 900, true},  // backward: a window that ends a little past the target
        {2 * kWindow + 100, false}, // further back, still inside it
        {kWindow + 7000, false},    // back in the second window, still held
        {3 * kWindow + 20, false},  // in the block read at the forward move, still held
        {100000, true},             // before everything held
        {95000, false},             // inside the block laid before it
        {3 * kWindow + 60, false},  // in the other block
        {0, true},
        {size - 1, false}, // the last byte, in that block too
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.offset);
        const uint64_t taken = file.BytesTaken();
        ASSERT_TRUE(file.SeekNear(m.offset));
        EXPECT_EQ(file.Position(), m.offset);
        EXPECT_EQ(file.BytesTaken() != taken, m.readsMore);
        for (int64_t at = m.offset; at < std::min(size, m.offset + 16); ++at) {
            uint8_t value = 0;
            ASSERT_TRUE(file.ReadByte(value)) << at;
            ASSERT_EQ(value, bytes[static_cast<size_t>(at)]) << at;
        }
    }
    EXPECT_TRUE(file.SeekNear(size));
    uint8_t value = 0;
    EXPECT_FALSE(file.ReadByte(value));
    EXPECT_FALSE(file.SeekNear(size + 1));
    EXPECT_FALSE(file.SeekNear(-1));
}

// A jump out of the window costs a block at most, and what is read on after it about twice what it
// delivers: jumps to and fro between two far places, a few bytes read at each, moving back a little each
// time, read each place about once, not a block per jump.
TEST_F(MorFileTest, AJumpCostsWhatIsReadAfterIt) {
    constexpr int64_t kWindow = CMorFile::kWindowSize;
    const std::vector<uint8_t> bytes = Pattern(4 * kWindow);
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("jumps.bin", bytes)));
    constexpr int kJumps = 200;
    uint64_t taken = file.BytesTaken();
    for (int i = 0; i < kJumps; ++i) {
        // Alternately near the start and near the end, each time 64 bytes further back.
        const int64_t offset = (i % 2 ? 4 * kWindow - 10000 : 2 * kWindow) - 64 * i;
        ASSERT_TRUE(file.SeekNear(offset));
        for (int64_t at = offset; at < offset + 40; ++at) {
            uint8_t value = 0;
            ASSERT_TRUE(file.ReadByte(value));
            ASSERT_EQ(value, bytes[static_cast<size_t>(at)]);
        }
    }
    // Each place spans 64 * kJumps bytes: read once, with the first block and the overlap of the blocks
    // laid before.
    EXPECT_LE(file.BytesTaken() - taken, 2 * (2 * 64 * uint64_t(kJumps) + 2 * CMorFile::kSeekBlock));
    // Read on whole from a jump (the window moved away first): the blocks grow to a window.
    for (const int64_t length : {int64_t(100000), 3 * kWindow}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(file.Seek(-100, CMorFile::kEnd));
        ASSERT_TRUE(file.SeekNear(3));
        ASSERT_TRUE(file.SeekNear(kWindow / 2));
        taken = file.BytesTaken();
        std::vector<uint8_t> out(static_cast<size_t>(length));
        uint32_t count = uint32_t(out.size());
        ASSERT_TRUE(file.Read(out.data(), count));
        ASSERT_EQ(count, out.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + kWindow / 2));
        EXPECT_LE(file.BytesTaken() - taken, 2 * uint64_t(length) + CMorFile::kSeekBlock);
    }
}

TEST_F(MorFileTest, SkipToNeverMovesBackAndStopsAtTheEnd) {
    const auto big = Pattern(2 * CMorFile::kWindowSize + 10);
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("big", big)));
    const struct {
        uint64_t before, end;
        bool moved;
        int64_t after;
    } cases[] = {
        {10, 10, true, 10},
        {10, 500, true, 500},
        {10, CMorFile::kWindowSize, true, CMorFile::kWindowSize},
        {10, CMorFile::kWindowSize + 7, true, CMorFile::kWindowSize + 7},
        {CMorFile::kWindowSize + 3, 4, false, CMorFile::kWindowSize + 3}, // backwards: stays
        {100, uint64_t(1) << 62, false, int64_t(big.size())},             // beyond: clamped
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(file.Seek(int64_t(c.before), CMorFile::kBegin));
        EXPECT_EQ(file.SkipTo(c.end), c.moved) << c.before << " to " << c.end;
        EXPECT_EQ(file.Position(), c.after) << c.before << " to " << c.end;
        uint8_t b = 0;
        if (c.after < int64_t(big.size())) {
            ASSERT_TRUE(file.ReadByte(b));
            EXPECT_EQ(b, big[size_t(c.after)]);
        }
    }
}

// The bytes taken count every system read, per reader and for the process.
TEST_F(MorFileTest, CountsTheBytesTakenFromFiles) {
    const auto big = Pattern(CMorFile::kWindowSize + 100);
    const uint64_t before = CMorFile::TotalBytesTaken();
    CMorFile file;
    ASSERT_TRUE(file.Open(Make("big", big)));
    EXPECT_EQ(file.BytesTaken(), CMorFile::kWindowSize);
    ASSERT_TRUE(file.Skip(CMorFile::kWindowSize + 1));
    EXPECT_EQ(file.BytesTaken(),
              CMorFile::kWindowSize + 99); // the rest of the file: the seek lands on byte kWindowSize + 1
    ASSERT_TRUE(file.Seek(0, CMorFile::kBegin));
    EXPECT_EQ(file.BytesTaken(), 2 * CMorFile::kWindowSize + 99);
    EXPECT_GE(CMorFile::TotalBytesTaken() - before, file.BytesTaken());
    ASSERT_TRUE(file.Open(Make("small", Pattern(10))));
    EXPECT_EQ(file.BytesTaken(), 10u);
}

TEST_F(MorFileTest, AReadErrorEndsTheDataAndStaysVisible) {
    const auto bytes = Pattern(2 * CMorFile::kWindowSize + 10);
    FailingMorFile file(2);
    ASSERT_TRUE(file.Open(Make("e", bytes)));
    std::vector<uint8_t> out(bytes.size());
    uint32_t count = uint32_t(out.size());
    file.Read(out.data(), count);
    // The byte that ended the first window is not counted when the refill after it failed.
    EXPECT_EQ(count, CMorFile::kWindowSize - 1);
    EXPECT_TRUE(file.ReadFailed());
    uint8_t b = 0;
    EXPECT_FALSE(file.ReadByte(b));
}

TEST_F(MorFileTest, ReadingLeavesAccessAndChangeTimesAsTheyWere) {
    const QString path = Make("times", Pattern(3000));
    const QByteArray native = QFile::encodeName(path);
    // An access time older than the modification time: relatime would update it on a read.
    const struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(native.constData(), &before), 0);
    {
        CMorFile file;
        ASSERT_TRUE(file.Open(path));
        uint8_t buffer[3000];
        uint32_t count = 3000;
        file.Read(buffer, count);
        EXPECT_EQ(count, 3000u);
    }
    struct stat after {};
    ASSERT_EQ(stat(native.constData(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// Readers open one file after another on the same thread: the window of a closed reader serves the next
// one, also when two readers are open at once, instead of a new block per file.
TEST_F(MorFileTest, KeepsItsWindowsAcrossFilesOnAThread) {
    const QString path = Make("p", Pattern(3000));
    uint64_t made = 0;
    std::thread([&] {
        const uint64_t before = CMorFile::WindowsMade();
        for (int i = 0; i < 50; ++i) {
            CMorFile outer;
            ASSERT_TRUE(outer.Open(path));
            CMorFile inner;
            ASSERT_TRUE(inner.Open(path));
            uint8_t b = 0;
            ASSERT_TRUE(outer.ReadByte(b) && inner.ReadByte(b));
        }
        made = CMorFile::WindowsMade() - before;
    }).join();
    EXPECT_LE(made, 2u);
}

// A reused window still holds the bytes of the file read before: reads deliver only the bytes of the open
// file, from every kind of read, and stop at its end.
TEST_F(MorFileTest, AShortFileAfterALongOneGivesOnlyItsOwnBytes) {
    const auto big = Pattern(CMorFile::kWindowSize + 5000);
    const QString bigPath = Make("big", big);
    for (const size_t size : {size_t{1}, size_t{7}, size_t{4096}, size_t{CMorFile::kWindowSize - 1}}) {
        SCOPED_TRACE(size);
        {
            CMorFile previous;
            ASSERT_TRUE(previous.Open(bigPath));
            ASSERT_TRUE(previous.Skip(CMorFile::kWindowSize - 10));
        }
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(0x80 ^ (i * 13));
        CMorFile file;
        ASSERT_TRUE(file.Open(Make("short", bytes)));

        std::vector<uint8_t> out(size + 100, 0xEE);
        uint32_t count = static_cast<uint32_t>(out.size());
        EXPECT_TRUE(file.Read(out.data(), count));
        ASSERT_EQ(count, size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
                                [](uint8_t b) { return b == 0xEE; }));
        uint8_t b = 0x5A;
        EXPECT_FALSE(file.ReadByte(b));
        EXPECT_EQ(b, 0x5A);
        uint64_t q = 7;
        EXPECT_FALSE(file.ReadQWordBE(q));
        EXPECT_EQ(q, 7u);
        EXPECT_FALSE(file.Skip(1));

        // Back to the start: byte by byte, then from the end with a seek that reaches before the start.
        ASSERT_TRUE(file.Seek(0, CMorFile::kBegin));
        for (size_t i = 0; i < size; ++i) {
            ASSERT_TRUE(file.ReadByte(b)) << i;
            ASSERT_EQ(b, bytes[i]) << i;
        }
        EXPECT_FALSE(file.ReadByte(b));
        ASSERT_TRUE(file.Seek(-static_cast<int64_t>(CMorFile::kWindowSize), CMorFile::kEnd));
        count = static_cast<uint32_t>(out.size());
        file.Read(out.data(), count);
        EXPECT_EQ(count, size);
        file.Close();
        EXPECT_FALSE(file.ReadByte(b));
    }
}
