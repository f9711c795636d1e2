// What a command-line save makes and removes beside OUTPUT and in the temporary folder, checked on the
// built program.
#include "platform/OwnNames.h"
#include "tests/app/app_e2e_helpers.h"

#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QStringList kCsv = {QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-c"),
                          QStringLiteral("1519=0")};

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A small tree to list, and the CSV listing the run writes into a plain file.
QByteArray PlainListing(const ProgramRunner& runner, const QStringList& options) {
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    WriteFile(home + QStringLiteral("/tree/sub/b.txt"), "bb");
    const ProgramResult r = runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"),
                                                   home + QStringLiteral("/plain.csv")} +
                                       options);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return ReadFile(home + QStringLiteral("/plain.csv"));
}

// Runs the program under strace (its options first, the log in log) to list home's tree into output.
ProgramResult RunTraced(const QString& strace, const ProgramRunner& runner, const QString& log,
                        const QStringList& options, const QString& output) {
    ProgramRunner traced;
    traced.SetProgram(strace);
    return traced.Run(
        QStringList{QStringLiteral("-f"), QStringLiteral("-o"), log} + options +
        QStringList{runner.Program(), QStringLiteral("-l"), runner.Home() + QStringLiteral("/tree"), output} +
        kCsv);
}

bool IsFifo(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// An OUTPUT name as long as the file system takes is written; the user's file beside it that looks like a
// leftover of the program stays.
TEST(CommandLineStaging, LongNamesAndTheUsersLookAlikes) {
    ProgramRunner runner;
    const QString home = runner.Home();
    const QByteArray expected = PlainListing(runner, kCsv);
    ASSERT_TRUE(expected.contains("b.txt"));
    const QString out = home + QStringLiteral("/out");
    QDir().mkpath(out);
    WriteFile(out + QStringLiteral("/.out.csv-backup.csv"), "KEEP-ME");
    for (const QString& name : {QStringLiteral("out.csv"), QString(246, u'n') + QStringLiteral(".csv")}) {
        SCOPED_TRACE(name.size());
        const ProgramResult r = runner.Run(
            QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), out + u'/' + name} + kCsv);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(ReadFile(out + u'/' + name), expected);
    }
    EXPECT_EQ(ReadFile(out + QStringLiteral("/.out.csv-backup.csv")), "KEEP-ME");
    EXPECT_EQ(Entries(out).size(), 3);
}

// At start-up the program removes the temporary folders that killed runs of it left, and no folder of the
// user's that looks like one.
TEST(CommandLineStaging, StartUpRemovesOnlyTheProgramsTemporaryFolders) {
    ProgramRunner runner;
    const QString tmp = runner.Home() + QStringLiteral("/tmp");
    const QString master = tmp + QStringLiteral("/ambrelon-master");
    WriteFile(master + QStringLiteral("/src/main.c"), "int main() { return 0; }\n");
    QDir().mkpath(tmp + QStringLiteral("/ambrelon-backup"));
    const QString leftover = tmp + u'/' + QString::fromStdString(MakeTempFolderName());
    WriteFile(leftover + QStringLiteral("/AMQ1234.csv"), "old");
    for (const QString& folder : {master, tmp + QStringLiteral("/ambrelon-backup"), leftover})
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0700), 0);
    PlainListing(runner, kCsv);
    EXPECT_EQ(ReadFile(master + QStringLiteral("/src/main.c")), "int main() { return 0; }\n");
    EXPECT_TRUE(QDir(tmp + QStringLiteral("/ambrelon-backup")).exists());
    EXPECT_FALSE(QDir(leftover).exists());
}

// A FIFO named as OUTPUT is written into, as a shell's ">" would: its reader gets the listing and it stays
// a FIFO.
TEST(CommandLineStaging, AFifoGetsTheListing) {
    ProgramRunner runner;
    const QString home = runner.Home();
    const QByteArray expected = PlainListing(runner, kCsv);
    const QString fifo = home + QStringLiteral("/out.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Kept to let a reader go that still waits when the program never opened the FIFO (even when the FIFO
    // lost its name).
    const int kept = open(QFile::encodeName(fifo).constData(), O_PATH | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    QByteArray received;
    std::thread reader([&] { received = ReadFile(fifo); });
    const ProgramResult r =
        runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), fifo} + kCsv, 30000);
    const int fd = open(("/proc/self/fd/" + std::to_string(kept)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    close(kept);
    reader.join();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_FALSE(Entries(home).join(u' ').contains(QStringLiteral(".out.csv-")));
}

// A stop while a FIFO waits for its reader ends the run as any stop does (status 1), as it ends a shell's
// ">" waiting there, and no reader ever gets a listing.
TEST(CommandLineStaging, AStopEndsTheWaitForAFifosReader) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    const QString fifo = home + QStringLiteral("/out.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess process;
    runner.Start(process, QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), fifo} + kCsv);
    ASSERT_TRUE(process.waitForStarted());
    // Time to reach the FIFO; a stop that comes earlier is seen there too.
    EXPECT_FALSE(process.waitForFinished(2000)) << "the run did not wait for the reader";
    SignalProgram(process, SIGTERM);
    const bool ended = process.waitForFinished(30000);
    if (!ended) {
        SignalProgram(process, SIGKILL);
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the stop did not end the wait";
    const QByteArray err = process.readAllStandardError();
    // A stop, whatever it interrupts: status 1.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_EQ(Entries(home).filter(QStringLiteral(".out.csv-")), QStringList());
}

