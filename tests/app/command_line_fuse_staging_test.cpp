// The built program on a FUSE mount (bindfs), which has no O_TMPFILE and answers renameat2's
// RENAME_EXCHANGE and RENAME_NOREPLACE with EINVAL, as NFS does: the listing is staged under a hidden name
// and replaces OUTPUT by moving it aside (a link under a hidden name, then an unlink). Another user acts
// while strace holds the program in that link, which takes the place of the swap; only the file the run
// opened may be replaced.
#include "tests/app/app_e2e_helpers.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/held_calls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The uid that runs the program and owns OUTPUT before each case; each case's runner home is
// handed to it too.
constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a second user who needs no account
constexpr gid_t kShared = 4242;    // a group of both

// Every entry of the folder, hidden and system ones included, sorted by name, so a staging file or
// moved-aside link left under a hidden name shows up in the checks.
QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Owner of the path itself, not of a link's target, as lstat reads it; a failed lstat gives
// uid_t(-1), which matches none of the expected owners.
uid_t OwnerOf(const QString& path) {
    struct stat st {};
    return lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

} // namespace

TEST(CommandLineFuseStaging, OnlyWhatTheRunOpenedIsReplaced) {
    // Mounting, chown and setpriv's change of user all need root, so without it the test is
    // skipped rather than failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount and to act as other users";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (setpriv.isEmpty() || strace.isEmpty())
        GTEST_SKIP() << "setpriv and strace are needed";
    QTemporaryDir top;
    // QTemporaryDir is made private to its owner; 0755 lets the unprivileged users reach the mount
    // below it.
    ASSERT_EQ(chmod(top.path().toLocal8Bit().constData(), 0755), 0);
    const CFuseMount fuse(top.filePath(QStringLiteral("source")), top.filePath(QStringLiteral("fuse")));
    // When the mount cannot be made, the test is skipped with the reason the mount helper gives.
    if (!fuse.mounted)
        GTEST_SKIP() << fuse.why.toStdString();
    ASSERT_EQ(chmod(top.filePath(QStringLiteral("source")).toLocal8Bit().constData(), 0755), 0);
    WriteFile(fuse.path + QStringLiteral("/tree/listed-file.txt"), "a");
    const QString shared = fuse.path + QStringLiteral("/shared");
    // Both users write into shared; the program is told to put its listing at out.
    const QString out = shared + QStringLiteral("/out.txt");

    struct Case {
        const char* what;
        const char* act; // run in the shared folder as the second user while the program is held
        std::function<void(const ProgramResult& r)> check;
    };
    const Case cases[] = {
        {"nobody acts: the listing takes OUTPUT's place", "",
         [&](const ProgramResult& r) {
             EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
             EXPECT_TRUE(ReadFile(out).contains("listed-file.txt"));
             struct stat st {};
             ASSERT_EQ(stat(out.toLocal8Bit().constData(), &st), 0);
             // The listing that replaced OUTPUT carries OUTPUT's permission bits, 0664.
             EXPECT_EQ(st.st_mode & 07777, 0664u);
             // Nothing else remains in the folder: no staging file and no moved-aside link.
             EXPECT_EQ(Names(shared), QStringList{QStringLiteral("out.txt")});
         }},
        {"the second user moves OUTPUT aside and puts a file of their own there",
         "mv out.txt out.old; echo theirs > out.txt",
         [&](const ProgramResult& r) {
             // The run fails with status 3 rather than replace a file it did not open.
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_EQ(ReadFile(out), "theirs\n");
             // The file the second user put there stays theirs, in content and owner.
             EXPECT_EQ(OwnerOf(out), kStranger);
             EXPECT_EQ(ReadFile(shared + QStringLiteral("/out.old")), "old");
             // The listing is kept beside them, where the message says.
             const QStringList kept = QDir(shared).entryList({QStringLiteral("out-kept-*.txt")}, QDir::Files);
             ASSERT_EQ(kept.size(), 1) << Names(shared).join(u' ').toStdString();
             EXPECT_TRUE(r.err.contains(kept[0].toUtf8())) << r.err.toStdString();
             EXPECT_TRUE(ReadFile(shared + u'/' + kept[0]).contains("listed-file.txt"));
             // Exactly out.txt, out.old and the kept listing remain: no hidden staging name is
             // left.
             EXPECT_EQ(Names(shared).size(), 3) << Names(shared).join(u' ').toStdString();
         }},
    };
    // Each case starts from the same state: a fresh shared folder owned by root and group kShared
    // with the setgid bit (02775), so files either user makes there belong to that group, and an
    // out.txt holding "old", owned by kNobody with mode 0664.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(chown(shared.toLocal8Bit().constData(), 0, kShared), 0);
        ASSERT_EQ(chmod(shared.toLocal8Bit().constData(), 02775), 0);
        WriteFile(out, "old");
        ASSERT_EQ(chown(out.toLocal8Bit().constData(), kNobody, kShared), 0);
        ASSERT_EQ(chmod(out.toLocal8Bit().constData(), 0664), 0);
        // Each case gets its own runner home, handed to kNobody so the program, running as that
        // user, can write there.
        ProgramRunner runner;
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kNobody), runner.Home()}),
            0);
        QProcess program;
        program.setProcessEnvironment(runner.Environment());
        program.setWorkingDirectory(shared);
        // strace follows forks (-f), prints nothing (-qq, -o /dev/null) and delays only the first
        // renameat2 by 2000000 microseconds, two seconds, which is the window in which the second
        // user acts.
        program.start(setpriv,
                      SetprivAsUser(kNobody, kNobody, kShared) +
                          QStringList{strace, QStringLiteral("-f"), QStringLiteral("-qq"),
                                      QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                      QStringLiteral("inject=renameat2:delay_enter=2000000:when=1"),
                                      runner.Program(), QStringLiteral("-c"), QStringLiteral("1411=1"),
                                      QStringLiteral("-l"), fuse.path + QStringLiteral("/tree"), out});
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForStarted());
        // Waits up to 60 seconds until the program sits in that delayed renameat2.
        const bool held = WaitForHeldCall(static_cast<pid_t>(program.processId()), {SYS_renameat2}, 60000);
        EXPECT_TRUE(held) << "the program never came to put its listing at OUTPUT";
        // An empty act string leaves the held program alone; otherwise bash runs it with -e, so
        // any failing step gives a non-zero exit code.
        if (held && *c.act) {
            QProcess actor;
            actor.setWorkingDirectory(shared);
            actor.start(setpriv, SetprivAsUser(kStranger, kStranger, kShared) +
                                     QStringList{QStringLiteral("bash"), QStringLiteral("-ec"),
                                                 QString::fromLatin1(c.act)});
            EXPECT_TRUE(actor.waitForFinished(10000));
            EXPECT_EQ(actor.exitCode(), 0) << actor.readAllStandardError().toStdString();
        }
        // Up to two minutes for the run to finish after the delay; a run still going is killed.
        if (!program.waitForFinished(120000))
            program.kill();
        ProgramResult r;
        // A crash or kill gives -1, so no case's expected status can match it.
        r.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        r.out = program.readAllStandardOutput();
        r.err = program.readAllStandardError();
        c.check(r);
    }
}
