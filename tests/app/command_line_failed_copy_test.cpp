// OUTPUT another user's file that the runner may write, in a folder where the runner may make files: a new
// file cannot take its owner, so the complete listing is copied into it, after the file is emptied as ">"
// empties it. A copy that fails part way (the file-size limit, set once the listing is complete) leaves
// OUTPUT cut at what was written, as ">" would leave it, never the new head followed by the old tail; the
// limit's signal (SIGXFSZ) ends nothing, and the run fails saying that OUTPUT is incomplete and where the
// complete listing was kept, as a new file of the runner's. A run killed during the copy leaves nothing of
// the old file; a copy that cannot reserve room, or be brought to disk, says so.
#include "tests/app/traced_program_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a second user who needs no account
constexpr gid_t kShared = 4242;    // a group of both
constexpr qint64 kOldSize = 300000;
constexpr qint64 kLimit = 200000;
constexpr char kOldByte = '\x7f'; // a byte no listing holds
const CUser kRunner = {kNobody, kShared};

// The calls that write into OUTPUT, by name for strace and by number for the wait.
const QString kWrites = QStringLiteral("write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile");
const std::set<long> kWriteNumbers = {SYS_write,    SYS_pwrite64,        SYS_writev,  SYS_pwritev,
                                      SYS_pwritev2, SYS_copy_file_range, SYS_sendfile};

bool Own(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray bytes = QFile::encodeName(path);
    return chown(bytes.constData(), uid, gid) == 0 && chmod(bytes.constData(), mode) == 0;
}

// What a new file gets: owner, group, mode and access list.
std::string NewFileAttributes(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat st {};
    if (stat(bytes.constData(), &st) != 0)
        return "missing";
    char acl[1024];
    const ssize_t n = getxattr(bytes.constData(), "system.posix_acl_access", acl, sizeof acl);
    return std::to_string(st.st_uid) + ':' + std::to_string(st.st_gid) + " mode " +
           QString::number(st.st_mode & 07777, 8).toStdString() + " access list " +
           (n > 0 ? std::string(acl, static_cast<size_t>(n)) : std::string("none"));
}

// A listing longer than the limit (2,500 files with long names), and the other user's file at OUTPUT,
// longer than the listing, in a shared setgid folder.
class CommandLineFailedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = WhyNoOtherUsers(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(Own(m_base.path(), 0, 0, 0755));
        m_tree = m_base.filePath(QStringLiteral("tree"));
        ASSERT_TRUE(QDir().mkpath(m_tree));
        for (int i = 0; i < 2500; ++i) {
            const int fd =
                open(QFile::encodeName(
                         m_tree +
                         QStringLiteral("/%1-%2.txt").arg(i, 5, 10, QLatin1Char('0')).arg(QString(80, u'n')))
                         .constData(),
                     O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        const QString reference = m_base.filePath(QStringLiteral("reference.txt"));
        ASSERT_EQ(ProgramRunner().Run(SteadyTextListing(m_tree, reference)).exitCode, 0);
        m_listing = ReadFile(reference);
        ASSERT_GT(m_listing.size(), kLimit);
        ASSERT_LT(m_listing.size(), kOldSize);
        ASSERT_FALSE(m_listing.contains(kOldByte));

        m_shared = m_base.filePath(QStringLiteral("shared"));
        ASSERT_TRUE(QDir().mkpath(m_shared));
        ASSERT_TRUE(Own(m_shared, 0, kShared, 02775));
        m_out = m_shared + QStringLiteral("/out.txt");
        ASSERT_NO_FATAL_FAILURE(PutOldFile());
    }

    void PutOldFile() {
        WriteFile(m_out, QByteArray(kOldSize, kOldByte));
        ASSERT_TRUE(Own(m_out, kStranger, kShared, 0664));
    }

    // strace's options that act on calls on OUTPUT only (-P).
    QStringList OnOutput(const QStringList& options) const {
        return QStringList{QStringLiteral("-P"), m_out} + options;
    }

    // The one listing kept beside OUTPUT, named in the message; empty where there is none.
    QString Kept(const ProgramResult& r) const {
        const QStringList kept = QDir(m_shared).entryList({QStringLiteral("out-kept-*")}, QDir::Files);
        EXPECT_EQ(kept.size(), 1) << r.err.toStdString();
        if (kept.size() != 1)
            return {};
        EXPECT_TRUE(r.err.contains(kept[0].toUtf8())) << r.err.toStdString();
        return m_shared + u'/' + kept[0];
    }

    CTempFolder m_base;
    QString m_tree;
    QString m_shared;
    QString m_out;
    QByteArray m_listing;
};

} // namespace

