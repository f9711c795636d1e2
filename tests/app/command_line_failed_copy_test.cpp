// OUTPUT another user's file that the runner may write, in a folder where the runner may make files: a new
// file cannot take its owner, so the complete listing is copied into it. A copy that fails part way (the
// file-size limit, set once the listing is complete) leaves OUTPUT cut at what was written, as ">" would
// leave it, never the new head followed by the old tail; the limit's signal (SIGXFSZ) ends nothing, and the
// run fails saying that OUTPUT is incomplete and where the complete listing was kept.
#include "tests/app/traced_program_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a second user who needs no account
constexpr gid_t kShared = 4242;    // a group of both
constexpr qint64 kOldSize = 300000;
constexpr qint64 kLimit = 200000;

bool Own(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray bytes = QFile::encodeName(path);
    return chown(bytes.constData(), uid, gid) == 0 && chmod(bytes.constData(), mode) == 0;
}

} // namespace

TEST(CommandLineFailedCopy, OutputIsCutShortAndTheListingKept) {
    if (const QString why = WhyNoOtherUsers(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    const CTempFolder base;
    ASSERT_TRUE(Own(base.path(), 0, 0, 0755));
    // A listing longer than the limit: 2,500 files with long names.
    const QString tree = base.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree));
    for (int i = 0; i < 2500; ++i) {
        const int fd = open(
            QFile::encodeName(
                tree + QStringLiteral("/%1-%2.txt").arg(i, 5, 10, QLatin1Char('0')).arg(QString(80, u'n')))
                .constData(),
            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const QString reference = base.filePath(QStringLiteral("reference.txt"));
    ASSERT_EQ(ProgramRunner().Run(SteadyTextListing(tree, reference)).exitCode, 0);
    const QByteArray listing = ReadFile(reference);
    ASSERT_GT(listing.size(), kLimit);
    ASSERT_LT(listing.size(), kOldSize);

    const QString shared = base.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(Own(shared, 0, kShared, 02775));
    const QString out = shared + QStringLiteral("/out.txt");
    WriteFile(out, QByteArray(kOldSize, 'o'));
    ASSERT_TRUE(Own(out, kStranger, kShared, 0664));

    // Held in the first write into OUTPUT (strace -P: calls on that file only), once the listing is
    // complete; the limit is set then.
    const QString writes = QStringLiteral("write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile");
    CTracedProgram program({kNobody, kShared},
                           QStringList{QStringLiteral("-P"), out} + HoldOptions(writes, 4000, 1),
                           SteadyTextListing(tree, out), shared);
    const std::optional<CHeldCall> held = program.WaitForHeld(
        {SYS_write, SYS_pwrite64, SYS_writev, SYS_pwritev, SYS_pwritev2, SYS_copy_file_range, SYS_sendfile});
    ASSERT_TRUE(held) << "the program never wrote into OUTPUT";
    // Set by the runner: lowering a limit of one's own process needs no privilege.
    QByteArray err;
    EXPECT_EQ(RunShellAs({kNobody, kShared}, shared,
                         QStringLiteral("%1 --pid %2 --fsize=%3").arg(prlimit).arg(held->thread).arg(kLimit),
                         &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(StillHeld(*held)) << "the limit was set after the write had been let go";
    const ProgramResult r = program.Finish();
    EXPECT_FALSE(r.crashed) << "ended by a signal (SIGXFSZ)";
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();

    // OUTPUT holds what was written up to the limit, and nothing of the old file.
    const QByteArray now = ReadFile(out);
    EXPECT_EQ(now.size(), kLimit);
    EXPECT_TRUE(now == listing.left(now.size())) << "OUTPUT is not the listing's head";
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kStranger);

    // The message says so, and where the complete listing is.
    const QStringList kept = QDir(shared).entryList({QStringLiteral("out-kept-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << r.err.toStdString();
    EXPECT_EQ(ReadFile(shared + u'/' + kept[0]), listing);
    EXPECT_TRUE(r.err.contains(kept[0].toUtf8())) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("out.txt")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(strerror(EFBIG))) << r.err.toStdString();
}