// With protected_symlinks on, a link in a sticky, world-writable folder is followed where the kernel
// follows it, as the shell's ">" follows it: a link of the folder's owner or of the follower. One that
// another user planted there is refused (root included), with a message and status 3, and the file it
// leads to stays as it was.
TEST(CommandLineStaging, ALinkTheKernelRefusesIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make links of other users";
    CProtectedSymlinks setting;
    if (const std::string reason = setting.TurnOn(); !reason.empty())
        GTEST_SKIP() << reason;
    constexpr uid_t kOther = 12345;
    const struct {
        const char* what;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link", 0, kOther, false},
        {"a link of the folder's owner", kOther, kOther, true},
        {"the follower's own link", kOther, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRunner runner;
        const QString home = runner.Home();
        const QByteArray expected = PlainListing(runner, kCsv);
        const QString sticky = home + QStringLiteral("/sticky");
        QDir().mkpath(sticky);
        ASSERT_EQ(chown(QFile::encodeName(sticky).constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(QFile::encodeName(sticky).constData(), 01777), 0);
        WriteFile(home + QStringLiteral("/precious.csv"), "PRECIOUS");
        const QByteArray link = QFile::encodeName(sticky + QStringLiteral("/listing.csv"));
        ASSERT_EQ(symlink("../precious.csv", link.constData()), 0);
        ASSERT_EQ(lchown(link.constData(), c.linkOwner, c.linkOwner), 0);
        const ProgramResult r = runner.Run(
            QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), QString::fromUtf8(link)} +
            kCsv);
        if (c.followed) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(ReadFile(home + QStringLiteral("/precious.csv")), expected);
        } else {
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_TRUE(r.err.contains("does not follow")) << r.err.toStdString();
            EXPECT_EQ(ReadFile(home + QStringLiteral("/precious.csv")), "PRECIOUS");
        }
        EXPECT_EQ(Entries(sticky), QStringList{QStringLiteral("listing.csv")});
    }
}

// The append-only flag of a folder, set for a test and cleared however it ends, so that the folder can go.
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const QString& folder) : m_folder(folder) {
        QProcess chattr;
        chattr.start(QStringLiteral("chattr"), {QStringLiteral("+a"), folder});
        m_set = chattr.waitForFinished(30000) && chattr.exitStatus() == QProcess::NormalExit &&
                chattr.exitCode() == 0;
        m_why = QString::fromLocal8Bit(chattr.readAllStandardError()).trimmed();
    }
    ~AppendOnlyFolder() {
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), m_folder});
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

    bool Set() const { return m_set; }
    const QString& Why() const { return m_why; }

private:
    QString m_folder;
    bool m_set = false;
    QString m_why;
};

// In a folder with the append-only flag names can be made, but none renamed or removed (EPERM, root
// included). OUTPUT gets the listing as ">" gives it, status 0, and no other name is left beside it.
TEST(CommandLineStaging, AnAppendOnlyFolderGetsTheListingAsARedirectGivesIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set the append-only flag";
    if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
        GTEST_SKIP() << "chattr is not installed";
    ProgramRunner runner;
    const QString home = runner.Home();
    const QByteArray expected = PlainListing(runner, kCsv);
    const struct {
        const char* what;
        bool existing;
        bool secondName;
    } cases[] = {
        {"a new OUTPUT", false, false},
        {"the user's file at OUTPUT", true, false},
        {"a file with a second name at OUTPUT", true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = home + QStringLiteral("/append-%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = folder + QStringLiteral("/out.csv");
        if (c.existing)
            WriteFile(out, "earlier");
        if (c.secondName) {
            ASSERT_EQ(link(QFile::encodeName(out).constData(),
                           QFile::encodeName(folder + QStringLiteral("/second.csv")).constData()),
                      0);
        }
        const AppendOnlyFolder flag(folder);
        if (!flag.Set())
            GTEST_SKIP() << "chattr +a is refused here: " << flag.Why().toStdString();
        const ProgramResult r =
            runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), out} + kCsv);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(ReadFile(out), expected);
        QStringList names{QStringLiteral("out.csv")};
        if (c.secondName)
            names.append(QStringLiteral("second.csv"));
        EXPECT_EQ(Entries(folder), names);
    }
}

