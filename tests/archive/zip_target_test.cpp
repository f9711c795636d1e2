/*
 * Exercises the local-file target used by the zip code, together with the path helpers it relies
 * on. A ZipFileTarget is opened on a folder and a name through Create, OpenAppend or OpenRead,
 * then read, written, sought and queried until Close. The tests reuse one object across several
 * open and close cycles, so each open starts from a closed state. Each fixture gets a fresh
 * QTemporaryDir, and file times are set with utimensat and read back with stat to check what reads
 * and GetInfo see or change.
 */
#include "archive/ZipFileTarget.h"
#include "archive/ZipReader.h"
#include "tests/support/zip_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ziptest;

namespace {

// The result of stat is not checked; if it fails, the zero-initialized struct comes back, so
// st_size and st_atime read as 0.
struct stat StatOf(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st;
}

void SetTimes(const QString& path, time_t access, time_t modification) {
    // In POSIX order, element 0 is the access time and element 1 the modification time, both with
    // zero nanoseconds; flags 0 follows symbolic links.
    const struct timespec times[2] = {{access, 0}, {modification, 0}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

TEST(ZipTargetPathTest, JoinsAndSplits) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } const cases[] = {
        {"", "a.zip", "a.zip"},
        {"/dir", "a.zip", "/dir/a.zip"},
        {"/dir/", "a.zip", "/dir/a.zip"},
        {"/", "a.zip", "/a.zip"},
        {"/dir", "sub/a.zip", "/dir/sub/a.zip"},
        {"/dir", "back\\slash", "/dir/back\\slash"},
    };
    // An empty folder yields the name alone, a folder's trailing slash is not doubled, and a
    // backslash stays an ordinary character.
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.joined));

    QString first, rest;
    EXPECT_TRUE(SplitAtFirstSlash(QStringLiteral("a/b/c"), first, rest));
    EXPECT_EQ(first, QStringLiteral("a"));
    EXPECT_EQ(rest, QStringLiteral("b/c"));
    // With no slash the call returns false, puts the whole input in first and clears rest.
    EXPECT_FALSE(SplitAtFirstSlash(QStringLiteral("abc"), first, rest));
    EXPECT_EQ(first, QStringLiteral("abc"));
    EXPECT_TRUE(rest.isEmpty());
    QString same = QStringLiteral("x/y");
    EXPECT_TRUE(SplitAtFirstSlash(same, same, rest)); // output may be the input itself
    EXPECT_EQ(same, QStringLiteral("x"));
    EXPECT_EQ(rest, QStringLiteral("y"));
}

class ZipTargetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(ZipTargetTest, WritesAppendsSeeksAndReads) {
    ZipFileTarget target;
    EXPECT_EQ(target.Read(nullptr, 0), 0u); // closed: every operation fails
    EXPECT_FALSE(target.Seek(0, 0));
    EXPECT_EQ(target.Tell(), 0u);

    ASSERT_TRUE(target.OpenAppend(m_dir.path(), QStringLiteral("new.bin"))); // a missing file is created
    EXPECT_EQ(target.Write("hello", 5), 5u);
    EXPECT_TRUE(target.Close());
    ASSERT_TRUE(target.OpenAppend(m_dir.path(), QStringLiteral("new.bin")));
    EXPECT_EQ(target.Tell(), 5u); // positioned at the end
    EXPECT_EQ(target.Write(" world", 6), 6u);
    target.Close();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("new.bin"))), QByteArray("hello world"));

    ASSERT_TRUE(target.OpenRead(m_dir.path(), QStringLiteral("new.bin")));
    EXPECT_EQ(target.Write("x", 1), 0u); // read mode
    EXPECT_TRUE(target.Seek(6, 0));
    // Offsets this large are refused, whether counted from the start or from the current position.
    EXPECT_FALSE(target.Seek(0x7FFFFFFFFFFFFFFFULL, 0));
    EXPECT_FALSE(target.Seek(0xFFFFFFFFFFFFFFFFULL, 1));
    EXPECT_EQ(target.Tell(), 6u); // a refused seek leaves the position
    char buffer[16] = {};
    // Only 5 of the 16 requested bytes lie between offset 6 and the end of the 11-byte file, so
    // the read is short.
    EXPECT_EQ(target.Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("world"));
    EXPECT_TRUE(target.Seek(2, 2));
    EXPECT_EQ(target.Tell(), 13u); // two past the end
    target.Close();

    ASSERT_TRUE(target.Create(m_dir.path(), QStringLiteral("new.bin"))); // emptied
    target.Close();
    EXPECT_EQ(StatOf(Path(QStringLiteral("new.bin"))).st_size, 0);

    EXPECT_FALSE(target.OpenRead(m_dir.path(), QStringLiteral("missing.bin")));
    EXPECT_TRUE(target.Close());
    EXPECT_FALSE(target.OpenRead(m_dir.path(), QString())); // the folder itself is not a file

    QString name;
    EXPECT_EQ(target.GetName(name), QStringLiteral("Local File System"));
}

