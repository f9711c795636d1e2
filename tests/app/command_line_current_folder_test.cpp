// Relative paths of the command line are taken from the folder the kernel says the program stands in, not
// from the text of $PWD, which names it through links that may lead elsewhere by the time the run walks it.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

// The shell stands in folder a, reached through a link, with $PWD naming the link. Once the program has
// taken its current folder, strace holds its first call on OUTPUT (an absolute path elsewhere) for a while,
// and the test switches the link to folder b in that time. "-l ." still lists a, and the listing holds
// none of b's names.
TEST(CommandLineCurrentFolder, DotIsTheFolderTheProgramStandsIn) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    for (int holdSeconds = 4; holdSeconds <= 16; holdSeconds *= 2) {
        ProgramRunner runner;
        const QString home = runner.Home();
        const QString a = home + QStringLiteral("/a");
        const QString b = home + QStringLiteral("/b");
        const QString link = home + QStringLiteral("/link");
        const QString output = home + QStringLiteral("/out/listing.txt");
        const QString log = home + QStringLiteral("/trace.log");
        WriteFile(a + QStringLiteral("/in-a.txt"), "a");
        WriteFile(b + QStringLiteral("/private-to-b.txt"), "b");
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/out")));
        ASSERT_EQ(symlink("a", QFile::encodeName(link).constData()), 0);

        QProcess process;
        QProcessEnvironment environment = runner.Environment();
        environment.insert(QStringLiteral("PWD"), link);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(link);
        process.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), log, QStringLiteral("-P"), output,
                               QStringLiteral("-e"), QStringLiteral("trace=%file"), QStringLiteral("-e"),
                               QStringLiteral("inject=%file:delay_enter=%1s:when=1").arg(holdSeconds),
                               runner.Program(), QStringLiteral("-c"), QStringLiteral("1411=1"),
                               QStringLiteral("-l"), QStringLiteral("."), output});
        ASSERT_TRUE(process.waitForStarted());
        // strace writes the held call's start at once, its end when it returns.
        const QByteArray held = '"' + QFile::encodeName(output) + '"';
        bool holding = false;
        for (int waited = 0; !holding && waited < 6000 && process.state() == QProcess::Running; ++waited) {
            holding = ReadFile(log).contains(held);
            if (!holding)
                usleep(10000);
        }
        ASSERT_TRUE(holding) << process.readAllStandardError().toStdString();
        const QString switched = link + QStringLiteral(".new");
        ASSERT_EQ(symlink("b", QFile::encodeName(switched).constData()), 0);
        ASSERT_EQ(rename(QFile::encodeName(switched).constData(), QFile::encodeName(link).constData()), 0);
        const bool inTime = !ReadFile(log).contains("(DELAYED)");
        ASSERT_TRUE(process.waitForFinished(120000));
        if (!inTime)
            continue; // the link was switched after the call was let go: again, held longer
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QByteArray listing = ReadFile(output);
        EXPECT_TRUE(listing.contains("in-a.txt")) << listing.toStdString();
        EXPECT_FALSE(listing.contains("private-to-b.txt")) << listing.toStdString();
        EXPECT_EQ(QDir(b).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("private-to-b.txt")});
        return;
    }
    FAIL() << "the link could not be switched while the program was held";
}
