// The staging as another user sees it: run in a child process with that user's ids.
#include "platform/StagedFile.h"

#include "tests/support/named_staging.h"
#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
// The owner of planted links: a user id that needs no account.
constexpr uid_t kSecondUser = 12345;

std::string ReadText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[256];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    if (fd >= 0)
        close(fd);
    return text;
}

void WriteText(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Runs body in a child process as uid (0: as this process); body's result is the child's status.
int RunAs(uid_t uid, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

enum Outcome : int { kWritten = 0, kInPlace = 1, kLinkRefused = 2, kOtherFailure = 3 };

// Stages "new" for target and commits it; the outcome as a status.
int StageNew(const std::string& target) {
    CAmStagedFile staged;
    if (!staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks))
        return staged.LastFailure() == CAmStagedFile::Failure::LinkRefused ? kLinkRefused : kOtherFailure;
    const bool inPlace = staged.InPlace();
    // Written in place, the file comes as it was: the writer empties it.
    if ((inPlace && ftruncate(staged.Descriptor(), 0) != 0) || write(staged.Descriptor(), "new", 3) != 3 ||
        !staged.Commit())
        return kOtherFailure;
    return inPlace ? kInPlace : kWritten;
}

} // namespace

// A regular file that this user may write, in a folder where nothing can be made, is written in place (as
// a shell's ">" would write it); one that this user may not write is refused with the reason.
TEST(StagedFileUsers, AWritableFileInAFolderOfAnotherUserIsWrittenInPlace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    QTemporaryDir dir;
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const std::string folder = dir.path().toStdString() + "/";
    const struct {
        const char* name;
        mode_t mode;
        int outcome;
    } cases[] = {{"open.txt", 0666, kInPlace}, {"closed.txt", 0644, kOtherFailure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder + c.name;
        WriteText(target, "an older and longer listing", c.mode);
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        EXPECT_EQ(RunAs(kNobody, [&] { return StageNew(target); }), c.outcome);
        EXPECT_EQ(ReadText(target), c.outcome == kInPlace ? "new" : "an older and longer listing");
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// A link planted in a sticky, world-writable folder is followed only where the kernel follows it with
// protected_symlinks on: not another user's link, for a third user or for root; a link of the follower or
// of the folder's owner, or any link in a folder that is not sticky, it is. The kernel's own open of the
// link, as the same user, must agree.
TEST(StagedFileUsers, LinksAreFollowedOnlyWhereTheKernelWould) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    CProtectedSymlinks setting;
    if (const std::string reason = setting.TurnOn(); !reason.empty())
        GTEST_SKIP() << reason;
    const struct {
        const char* what;
        uid_t runner;
        mode_t folderMode;
        uid_t linkOwner;
        int outcome;
    } cases[] = {
        {"a third user", kNobody, 01777, kSecondUser, kLinkRefused},
        {"root", 0, 01777, kSecondUser, kLinkRefused},
        {"folder not sticky", 0, 0777, kSecondUser, kWritten},
        {"link of the folder's owner", 0, 01777, 0, kWritten},
        // Nothing can be made beside the file it leads to: written in place.
        {"link of the folder's owner, for a third user", kNobody, 01777, 0, kInPlace},
        {"the follower's own link", kNobody, 01777, kNobody, kInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool followed = c.outcome != kLinkRefused;
        QTemporaryDir dir;
        ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
        const std::string root = dir.path().toStdString();
        const std::string sticky = root + "/sticky";
        ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
        ASSERT_EQ(chmod(sticky.c_str(), c.folderMode), 0);
        WriteText(root + "/precious.txt", "PRECIOUS", 0666);
        const std::string link = sticky + "/listing.txt";
        ASSERT_EQ(symlink("../precious.txt", link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        const int kernel = RunAs(c.runner, [&] {
            const int fd = open(link.c_str(), O_WRONLY | O_CLOEXEC);
            return fd >= 0 ? 0 : errno == EACCES ? 1 : 2;
        });
        EXPECT_EQ(kernel, followed ? 0 : 1) << "the kernel's verdict";
        EXPECT_EQ(RunAs(c.runner, [&] { return StageNew(link); }), c.outcome);
        EXPECT_EQ(ReadText(root + "/precious.txt"), followed ? "new" : "PRECIOUS");
        EXPECT_EQ(QDir(QString::fromStdString(sticky))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("listing.txt")});
        if (!followed) {
            struct stat st {};
            ASSERT_EQ(stat((root + "/precious.txt").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
        }
    }
}

// Another user's file that this user may write, in a folder where files can be made: the new file cannot
// take its owner, so the complete listing is copied into it. A write that fails on the way (here the
// file size limit, as a full disk or a quota would) leaves the file cut short, as ">" would, and keeps the
// complete listing under a name that the message gives and that no later run takes for a leftover.
TEST(StagedFileUsers, AFailedCopyIntoAnotherUsersFileKeepsTheListing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    const std::string listing(300 * 1024, 'L');
    for (const bool named : {false, true}) {
        const StagingAbilities can = NamedStaging(named);
        SCOPED_TRACE(StagingWhat(named));
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(limited ? "the copy fails" : "the copy succeeds");
            QTemporaryDir dir;
            ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
            const std::string target = dir.path().toStdString() + "/out.txt";
            // Longer than what the limit lets through: a copy that fails leaves no old tail behind.
            WriteText(target, std::string(280 * 1024, 'o'), 0666);
            ASSERT_EQ(chown(target.c_str(), kSecondUser, kSecondUser), 0);
            struct stat before {};
            ASSERT_EQ(stat(target.c_str(), &before), 0);
            const int status = RunAs(kNobody, [&] {
                CAmStagedFile staged;
                if (!staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks, can) ||
                    staged.GetWay() != CAmStagedFile::Way::CopyIn ||
                    write(staged.Descriptor(), listing.data(), listing.size()) !=
                        static_cast<ssize_t>(listing.size()))
                    return 10;
                if (limited) {
                    const rlimit limit{200 * 1024, 200 * 1024};
                    signal(SIGXFSZ, SIG_IGN);
                    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                        return 11;
                }
                const bool committed = staged.Commit();
                if (committed)
                    return staged.KeptPath().isEmpty() ? 0 : 12;
                if (staged.LastFailure() != CAmStagedFile::Failure::CutShort || staged.LastError() != EFBIG)
                    return 13;
                // The kept listing is where it is said to be.
                return ReadText(staged.KeptPath().toStdString()) == listing ? 1 : 14;
            });
            EXPECT_EQ(status, limited ? 1 : 0);
            struct stat after {};
            ASSERT_EQ(stat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, kSecondUser);
            EXPECT_EQ(after.st_mode, before.st_mode);
            const QStringList names =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (!limited) {
                EXPECT_EQ(ReadText(target), listing);
                EXPECT_EQ(names, QStringList{QStringLiteral("out.txt")});
                continue;
            }
            EXPECT_EQ(after.st_size, 200 * 1024);
            ASSERT_EQ(names.size(), 2) << names.join(u' ').toStdString();
            const QString kept = names[0] == QStringLiteral("out.txt") ? names[1] : names[0];
            EXPECT_FALSE(kept.startsWith(u'.')) << kept.toStdString();
            // The next run to the same file leaves the kept listing alone.
            {
                EXPECT_EQ(RunAs(kNobody,
                                [&] {
                                    CAmStagedFile again;
                                    return again.Begin(QString::fromStdString(target),
                                                       CAmStagedFile::Mode::FollowLinks, NamedStaging())
                                               ? 0
                                               : 1;
                                }),
                          0);
            }
            EXPECT_EQ(ReadText(dir.filePath(kept).toStdString()), listing);
            // The kept listing is a new file of the user's, with the mode ">" gives one, not the mode of the
            // file it was to go into.
            struct stat keptStat {};
            ASSERT_EQ(stat(dir.filePath(kept).toLocal8Bit().constData(), &keptStat), 0);
            EXPECT_EQ(keptStat.st_uid, kNobody);
            EXPECT_EQ(keptStat.st_mode & 07777, 0666 & ~CurrentUmask());
        }
    }
}

// A writer that reads back its file, into a file with a second name (written in place): the listing is
// built beside it and copied in at the end. Where the copy fails for room (the file size limit, as a full
// disk or a quota would), keeping the listing needs no more room: it is given a name, not copied again.
TEST(StagedFileUsers, AWorkbookWhoseCopyFailsIsKeptWithoutRoom) {
    const std::string listing(300 * 1024, 'L');
    for (const bool named : {false, true}) {
        SCOPED_TRACE(StagingWhat(named));
        QTemporaryDir dir;
        const std::string target = dir.path().toStdString() + "/out.xlsx";
        WriteText(target, std::string(280 * 1024, 'o'), 0644);
        ASSERT_EQ(link(target.c_str(), (dir.path().toStdString() + "/second.xlsx").c_str()), 0);
        const int status = RunAs(0, [&] {
            CAmStagedFile staged;
            if (!staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                              NamedStaging(named), true) ||
                staged.GetWay() != CAmStagedFile::Way::CopyIn ||
                write(staged.Descriptor(), listing.data(), listing.size()) !=
                    static_cast<ssize_t>(listing.size()))
                return 10;
            const rlimit limit{200 * 1024, 200 * 1024};
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 11;
            if (staged.Commit())
                return 12;
            if (staged.LastFailure() != CAmStagedFile::Failure::CutShort || staged.LastError() != EFBIG)
                return 13;
            if (staged.KeptPath().isEmpty())
                return 14;
            return ReadText(staged.KeptPath().toStdString()) == listing ? 0 : 15;
        });
        EXPECT_EQ(status, 0);
        const QStringList names =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(names.size(), 3) << names.join(u' ').toStdString();
        // Emptied, then cut where the limit stopped the copy: no old byte is left.
        EXPECT_EQ(ReadText(target), listing.substr(0, 200 * 1024));
    }
}

// A file with set-id bits or a file capability replaced by the listing: the listing keeps what a write by
// the same user into that file keeps, as the kernel decides it (a writer without CAP_FSETID loses the set-id
// bits, a set-group-id bit without the group's execute bit stays; any writer removes a file capability).
// The same user's ">" into a twin of OUTPUT is the measure.
TEST(StagedFileUsers, TheListingKeepsWhatAWriteByItsUserKeeps) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user and to give files a capability";
    // A file capability of the kernel's form (revision 2): cap_net_raw, permitted and effective.
    const unsigned char capability[20] = {0x01, 0, 0, 0x02, 0, 0x20, 0, 0};
    const char* const capabilityName = "security.capability";
    const struct {
        const char* what;
        uid_t runner;
        uid_t owner;
        mode_t mode;
        bool capability;
    } cases[] = {
        {"the user's own 6775 file", kNobody, kNobody, 06775, false},
        {"the user's own 2745 file", kNobody, kNobody, 02745, false},
        {"root into another user's 6775 file with a capability", 0, kSecondUser, 06775, true},
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(StagingWhat(named));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            ASSERT_EQ(chown(folder.c_str(), c.runner, c.runner), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            const std::string target = folder + "/out.txt";
            const std::string twin = folder + "/twin.txt";
            for (const std::string& path : {target, twin}) {
                WriteText(path, "old", 0600);
                ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
                ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
                if (c.capability &&
                    setxattr(path.c_str(), capabilityName, capability, sizeof capability, 0) != 0)
                    GTEST_SKIP() << "the test folder keeps no file capabilities: " << strerror(errno);
            }
            struct stat before {};
            ASSERT_EQ(stat(target.c_str(), &before), 0);
            const int status = RunAs(c.runner, [&] {
                CAmStagedFile staged;
                if (!staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                                  NamedStaging(named)) ||
                    staged.GetWay() != CAmStagedFile::Way::Rename ||
                    write(staged.Descriptor(), "new", 3) != 3 || !staged.Commit())
                    return 10;
                const int fd = open(twin.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                const bool written = fd >= 0 && write(fd, "new", 3) == 3;
                if (fd >= 0)
                    close(fd);
                return written ? 0 : 11;
            });
            ASSERT_EQ(status, 0);
            struct stat listing {};
            struct stat written {};
            ASSERT_EQ(stat(target.c_str(), &listing), 0);
            ASSERT_EQ(stat(twin.c_str(), &written), 0);
            EXPECT_NE(listing.st_ino, before.st_ino) << "written into, not replaced";
            EXPECT_EQ(ReadText(target), "new");
            EXPECT_EQ(listing.st_mode & 07777, written.st_mode & 07777)
                << std::oct << "listing " << (listing.st_mode & 07777) << ", \">\" "
                << (written.st_mode & 07777);
            EXPECT_EQ(listing.st_uid, written.st_uid);
            char value[64];
            EXPECT_EQ(getxattr(target.c_str(), capabilityName, value, sizeof value) >= 0,
                      getxattr(twin.c_str(), capabilityName, value, sizeof value) >= 0);
        }
    }
}