TEST_F(ZipTargetTest, ReadingLeavesTheAccessTime) {
    const QString path = Path(QStringLiteral("a.bin"));
    WriteFile(path, QByteArray(5000, 'a'));
    // The access and modification times are equal, so on a relatime mount a plain read would move
    // the access time; an unchanged value shows the read left it alone.
    SetTimes(path, 946684800, 946684800); // 2000-01-01
    ZipFileTarget target;
    ASSERT_TRUE(target.OpenRead(m_dir.path(), QStringLiteral("a.bin")));
    char buffer[5000];
    EXPECT_EQ(target.Read(buffer, sizeof buffer), 5000u);
    target.Close();
    EXPECT_EQ(StatOf(path).st_atime, 946684800);

    // The same through the reader, on an archive.
    if (!HaveProgram(QStringLiteral("python3")))
        return;
    const QString archive = Path(QStringLiteral("t.zip"));
    ASSERT_TRUE(
        RunPython(QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('a', b'abc' * 99)"),
                  {archive}));
    SetTimes(archive, 946684800, 946684800);
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    int readCode = 0, closeCode = 0;
    // The 297 bytes are 'abc' repeated 99 times, read back from the archive's first entry.
    EXPECT_EQ(ReadEntry(reader, reader.Entries().begin()->second, 100, &readCode, &closeCode).size(), 297);
    reader.Close();
    EXPECT_EQ(StatOf(archive).st_atime, 946684800);
}

TEST_F(ZipTargetTest, InfoGivesSizeTimesAndDosTime) {
    const QString path = Path(QStringLiteral("f.txt"));
    WriteFile(path, QByteArray(1234, 'x'));
    ZipFileTarget target;
    ZipFileInfo info;
    struct Case {
        SystemTime local;
        // The date sits in the high 16 bits as (year - 1980) << 9 | month << 5 | day, and the time
        // in the low bits as hour << 11 | minute << 5 | seconds / 2; for example, 13:45:32 on
        // 2021-06-15 gives 41<<9|6<<5|15 and 13<<11|45<<5|16.
        uint32_t dos;
    } const cases[] = {
        {{2021, 6, 0, 15, 13, 45, 32, 0},
         (uint32_t((2021 - 1980) << 9 | 6 << 5 | 15) << 16) | (13 << 11 | 45 << 5 | 16)},
        {{1979, 12, 0, 31, 23, 0, 0, 0}, 0}, // before the MS-DOS epoch
    };
    for (const Case& c : cases) {
        FileTime utc = 0;
        ASSERT_TRUE(LocalSystemTimeToFileTime(c.local, utc));
        // The local time is turned into a UTC FileTime and set as both file times, so both times
        // from GetInfo must match it exactly.
        SetTimes(path, FileTimeToUnixSeconds(utc), FileTimeToUnixSeconds(utc));
        ASSERT_TRUE(target.OpenRead(m_dir.path(), QStringLiteral("f.txt")));
        ASSERT_TRUE(target.GetInfo(info));
        target.Close();
        EXPECT_EQ(info.size, 1234u);
        EXPECT_EQ(info.dosDateTime, c.dos);
        EXPECT_EQ(info.lastWriteTime, utc);
        EXPECT_EQ(info.lastAccessTime, utc);
        EXPECT_EQ(info.internalAttributes, 0u);
    }
    EXPECT_FALSE(target.GetInfo(info)); // closed
    // The failed GetInfo resets its output, so size is 0 rather than the 1234 left by the loop.
    EXPECT_EQ(info.size, 0u);
}

TEST_F(ZipTargetTest, MakesDirectoriesAndDeletes) {
    ZipFileTarget target;
    // The empty segment from the doubled slash is skipped.
    EXPECT_TRUE(target.MakeDirs(m_dir.path(), QStringLiteral("a/b//c")));
    EXPECT_TRUE(QDir(Path(QStringLiteral("a/b/c"))).exists());
    EXPECT_TRUE(target.MakeDirs(m_dir.path(), QStringLiteral("a/b/c"))); // existing ones are fine
    WriteFile(Path(QStringLiteral("file")), "x");
    // A regular file in the path makes folder creation fail.
    EXPECT_FALSE(target.MakeDirs(m_dir.path(), QStringLiteral("file/below")));

    ASSERT_TRUE(target.Create(m_dir.path(), QStringLiteral("gone.bin")));
    EXPECT_TRUE(target.CloseAndDelete());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("gone.bin"))));
    EXPECT_TRUE(target.Delete(m_dir.path(), QStringLiteral("file")));
    EXPECT_FALSE(target.Delete(m_dir.path(), QStringLiteral("file")));
    // An empty folder and name are expected to succeed.
    EXPECT_TRUE(target.Delete(QString(), QString()));
}

} // namespace
