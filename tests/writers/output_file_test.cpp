/*
 * Exercises CAmOutputFile, which is opened with a path and an encoding, fed text by Write and
 * finished by Close with a file time. The tests read the bytes back and compare them either with
 * an exact table or with an outside reference: Python's decoders, iconv or Qt's UTF-8 encoder.
 * They cover the byte order mark per encoding, line feeds turned into CR LF before encoding, lone
 * surrogates shown as escapes or U+FFFD, the locale charset for ANSI, the file time set after the
 * last flush, and failures on a full disk, a missing folder and a denied open, which alone is
 * retried.
 */
#include "tests/support/tool_helpers.h"
#include "writers/OutputFile.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sample mixes ASCII with two-, three- and four-byte UTF-8 sequences and ends with a line
// feed, so every encoding and the CR LF conversion are used.
const QString kSample =
    QString::fromUtf8("Name;Size\ncaf\xC3\xA9 \xE2\x94\x9C\xE2\x94\x80 \xC4\x8A \xF0\x9F\x98\x80\nend\n");

// Writes the sample in two calls split after its first ten units, "Name;Size\n", so the second
// call begins with the non-ASCII line. The EXPECTs report a failed step but still hand back the
// path for the caller to check.
QString WriteSample(const CTestFolder& folder, const QString& name, int encoding) {
    CAmOutputFile file;
    const QString path = folder.File(name);
    EXPECT_TRUE(file.Open(path, encoding));
    EXPECT_TRUE(file.Write(kSample.left(10)));
    EXPECT_TRUE(file.Write(kSample.mid(10)));
    EXPECT_TRUE(file.Close(0));
    EXPECT_FALSE(file.Failed());
    return path;
}

} // namespace

TEST(OutputFile, EachEncodingHasItsByteOrderMarkAndDecodesBack) {
    CTestFolder folder;
    // pythonCodec is the codec Python reads the file with; utf-8-sig and utf-16 consume the byte
    // order mark, so the decoded text must match with no mark in front.
    struct Case {
        int encoding;
        QByteArray bom;
        const char* pythonCodec;
    } cases[] = {
        {CAmOutputFile::EncodingUtf8, QByteArray("\xEF\xBB\xBF"), "utf-8-sig"},
        {CAmOutputFile::EncodingUtf16, QByteArray("\xFF\xFE"), "utf-16"},
        {CAmOutputFile::EncodingAnsi, QByteArray(), "utf-8"}, // the C.UTF-8 / C locale charset
    };
    for (const Case& c : cases) {
        // The encoding number goes into the file name, so each case writes its own file in the
        // shared folder.
        const QString path = WriteSample(folder, QStringLiteral("out%1.txt").arg(c.encoding), c.encoding);
        const QByteArray bytes = ReadAllBytes(path);
        EXPECT_TRUE(bytes.startsWith(c.bom)) << c.encoding;
        // startsWith of an empty mark is always true, so for the unmarked encoding the absence of
        // a UTF-8 mark is checked on its own.
        if (c.bom.isEmpty()) {
            EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        }
        // Python decodes it (the BOM consumed by the codec) and must see the text with CR LF.
        const QByteArray decoded =
            RunPython(QStringLiteral("import sys\n"
                                     "t=open(sys.argv[1],encoding=sys.argv[2],newline='').read()\n"
                                     "sys.stdout.buffer.write(t.encode('utf-8'))\n"),
                      {path, QString::fromLatin1(c.pythonCodec)});
        // newline='' keeps CR LF in Python's result, so the reference is the sample with every LF
        // turned into CR LF.
        QString expected = kSample;
        expected.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        EXPECT_EQ(QString::fromUtf8(decoded), expected) << c.encoding;
    }
}

TEST(OutputFile, LineBreaksBecomeCrLfBeforeEncoding) {
    CTestFolder folder;
    CAmOutputFile file;
    const QString path = folder.File(QStringLiteral("u16.txt"));
    ASSERT_TRUE(file.Open(path, CAmOutputFile::EncodingUtf16));
    // U+010A is stored little-endian as the bytes 0A 01. Converting line feeds on encoded bytes
    // would turn that 0A into 0D 0A, so the expected FF FE, 0A 01, 0D 00, 0A 00 shows the
    // conversion works on characters.
    file.Write(QString(QChar(0x010A)) + QLatin1Char('\n'));
    ASSERT_TRUE(file.Close(0));
    // U+010A holds a 0x0A byte that must stay as it is.
    EXPECT_EQ(ReadAllBytes(path), QByteArray("\xFF\xFE\x0A\x01\x0D\x00\x0A\x00", 8));
}

