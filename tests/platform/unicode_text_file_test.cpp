#include "platform/UnicodeTextFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

// A limit refuses a file above it, whether its size says so or only its content does.
TEST(ReadRegularFile, ALimitRefusesMoreAndReadsUpToIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qint64 kLimit = 1000;
    const struct {
        qint64 size;
        bool read;
    } cases[] = {{0, true}, {kLimit - 1, true}, {kLimit, true}, {kLimit + 1, false}, {3 * kLimit, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath(QStringLiteral("f%1").arg(c.size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.size, 'a'));
        file.close();
        QByteArray bytes("old");
        QString error;
        EXPECT_EQ(ReadRegularFile(path, bytes, &error, kLimit), c.read);
        EXPECT_EQ(bytes.size(), c.read ? c.size : 0);
        EXPECT_EQ(error, c.read ? QString()
                                : QStringLiteral("It is larger than 1000 bytes, the limit for "
                                                 "this kind of file."));
        // Without a limit every size is read.
        EXPECT_TRUE(ReadRegularFile(path, bytes));
        EXPECT_EQ(bytes.size(), c.size);
    }
    EXPECT_EQ(TooLargeText(kMaxProgramFileSize),
              QStringLiteral("It is larger than 4 MiB, the limit for this kind of file."));
}

// A file that holds more than its size said when it was opened (one that grows meanwhile) is bounded by
// what is read: /proc/self/status reports a size of 0 and holds about a kilobyte.
TEST(ReadRegularFile, ContentBeyondTheReportedSizeCountsToo) {
    const QString status = QStringLiteral("/proc/self/status");
    QByteArray whole;
    ASSERT_TRUE(ReadRegularFile(status, whole));
    ASSERT_GT(whole.size(), 100);
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(ReadRegularFile(status, bytes, &error, 100));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("It is larger than 100 bytes"))) << error.toStdString();
    EXPECT_TRUE(ReadRegularFile(status, bytes, &error, 1 << 20));
}

// A file that cannot be read gives the system's message for its error.
TEST(ReadRegularFile, FailureGivesTheSystemsMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    const struct {
        QString path;
        bool deniedToOthers; // root reads it all the same
        const char* message; // as Python's os.strerror gives it
    } cases[] = {
        {dir.filePath(QStringLiteral("missing")), false, "No such file or directory"},
        {locked, true, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.deniedToOthers && geteuid() == 0)
            continue;
        QByteArray bytes;
        QString error;
        EXPECT_FALSE(ReadRegularFile(c.path, bytes, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.message));
    }
}
