// The files a run opens of its own are opened closed on exec, as strace shows, and so is the descriptor it is
// handed to say what it wrote: no program it starts (the MediaInfoLib helper, sendmail, a viewer) gets a
// descriptor of one.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path an open call of a strace line names; empty where it names none.
QByteArray OpenedPath(const QByteArray& line) {
    const qsizetype start = line.indexOf('"');
    const qsizetype end = start < 0 ? -1 : line.indexOf('"', start + 1);
    return end < 0 ? QByteArray() : line.mid(start + 1, end - start - 1);
}

TEST(CommandLineOpenFiles, TheRunsOwnFilesAreClosedOnExec) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/listed.txt"), "x");
    WriteFile(home + QStringLiteral("/sel.ams"), "3|" + QFile::encodeName(home) + "/tree\n");
    WriteFile(home + QStringLiteral("/quick.amc"), "[Settings]\r\n1414=1\r\n");
    // OUTPUT another user's file in a sticky folder of the runner's, which the kernel's settings for such
    // folders are read for.
    const QString sticky = home + QStringLiteral("/sticky");
    const QString out = sticky + QStringLiteral("/out.csv");
    WriteFile(out, "old");
    ASSERT_EQ(chmod(QFile::encodeName(sticky).constData(), 01755), 0);
    const bool otherUsers = geteuid() == 0;
    if (otherUsers) {
        ASSERT_EQ(chown(QFile::encodeName(out).constData(), 12345, 12345), 0);
    }
    const QString log = home + QStringLiteral("/trace.log");
    // The descriptor the run says on what it wrote is handed to it, not opened: it is kept closed on exec.
    QProcessEnvironment environment = runner.Environment();
    environment.insert(QStringLiteral("AMBRELON_WRITTEN_FD"), QStringLiteral("7"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home);
    program.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                              QStringLiteral("exec \"$@\" 7>written"),
                                              QStringLiteral("sh"),
                                              strace,
                                              QStringLiteral("-f"),
                                              QStringLiteral("-qq"),
                                              QStringLiteral("-o"),
                                              log,
                                              QStringLiteral("-e"),
                                              QStringLiteral("trace=open,openat,openat2,fcntl"),
                                              QStringLiteral("-e"),
                                              QStringLiteral("status=successful"),
                                              runner.Program(),
                                              QStringLiteral("-o"),
                                              home + QStringLiteral("/quick.amc"),
                                              QStringLiteral("-j"),
                                              QStringLiteral("German"),
                                              QStringLiteral("-l"),
                                              home + QStringLiteral("/sel.ams"),
                                              out});
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(ReadFile(out).contains("listed.txt"));

    // Every open of the run's own: a name relative to a folder it holds, a file of the program's folder or
    // of the run's (configuration, selection, listed folder, listing), a look at a descriptor and the
    // kernel's tables it reads (/proc/self); not what libraries open for themselves under /usr.
    const QList<QByteArray> own = {QByteArray(AM_BIN_DIR) + '/', QFile::encodeName(home) + '/', "/proc/self/",
                                   "/proc/sys/"};
    QList<QByteArray> seen;
    for (const QByteArray& line : ReadFile(log).split('\n')) {
        const QByteArray path = OpenedPath(line);
        if (path.isEmpty() || path == QFile::encodeName(log) ||
            (path.startsWith('/') &&
             std::none_of(own.cbegin(), own.cend(), [&](const QByteArray& p) { return path.startsWith(p); })))
            continue;
        EXPECT_TRUE(line.contains("O_CLOEXEC")) << line.toStdString();
        seen << path;
    }
    const QList<QByteArray> lines = ReadFile(log).split('\n');
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
        return line.contains("fcntl(7, F_SETFD, FD_CLOEXEC)") && line.trimmed().endsWith("= 0");
    })) << "descriptor 7 is not made closed on exec";
    EXPECT_EQ(ReadFile(home + QStringLiteral("/written")),
              QByteArray("file") + '\0' + QFile::encodeName(out) + '\0');
    QList<const char*> expected = {"/FourCC.txt", "/German.lng", "quick.amc", "sel.ams",
                                   "/proc/self/mountinfo"};
    if (otherUsers)
        expected << "/proc/sys/fs/protected_regular";
    for (const char* name : expected)
        EXPECT_TRUE(
            std::any_of(seen.cbegin(), seen.cend(), [&](const QByteArray& p) { return p.endsWith(name); }))
            << name << " was not seen opened";
}

} // namespace