// A byte of a name that is not UTF-8 is written as its escape in either encoding; a lone surrogate that
// no byte decodes to as U+FFFD.
TEST(OutputFile, UndecodableNameBytesAreWrittenAsEscapes) {
    // U+DCFF stands for the undecodable name byte 0xFF and becomes the four characters \xFF. The
    // trailing U+D800 has no low surrogate after it and becomes U+FFFD.
    const QString text = QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral("b") + QChar(0xD800);
    // The UTF-16 row states its length, 16, because it holds zero bytes: two for the mark, then
    // two per unit for a, the four escape characters, b and U+FFFD.
    const struct {
        int encoding;
        QByteArray bytes;
    } cases[] = {
        {CAmOutputFile::EncodingUtf8, QByteArray("\xEF\xBB\xBF"
                                                 "a\\xFFb\xEF\xBF\xBD")},
        {CAmOutputFile::EncodingUtf16, QByteArray("\xFF\xFE"
                                                  "a\0\\\0x\0F\0F\0b\0\xFD\xFF",
                                                  16)},
    };
    CTestFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        CAmOutputFile file;
        // Each case reuses the same path, so the exact byte comparison holds only if Open starts
        // the file afresh.
        const QString path = folder.File(QStringLiteral("s.txt"));
        ASSERT_TRUE(file.Open(path, c.encoding));
        file.Write(text);
        ASSERT_TRUE(file.Close(0));
        EXPECT_EQ(ReadAllBytes(path), c.bytes);
    }
}

// Every kind of character through the UTF-8 writer: line feeds, kept line feeds, one to four bytes,
// pairs, lone surrogates (also a high one before a kept line feed, which is no pair) and bytes of names
// that are not UTF-8.
TEST(OutputFile, Utf8CoversEveryKindOfCharacter) {
    const QChar high(0xD83D), low(0xDE00); // U+1F600
    // KeepLineFeeds yields one unit per line feed. Written with marks true it comes out as a bare
    // LF with no CR; with marks false it comes out as U+FFFD.
    const QString kept = CAmOutputFile::KeepLineFeeds(QStringLiteral("\n"));
    // In "x\r\n" only the LF gains a CR, giving CR CR LF. A low surrogate before a high one is no
    // pair and gives two U+FFFD. A high surrogate before a kept line feed gives U+FFFD then LF.
    // U+DC80 and U+DCFF give \x80 and \xFF.
    struct Case {
        QString text;
        bool marks;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("a\nb"), false, "a\r\nb"},
        {QStringLiteral("x\r\n"), false, "x\r\r\n"},
        {QStringLiteral("\u00e9\u20ac"), false, "\xC3\xA9\xE2\x82\xAC"},
        {QString(high) + low, false, "\xF0\x9F\x98\x80"},
        {QString(low) + high, false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {QStringLiteral("q") + kept + QStringLiteral("r"), true, "q\nr"},
        {QStringLiteral("q") + kept + QStringLiteral("r"), false, "q\xEF\xBF\xBDr"},
        {QString(high) + kept, true, "\xEF\xBF\xBD\n"},
        {QStringLiteral("n") + QChar(0xDC80) + QChar(0xDCFF) + QStringLiteral("\n"), false,
         "n\\x80\\xFF\r\n"},
    };
    CTestFolder folder;
    for (const Case& c : cases) {
        // The expected bytes in hex name the case, since the text itself may not print.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        CAmOutputFile file;
        const QString path = folder.File(QStringLiteral("u.txt"));
        ASSERT_TRUE(file.Open(path, CAmOutputFile::EncodingUtf8));
        file.Write(c.text, c.marks);
        ASSERT_TRUE(file.Close(0));
        EXPECT_EQ(ReadAllBytes(path), QByteArray("\xEF\xBB\xBF") + c.bytes);
    }
}

