/*
 * Tests the platform layer: the file-name codec between raw bytes and QString and its display
 * form, path string helpers, file-time conversions, CAmEvent, private temporary files and
 * CAmReadOnlyFile. The temporary-file and read-only-file tests share the process's
 * PrivateTempFolder, which they create files and a FIFO in. The FileTime test sets TZ and unsets
 * it again afterwards.
 */
#include "platform/Event.h"
#include "platform/FileNameCodec.h"
#include "platform/FileTime.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(FileNameCodec, RoundTripsArbitraryBytes) {
    const std::string cases[] = {
        "plain.txt",
        "caf\xC3\xA9",            // valid two-byte UTF-8
        "\xF0\x9F\x98\x80 emoji", // four-byte sequence (surrogate pair in UTF-16)
        "bad\xFF\xFEname",        // invalid bytes
        "\xC3",                   // truncated sequence at the end
        "\xC0\xAF overlong",      // overlong encoding of '/'
        "\xED\xB2\x80 surrogate", // an encoded surrogate is not valid UTF-8
        "back\\slash\nnewline",
    };
    // Decoding and encoding again must give back the exact bytes, even for invalid, truncated,
    // overlong or surrogate-encoding sequences, so no name is altered on the way to the file
    // system.
    for (const std::string& bytes : cases) {
        const QString text = DecodeFileName(bytes);
        EXPECT_EQ(EncodeFileName(text), bytes) << bytes;
    }
}

