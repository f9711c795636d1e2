// What a run killed with SIGKILL leaves behind, and the next run removes.
#include "platform/OwnNames.h"
#include "tests/app/app_e2e_helpers.h"
#include "tests/support/fuse_mount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A killed run leaves no partial listing beside the output (it had no name) but its private temporary
// folder; the next run removes that folder, and the hidden files that killed runs left where files have
// names (a FUSE mount, without O_TMPFILE), but keeps the partial listing of a run that still runs (it holds
// the lock of its file).
TEST(CommandLineLeftovers, TheNextRunRemovesWhatAKilledRunLeft) {
    ProgramRunner runner;
    const QString home = runner.Home();
    // Enough files that the first run is still writing when it is killed.
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 500; ++f)
            WriteFile(home + QStringLiteral("/many/d%1/f%2").arg(d).arg(f), QByteArray());
    WriteFile(home + QStringLiteral("/small/a.txt"), "a");
    QString output = home + QStringLiteral("/out.csv");
    // Hidden files are made, and so removed, only where files have names: on a FUSE mount, which has no
    // O_TMPFILE.
    const CFuseMount fuse(home + QStringLiteral("/fuse-source"), home + QStringLiteral("/fuse"));
    QString place = home;
    const auto partials = [&] {
        return QDir(place)
            .entryList({QStringLiteral(".out.csv-*")}, QDir::Files | QDir::Hidden)
            .join(u' ')
            .toStdString();
    };
    const auto tempFolders = [&] {
        return QDir(home + QStringLiteral("/tmp"))
            .entryList({QStringLiteral("ambrelon-*")}, QDir::Dirs)
            .join(u' ')
            .toStdString();
    };
    QProcess killed;
    runner.Start(killed, {QStringLiteral("-l"), home + QStringLiteral("/many"), output, QStringLiteral("-c"),
                          QStringLiteral("1414=1")});
    ASSERT_TRUE(killed.waitForStarted());
    while (NamelessFilesOpen(killed.processId(), home) == 0)
        ASSERT_FALSE(killed.waitForFinished(10)) << killed.readAllStandardError().toStdString();
    SignalProgram(killed, SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(30000));
    EXPECT_EQ(partials(), "");
    EXPECT_FALSE(QFile::exists(output));
    ASSERT_FALSE(tempFolders().empty());
    if (fuse.mounted) {
        place = fuse.path;
        output = place + QStringLiteral("/out.csv");
    }

    // What a killed run left under a hidden name, named as the program names them.
    const QString leftName = QString::fromStdString(CAmStagingName("out.csv").Make());
    WriteFile(place + u'/' + leftName, "partial");
    // The partial listing of a run that still runs, named as the program names them.
    const QString liveName = QString::fromStdString(CAmStagingName("out.csv").Make());
    const QString live = place + u'/' + liveName;
    WriteFile(live, "partial");
    const int lock = open(live.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

    const ProgramResult r = runner.Run({QStringLiteral("-l"), home + QStringLiteral("/small"), output,
                                        QStringLiteral("-c"), QStringLiteral("1414=1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadFile(output).contains("a.txt"));
    EXPECT_EQ(tempFolders(), "");
    if (!fuse.mounted) {
        close(lock);
        GTEST_SKIP() << "hidden files untried: " << fuse.why.toStdString();
    }
    EXPECT_EQ(partials(), liveName.toStdString());
    close(lock);

    // Once that run has ended, its file is a leftover too.
    EXPECT_EQ(runner
                  .Run({QStringLiteral("-l"), home + QStringLiteral("/small"), output, QStringLiteral("-c"),
                        QStringLiteral("1414=1")})
                  .exitCode,
              0);
    EXPECT_EQ(partials(), "");
}

} // namespace