TEST(OutputFile, AnsiFollowsTheLocaleCharacterSetLikeIconv) {
    // Build an ISO-8859-1 locale of our own and point the environment at it.
    CTestFolder folder;
    const QString localeDir = folder.File(QStringLiteral("locales"));
    // localedef compiles an ISO-8859-1 locale into the test folder, so no such locale has to be
    // installed on the system.
    ASSERT_EQ(system(QStringLiteral("mkdir -p '%1' && localedef -i en_US -f ISO-8859-1 '%1/en_US.ISO-8859-1' "
                                    ">/dev/null 2>&1")
                         .arg(localeDir)
                         .toLocal8Bit()
                         .constData()) &
                  0,
              0);
    // Without localedef or its source files the locale is missing, and the test is skipped rather
    // than failed.
    if (!QFile::exists(localeDir + QStringLiteral("/en_US.ISO-8859-1")))
        GTEST_SKIP() << "localedef could not build a test locale";
    // The old values are saved so they can be put back right after the write, leaving later tests
    // in the process with the usual locale. The charset is read and the file written while the new
    // locale is in force.
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    const QByteArray oldAll = qgetenv("LC_ALL");
    qputenv("LOCPATH", localeDir.toLocal8Bit());
    qputenv("LC_ALL", "en_US.ISO-8859-1");
    const QByteArray charset = CAmOutputFile::AnsiCharset();
    const QString path = WriteSample(folder, QStringLiteral("ansi.txt"), CAmOutputFile::EncodingAnsi);
    qputenv("LOCPATH", oldLocPath);
    // An unset LC_ALL reads back as empty, so it is unset again instead of being set to an empty
    // value.
    if (oldAll.isEmpty())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", oldAll);
    EXPECT_EQ(charset, QByteArray("ISO-8859-1"));

    QString crlf = kSample;
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // iconv with //TRANSLIT converts the CR LF sample under the same locale and serves as the
    // reference, so characters ISO-8859-1 lacks must come out exactly as iconv transliterates
    // them.
    const QByteArray expected = RunTool(
        QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
         QStringLiteral("ISO-8859-1//TRANSLIT")},
        crlf.toUtf8(), {QStringLiteral("LOCPATH=") + localeDir, QStringLiteral("LC_ALL=en_US.ISO-8859-1")});
    const QByteArray bytes = ReadAllBytes(path);
    EXPECT_EQ(bytes, expected);
    // The non-ASCII letter of the first word must come out as its single ISO-8859-1 byte, not as a
    // transliteration.
    EXPECT_TRUE(bytes.contains("caf\xE9"));
}

TEST(OutputFile, TimesAreTheRunStartAfterTheLastWrite) {
    CTestFolder folder;
    // FileTime counts in 100-nanosecond steps, so 1234567 steps past the whole second is 123456700
    // ns, which the modification time must keep exactly.
    const FileTime stamp = FileTimeFromUnixSeconds(1262304000) + 1234567; // 2010-01-01 00:00:00.1234567
    CAmOutputFile file;
    const QString path = folder.File(QStringLiteral("t.txt"));
    ASSERT_TRUE(file.Open(path, CAmOutputFile::EncodingUtf8));
    file.Write(QString(100000, QLatin1Char('x'))); // more than the buffer: the last write comes at Close
    // Close has to set the times after its final buffered write; otherwise that write would leave
    // the current time as the modification time.
    ASSERT_TRUE(file.Close(stamp));
    struct stat st {};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1262304000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    EXPECT_EQ(st.st_atim.tv_sec, 1262304000);
    // The size is the three-byte UTF-8 mark plus 100000 one-byte characters.
    EXPECT_EQ(st.st_size, 3 + 100000);
}

TEST(OutputFile, DiskFullIsAFailure) {
    // /dev/full accepts the open but fails every write for lack of space.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CAmOutputFile file;
    ASSERT_TRUE(file.Open(QStringLiteral("/dev/full"), CAmOutputFile::EncodingUtf8));
    bool allWritten = true;
    for (int i = 0; i < 100; ++i)
        allWritten = file.Write(QString(1000, QLatin1Char('x'))) && allWritten;
    EXPECT_FALSE(allWritten);
    // Close reports the failure as well, and ErrorText names the path.
    EXPECT_FALSE(file.Close(0));
    EXPECT_TRUE(file.Failed());
    EXPECT_TRUE(file.ErrorText().contains(QStringLiteral("/dev/full"))) << file.ErrorText().toStdString();
}