TEST_F(CommandLineFailedCopy, OutputIsCutShortAndTheListingKept) {
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    // Held in the first write into OUTPUT, once the listing is complete; the limit is set then.
    CTracedProgram program(kRunner, OnOutput(HoldOptions(kWrites, 4000, 1)), SteadyTextListing(m_tree, m_out),
                           m_shared);
    const std::optional<CHeldCall> held = program.WaitForHeld(kWriteNumbers);
    ASSERT_TRUE(held) << "the program never wrote into OUTPUT";
    // Set by the runner: lowering a limit of one's own process needs no privilege.
    QByteArray err;
    EXPECT_EQ(RunShellAs(kRunner, m_shared,
                         QStringLiteral("%1 --pid %2 --fsize=%3").arg(prlimit).arg(held->thread).arg(kLimit),
                         &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(StillHeld(*held)) << "the limit was set after the write had been let go";
    const ProgramResult r = program.Finish();
    EXPECT_FALSE(r.crashed) << "ended by a signal (SIGXFSZ)";
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();

    // OUTPUT holds what was written up to the limit, and nothing of the old file.
    const QByteArray now = ReadFile(m_out);
    EXPECT_EQ(now.size(), kLimit);
    EXPECT_TRUE(now == m_listing.left(now.size())) << "OUTPUT is not the listing's head";
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(m_out).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kStranger);

    // The message says so, and where the complete listing is.
    const QString kept = Kept(r);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(ReadFile(kept), m_listing);
    EXPECT_TRUE(r.err.contains("out.txt")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(strerror(EFBIG))) << r.err.toStdString();

    // The kept listing is the runner's new file: what ">" gives a new file there, not the mode of OUTPUT.
    const QString probe = m_shared + QStringLiteral("/probe");
    ASSERT_EQ(RunShellAs(kRunner, m_shared, QStringLiteral(": > probe"), &err), 0) << err.toStdString();
    EXPECT_EQ(NewFileAttributes(kept), NewFileAttributes(probe));
    QFile::remove(probe);
}

// Killed at the first and the second write of the copy: OUTPUT holds the listing's head (or nothing), never
// a byte of the old file.
TEST_F(CommandLineFailedCopy, AKillDuringTheCopyLeavesNothingOfTheOldFile) {
    for (const int k : {1, 2}) {
        SCOPED_TRACE(k);
        ASSERT_NO_FATAL_FAILURE(PutOldFile());
        CTracedProgram killed(
            kRunner,
            OnOutput({QStringLiteral("-e"),
                      QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(kWrites).arg(k)}),
            SteadyTextListing(m_tree, m_out), m_shared);
        const ProgramResult r = killed.Finish();
        EXPECT_TRUE(r.crashed) << "the kill did not land: " << r.err.toStdString();
        const QByteArray now = ReadFile(m_out);
        EXPECT_FALSE(now.contains(kOldByte))
            << now.size() << " bytes, " << now.count(kOldByte) << " of the old file";
        EXPECT_TRUE(now == m_listing.left(now.size())) << "OUTPUT is not the listing's head";
    }
}

// A copy that fails where no byte of it can be lost: OUTPUT cannot be emptied (ftruncate fails), so it is
// as it was; no room can be reserved for it (fallocate of OUTPUT fails with ENOSPC), so OUTPUT is empty; or
// the copy is complete, but its sync (fsync of OUTPUT) fails. The run fails saying what OUTPUT holds, and
// keeps the listing.
TEST_F(CommandLineFailedCopy, AFailedCopySaysWhatOutputHolds) {
    enum class Holds { OldFile, Nothing, Listing };
    const struct {
        const char* inject;
        int error;
        const char* said;
        Holds holds;
    } cases[] = {
        {"ftruncate:error=EIO:when=1", EIO, "it is unchanged: it could not be emptied for the listing",
         Holds::OldFile},
        {"fallocate:error=ENOSPC:when=1", ENOSPC, "it is empty: none of the listing could be written into it",
         Holds::Nothing},
        {"fsync:error=EIO:when=1", EIO,
         "the whole listing was copied into it, but could not be brought to disk", Holds::Listing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        // Each in a shared folder of its own making, without the listing the row before kept.
        QDir(m_shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_shared));
        ASSERT_TRUE(Own(m_shared, 0, kShared, 02775));
        ASSERT_NO_FATAL_FAILURE(PutOldFile());
        CTracedProgram program(kRunner,
                               OnOutput({QStringLiteral("-e"), QStringLiteral("inject=%1").arg(c.inject)}),
                               SteadyTextListing(m_tree, m_out), m_shared);
        const ProgramResult r = program.Finish();
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("only the first part")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(strerror(c.error))) << r.err.toStdString();
        const QByteArray expected = c.holds == Holds::OldFile   ? QByteArray(kOldSize, kOldByte)
                                    : c.holds == Holds::Listing ? m_listing
                                                                : QByteArray();
        EXPECT_TRUE(ReadFile(m_out) == expected);
        const QString kept = Kept(r);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(ReadFile(kept), m_listing);
    }
}
