// Relative paths of the command line are taken from the folder the program stands in, held by a descriptor
// from the start: not from the text of $PWD, nor from the text getcwd() gave, which another user can make
// lead elsewhere by the time the run walks it.
#include "tests/app/app_e2e_helpers.h"
#include "tests/support/held_calls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/syscall.h>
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

// User A stands in G/work, G a folder of root's that A shares with user B (group-writable, setgid). Once
// the program has asked the kernel for its current folder's name, strace holds it there while B moves the
// folder aside and puts a link to A's private folder at its name. The relative selection and OUTPUT stay
// the folder A stood in: its names are listed, the listing goes there, and nothing of the private folder
// is listed or written.
TEST(CommandLineCurrentFolder, AFolderMovedAsideForALinkStaysTheOneListed) {
    constexpr uid_t kUserA = 65534;
    constexpr uid_t kUserB = 12345; // needs no account
    constexpr gid_t kShared = 4242;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (setpriv.isEmpty() || strace.isEmpty())
        GTEST_SKIP() << "setpriv and strace are needed";
    const auto own = [](const QString& path, mode_t mode, uid_t uid, gid_t gid) {
        const QByteArray bytes = QFile::encodeName(path);
        ASSERT_EQ(chown(bytes.constData(), uid, gid), 0) << bytes.constData();
        ASSERT_EQ(chmod(bytes.constData(), mode), 0);
    };
    struct Case {
        const char* what;
        const char* selection; // relative to G/work
    } cases[] = {{"the folder itself", "."}, {"a selection file in it", "sel.ams"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRunner runner;
        const QString home = runner.Home();
        ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                                    {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kUserA), home}),
                  0);
        // Outside the program's home, which only A may search.
        const CTempFolder fixture;
        ASSERT_TRUE(fixture.isValid());
        const QString base = fixture.path();
        const QString g = base + QStringLiteral("/G");
        const QString work = g + QStringLiteral("/work");
        const QString listed = base + QStringLiteral("/listed");
        const QString privateFolder = base + QStringLiteral("/home-a/private");
        WriteFile(work + QStringLiteral("/in-work.txt"), "w");
        WriteFile(listed + QStringLiteral("/in-listed.txt"), "l");
        WriteFile(work + QStringLiteral("/sel.ams"), "3|" + QFile::encodeName(listed) + '\n');
        WriteFile(privateFolder + QStringLiteral("/private-of-a.txt"), "p");
        own(base, 0755, 0, 0);
        own(g, 02775, 0, kShared);
        own(work, 0755, kUserA, kShared);
        for (const QString& file : {QStringLiteral("/in-work.txt"), QStringLiteral("/sel.ams")})
            own(work + file, 0644, kUserA, kShared);
        own(base + QStringLiteral("/home-a"), 0755, kUserA, kUserA);
        own(privateFolder, 0700, kUserA, kUserA);

        QProcess program;
        program.setProcessEnvironment(runner.Environment());
        program.setWorkingDirectory(work);
        program.start(setpriv,
                      SetprivAsUser(kUserA, kUserA, std::nullopt) +
                          QStringList{strace, QStringLiteral("-f"), QStringLiteral("-qq"),
                                      QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                      QStringLiteral("inject=getcwd:delay_exit=4000000:when=1"),
                                      runner.Program(), QStringLiteral("-c"), QStringLiteral("1411=1"),
                                      QStringLiteral("-l"), QString::fromLatin1(c.selection),
                                      QStringLiteral("out.txt")});
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForStarted());
        const std::optional<CHeldCall> held =
            WaitForHeldCall(static_cast<pid_t>(program.processId()), {SYS_getcwd}, 60000);
        EXPECT_TRUE(held) << "the program never asked for its current folder";
        if (held) {
            QProcess actor;
            actor.setWorkingDirectory(g);
            actor.start(setpriv,
                        SetprivAsUser(kUserB, kUserB, kShared) +
                            QStringList{QStringLiteral("bash"), QStringLiteral("-ec"),
                                        QStringLiteral("mv work work.moved; ln -s ../home-a/private work")});
            EXPECT_TRUE(actor.waitForFinished(10000));
            EXPECT_EQ(actor.exitCode(), 0) << actor.readAllStandardError().toStdString();
            EXPECT_TRUE(StillHeld(*held)) << "the folder was moved after the held call had been let go";
        }
        if (!program.waitForFinished(120000))
            program.kill();
        const QByteArray err = program.readAllStandardError();
        EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
        const QByteArray listing = ReadFile(g + QStringLiteral("/work.moved/out.txt"));
        EXPECT_TRUE(listing.contains(*c.selection == '.' ? "in-work.txt" : "in-listed.txt"))
            << listing.toStdString() << err.toStdString();
        EXPECT_FALSE(listing.contains("private-of-a.txt")) << listing.toStdString();
        EXPECT_EQ(QDir(privateFolder)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("private-of-a.txt")});
        EXPECT_EQ(QFileInfo(work).symLinkTarget(), privateFolder) << "the link B put there stays";
    }
}