TEST(OutputFile, OpenRefusedIsAFailureAndLaterWritesGoNowhere) {
    CTestFolder folder;
    CAmOutputFile file;
    // With a 2000 ms retry delay, even one retry would pass the 1900 ms bound, so the timing shows
    // that a missing folder is not retried.
    file.SetRetryDelay(2000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(file.Open(folder.File(QStringLiteral("missing/x.txt")), CAmOutputFile::EncodingUtf8));
    EXPECT_LT(timer.elapsed(), 1900) << "only access denied is retried";
    EXPECT_TRUE(file.Failed());
    EXPECT_TRUE(file.ErrorText().contains(QStringLiteral("missing/x.txt")));
    // After a failed open, Write reports success and writes nothing, while Close still returns
    // false.
    EXPECT_TRUE(file.Write(QStringLiteral("nothing")));
    EXPECT_FALSE(file.Close(0));
}

TEST(OutputFile, AccessDeniedIsTriedFiveTimes) {
    // Root may write anywhere: the denied open runs in a child that has given up root.
    CTestFolder folder;
    // The file is read-only and the folder open to others, so a process that is not root can reach
    // the file but not open it for writing.
    const QString path = folder.File(QStringLiteral("locked.txt"));
    WriteAllBytes(path, "old");
    chmod(path.toLocal8Bit().constData(), 0444);
    chmod(folder.Path().toLocal8Bit().constData(), 0755);
    // The child runs the open and reports through its exit code: 3 if it could not drop root, 4 if
    // the open succeeded, 5 for a wrong failure state or message, and 6 if it returned too soon.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        CAmOutputFile file;
        file.SetRetryDelay(100);
        QElapsedTimer timer;
        timer.start();
        const bool opened = file.Open(path, CAmOutputFile::EncodingUtf8);
        // With a 100 ms delay, five waits add up to 500 ms; checking against 480 leaves a margin
        // for the timer.
        const qint64 elapsed = timer.elapsed();
        if (opened)
            _exit(4);
        if (!file.Failed() || !file.ErrorText().contains(QStringLiteral("locked.txt")))
            _exit(5);
        // Five attempts, each followed by the wait.
        _exit(elapsed >= 480 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The denied open must leave the old content untouched.
    EXPECT_EQ(ReadAllBytes(path), QByteArray("old"));
}

// Plain ASCII goes through in runs; a line feed or any other character at every place within a run
// must come out as the character-by-character encoding does (Qt's UTF-8 encoder here, with CR LF).
TEST(OutputFile, Utf8RunsStopAtEveryKindOfCharacter) {
    // The specials are a line feed, the last ASCII unit, the first unit past ASCII, two- and
    // three-byte characters, a surrogate pair and two line feeds in a row.
    const QString specials[] = {QStringLiteral("\n"),     QStringLiteral("\u007f"),
                                QStringLiteral("\u0080"), QStringLiteral("\u00e9"),
                                QStringLiteral("\u20ac"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                                QStringLiteral("\n\n")};
    const QString run = QStringLiteral("abcdefghijklmnopqrstuvwx");
    CTestFolder folder;
    for (const QString& special : specials) {
        // The special goes at each place from 0 to 17 of the 24-unit run and again at its end, so
        // it meets run boundaries at many offsets.
        for (qsizetype at = 0; at <= 17; ++at) {
            const QString text = run.left(at) + special + run.mid(at) + special;
            SCOPED_TRACE(text.toStdString());
            CAmOutputFile file;
            const QString path = folder.File(QStringLiteral("r.txt"));
            ASSERT_TRUE(file.Open(path, CAmOutputFile::EncodingUtf8));
            file.Write(text);
            ASSERT_TRUE(file.Close(0));
            // The reference is the text with LF as CR LF, encoded by Qt's toUtf8, with the mark in
            // front.
            QString crlf = text;
            crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            EXPECT_EQ(ReadAllBytes(path), QByteArray("\xEF\xBB\xBF") + crlf.toUtf8());
        }
    }
}