TEST(FileNameCodec, MapsInvalidBytesToLoneSurrogates) {
    const QString text = DecodeFileName("a\xFF");
    ASSERT_EQ(text.size(), 2);
    // The invalid byte 0xFF becomes the single unit 0xDCFF, next to the plain 'a'.
    EXPECT_EQ(text[1].unicode(), 0xDCFF);
    // Valid UTF-8 decodes just as Qt's own decoder does, so only invalid bytes take the surrogate
    // form.
    EXPECT_EQ(DecodeFileName("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));
}

// Names that are not UTF-8 are shown with each such byte escaped, apart from one another and from a real
// U+FFFD; lone surrogates that no byte decodes to become U+FFFD; valid text stays as it is.
TEST(FileNameCodec, ShowsUndecodableBytesAsEscapes) {
    // Each case starts from raw bytes or from given text. Surrogates that bytes decode to are
    // shown as uppercase "\x" escapes, while a real U+FFFD in the bytes stays as it is. A lone
    // surrogate in given text becomes U+FFFD, and in the last-but-one case the lone low unit does
    // so while the valid pair after it is kept as U+10000.
    struct Case {
        std::string bytes; // decoded, unless empty
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {"n\xFF", nullptr, u"n\\xFF"},
        {"n\xFE", nullptr, u"n\\xFE"},
        {"n\xEF\xBF\xBD", nullptr, u"n\uFFFD"},
        {"n\\xff", nullptr, u"n\\xff"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", nullptr, u"caf\u00E9 \U0001F600"},
        {"\x80\xC3(\xED\xB2\x80", nullptr, u"\\x80\\xC3(\\xED\\xB2\\x80"},
        {"", u"plain", u"plain"},
        {"", u"", u""},
        {"", u"\xD800", u"\uFFFD"},
        {"", u"low \xDC00 alone", u"low \uFFFD alone"},
        {"", u"high at end \xD83D", u"high at end \uFFFD"},
        {"", u"\xDC00\xD800\xDC00", u"\uFFFD\U00010000"},
        {"", u"\xDD00", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        const QString text = c.text ? QString::fromUtf16(c.text) : DecodeFileName(c.bytes);
        EXPECT_EQ(ShowUndecodableBytes(text), QString::fromUtf16(c.shown)) << text.toStdString();
    }
}

TEST(Paths, JoinParentAndPrefix) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } joins[] = {{"/", "etc", "/etc"}, {"/usr", "lib", "/usr/lib"},   {"/usr/", "lib", "/usr/lib"},
                 {"", "x", "x"},       {"/usr/", "/lib", "/usr/lib"}, {"/usr", "/lib", "/usr/lib"},
                 {"/usr", "", "/usr"}};
    // Exactly one slash joins the parts, however many the folder ends with or the name starts
    // with; an empty folder gives the bare name, and an empty name gives the folder.
    for (const auto& c : joins)
        EXPECT_EQ(JoinPath(c.folder, c.name), QString(c.joined));

    EXPECT_EQ(ParentPath("/a/b"), "/a");
    EXPECT_EQ(ParentPath("/a"), "/");
    // The root has no parent, so the result is empty rather than "/" again.
    EXPECT_EQ(ParentPath("/"), "");
    // A backslash is an ordinary name character here, not a separator.
    EXPECT_EQ(PathFileName("/a/b\\c"), "b\\c");
    EXPECT_TRUE(IsPathInside("/data/x", "/data"));
    EXPECT_TRUE(IsPathInside("/data", "/data/"));
    // Containment is by whole path components and is case-sensitive, so "/database" and "/Data/x"
    // are not inside "/data".
    EXPECT_FALSE(IsPathInside("/database", "/data"));
    EXPECT_FALSE(IsPathInside("/Data/x", "/data"));
    EXPECT_EQ(ToLongPath("/a"), "/a");
    // An absolute path comes back unchanged, and a relative one gives an empty string.
    EXPECT_EQ(ToLongPath("a"), "");
}

TEST(FileTime, ConvertsUtcAndLocal) {
    EXPECT_EQ(FileTimeFromUnixSeconds(0), kFileTimeUnixEpoch);
    EXPECT_EQ(FileTimeToUnixSeconds(kFileTimeUnixEpoch - 1), -1);
    SystemTime st;
    // File time 0 is 1601-01-01 in UTC.
    ASSERT_TRUE(FileTimeToUtcSystemTime(0, st));
    EXPECT_EQ(st.year, 1601);
    EXPECT_EQ(st.month, 1);
    EXPECT_EQ(st.day, 1);

    // A fixed zone makes the local conversions repeatable: 2020-07-01 12:00 in summer time is
    // 10:00 UTC.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    SystemTime local{2020, 7, 0, 1, 12, 0, 0, 0};
    FileTime ft = 0;
    ASSERT_TRUE(LocalSystemTimeToFileTime(local, ft));
    ASSERT_TRUE(FileTimeToUtcSystemTime(ft, st));
    EXPECT_EQ(st.hour, 10); // CEST is UTC+2
    SystemTime back;
    ASSERT_TRUE(FileTimeToLocalSystemTime(ft, back));
    EXPECT_EQ(back.hour, 12);
    // February 30 does not exist, so the conversion fails rather than rolling over into March.
    SystemTime bad{2020, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(LocalSystemTimeToFileTime(bad, ft));
    unsetenv("TZ");
    tzset();
}

TEST(Event, AutoResetReleasesOneWaiter) {
    // The first argument chooses manual reset and the second the initial state, as the three
    // events in these tests show.
    CAmEvent ev(false, false);
    std::atomic<int> released{0};
    std::thread a([&] { released += ev.Wait(500) ? 1 : 0; });
    std::thread b([&] { released += ev.Wait(500) ? 1 : 0; });
    // The pause lets both threads start waiting before Set. One Set releases one waiter, the other
    // waits out its 500 ms, and the event is left unset.
    std::this_thread::sleep_for(50ms);
    ev.Set();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(ev.IsSet());
}

TEST(Event, ManualResetStaysSetAndTimesOut) {
    CAmEvent ev(true, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ev.Wait(60));
    // 55 ms rather than 60 leaves slack for clock granularity while still proving the wait lasted.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    // A manual-reset event stays set through any number of waits.
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.IsSet());
    ev.Reset();
    EXPECT_FALSE(ev.IsSet());
    // A set auto-reset event ends the wait and is consumed by it; then both wait out their time.
    CAmEvent other(false, true);
    EXPECT_TRUE(other.Wait(100));
    EXPECT_FALSE(other.IsSet());
    EXPECT_FALSE(other.Wait(20));
    EXPECT_FALSE(ev.Wait(20));
}

TEST(TempFiles, CreatesPrivateExclusiveFiles) {
    const QString folder = PrivateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat st {};
    ASSERT_EQ(stat(EncodeFileName(folder).c_str(), &st), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString a = CreateTempFile("list", ".html");
    const QString b = CreateTempFile("list", ".html");
    ASSERT_FALSE(a.isEmpty());
    // Two calls with the same prefix and suffix must give distinct files.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.endsWith(".html"));
    unlink(EncodeFileName(a).c_str());
    unlink(EncodeFileName(b).c_str());
}

// The descriptor is the file of the returned name, open for reading and writing; a folder that cannot
// hold it gives no descriptor and says why.
TEST(TempFiles, AnOpenTemporaryFileIsItsNamesFile) {
    const CreatedTempFile file = CreateOpenTempFile("open", ".txt");
    ASSERT_GE(file.fd, 0);
    EXPECT_TRUE(file.path.endsWith(".txt"));
    struct stat byName {};
    struct stat byFd {};
    ASSERT_EQ(lstat(EncodeFileName(file.path).c_str(), &byName), 0);
    ASSERT_EQ(fstat(file.fd, &byFd), 0);
    // The same inode and device show that the descriptor is the file that the returned name points
    // to.
    EXPECT_EQ(byName.st_ino, byFd.st_ino);
    EXPECT_EQ(byName.st_dev, byFd.st_dev);
    EXPECT_EQ(byFd.st_mode & 07777, 0600u);
    EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_NE(fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0);
    close(file.fd);
    unlink(EncodeFileName(file.path).c_str());

    QString error;
    // The folder does not exist, so no file is made and the error holds the system's message for
    // the failure.
    const CreatedTempFile none = CreateOpenTempFile("open", ".txt", PrivateTempFolder() + "/missing", &error);
    EXPECT_EQ(none.fd, -1);
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_EQ(error, QStringLiteral("No such file or directory")) << error.toStdString();
}

TEST(PosixFile, ReadsRegularFilesOnly) {
    const QString path = CreateTempFile("read", ".bin");
    const std::string bytes = EncodeFileName(path);
    {
        int fd = open(bytes.c_str(), O_WRONLY);
        ASSERT_EQ(write(fd, "hello", 5), 5);
        close(fd);
    }
    CAmReadOnlyFile f;
    ASSERT_TRUE(f.Open(path));
    char buf[16] = {};
    // Reading from offset 1 of a 5-byte file returns the 4 bytes that remain; the zeroed buffer
    // ends the string.
    EXPECT_EQ(f.ReadAt(1, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf), "ello");
    f.Close();
    unlink(bytes.c_str());

    const std::string fifo = EncodeFileName(PrivateTempFolder()) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO is not a regular file, so Open refuses it.
    EXPECT_FALSE(f.Open(DecodeFileName(fifo)));
    unlink(fifo.c_str());
}

TEST(PosixFile, OpensPathsLongerThanPathMax) {
    std::string dir = EncodeFileName(PrivateTempFolder()) + "/long";
    mkdir(dir.c_str(), 0700);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string part(200, 'd');
    std::string full = dir;
    // Each level is made and opened relative to the previous descriptor, so no single call needs
    // the long path; 25 levels of 200 characters give a path over 5000 bytes.
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0);
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        full += "/" + part;
    }
    int w = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(write(w, "xyz", 3), 3);
    close(w);
    close(fd);
    full += "/f.txt";
    ASSERT_GT(full.size(), 4096u);
    CAmReadOnlyFile f;
    ASSERT_TRUE(f.Open(DecodeFileName(full)));
    // The size is the 3 bytes written, read through the full long path.
    EXPECT_EQ(f.Size(), 3u);
}