// A listing reported done is on disk: strace of a run shows the staged file, made without a name in
// OUTPUT's folder, synced before it takes OUTPUT's name, and the folder synced after.
TEST(CommandLineStaging, TheListingIsSyncedBeforeTheRename) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    ProgramRunner runner;
    const QString home = runner.Home();
    PlainListing(runner, kCsv);
    const QString log = home + QStringLiteral("/trace.log");
    const ProgramResult r = RunTraced(
        strace, runner, log,
        {QStringLiteral("-e"), QStringLiteral("trace=openat,fsync,fdatasync,linkat,renameat,renameat2")},
        home + QStringLiteral("/out.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(ReadFile(log)).split(u'\n');
    // openat(FOLDER, ".", O_RDWR|…|O_TMPFILE, …) = FILE, then fsync(FILE),
    // linkat(AT_FDCWD, "/proc/self/fd/FILE", FOLDER, "out.csv", AT_SYMLINK_FOLLOW) = 0, then the folder
    // opened for reading (openat(FOLDER, ".", O_RDONLY|O_DIRECTORY…) = DIR) and fsync(DIR).
    const QRegularExpression created(
        QStringLiteral(R"(openat\((\d+), "\.", [^)]*O_TMPFILE[^)]*\) = (\d+)$)"));
    const QRegularExpression renamed(QStringLiteral(
        R"re(linkat\(AT_FDCWD, "/proc/self/fd/(\d+)", (\d+), "out\.csv", AT_SYMLINK_FOLLOW\) = 0$)re"));
    int createdAt = -1, syncedAt = -1, renamedAt = -1, folderSyncedAt = -1;
    QString folderFd, fileFd, readFolderFd;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (const QRegularExpressionMatch m = created.match(line); m.hasMatch() && createdAt < 0) {
            createdAt = i;
            folderFd = m.captured(1);
            fileFd = m.captured(2);
        } else if (createdAt >= 0 && renamedAt < 0 &&
                   line.contains(QStringLiteral("fsync(") + fileFd + u')')) {
            syncedAt = i;
        } else if (const QRegularExpressionMatch m = renamed.match(line); m.hasMatch() && createdAt >= 0) {
            EXPECT_EQ(m.captured(1), fileFd);
            EXPECT_EQ(m.captured(2), folderFd);
            renamedAt = i;
        } else if (const QRegularExpressionMatch m =
                       QRegularExpression(QStringLiteral(R"(openat\()") + folderFd +
                                          QStringLiteral(R"(, "\.", O_RDONLY\|.*O_DIRECTORY.*= (\d+)$)"))
                           .match(line);
                   renamedAt >= 0 && m.hasMatch()) {
            readFolderFd = m.captured(1);
        } else if (!readFolderFd.isEmpty() && line.contains(QStringLiteral("fsync(") + readFolderFd + u')')) {
            folderSyncedAt = i;
            break;
        }
    }
    EXPECT_GE(createdAt, 0) << "the staged file was not created";
    EXPECT_GT(syncedAt, createdAt) << "the staged file was not synced before it took its name";
    EXPECT_GT(renamedAt, syncedAt) << "it did not take OUTPUT's name";
    EXPECT_GT(folderSyncedAt, renamedAt) << "the folder was not synced after";
}

// Once the listing is in place the run is done: a folder that then cannot be brought to disk (strace fails
// the second fsync, the folder's, with EIO) changes nothing of it.
TEST(CommandLineStaging, AFolderSyncThatFailsAfterwardsLeavesTheRunDone) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    ProgramRunner runner;
    const QString home = runner.Home();
    PlainListing(runner, kCsv);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        const QString output = home + QStringLiteral("/out.csv");
        QFile::remove(output);
        if (existing)
            WriteFile(output, "earlier");
        const QString log = home + QStringLiteral("/trace.log");
        const ProgramResult r =
            RunTraced(strace, runner, log,
                      {QStringLiteral("-e"), QStringLiteral("trace=fsync"), QStringLiteral("-e"),
                       QStringLiteral("inject=fsync:error=EIO:when=2")},
                      output);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(ReadFile(log).contains("EIO")) << "no fsync failed";
        EXPECT_TRUE(ReadFile(output).contains("b.txt"));
        EXPECT_EQ(Entries(home).filter(QStringLiteral(".out.csv-")), QStringList());
    }
}
