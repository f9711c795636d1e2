#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/StagedFile.h"
#include "platform/TempFiles.h"
#include "tests/support/named_staging.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// TMPDIR pointed at a folder of the test while it lives.
class TempBaseOverride {
public:
    explicit TempBaseOverride(const std::string& folder) {
        if (const char* old = getenv("TMPDIR"))
            m_old = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempBaseOverride() {
        if (m_old.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_old.c_str(), 1);
    }

private:
    std::string m_old;
};

// NFS emulates flock with a byte-range write lock, so that an exclusive lock fails with EBADF on a
// descriptor not open for writing (flock(2)). While it lives, this process's flock does the same.
std::atomic<bool> g_nfsLocks{false};
class CNfsLocks {
public:
    CNfsLocks() { g_nfsLocks = true; }
    ~CNfsLocks() { g_nfsLocks = false; }
    CNfsLocks(const CNfsLocks&) = delete;
    CNfsLocks& operator=(const CNfsLocks&) = delete;
};

} // namespace

extern "C" int flock(int fd, int operation) noexcept {
    if (g_nfsLocks && (operation & LOCK_EX) != 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return static_cast<int>(syscall(SYS_flock, fd, operation));
}

// A file or folder whose owner lock is held is never removed; once the lock is let go it is a leftover.
TEST(OwnerLock, WhatIsLockedStaysWhatIsNotGoes) {
    QTemporaryDir base;
    const std::string folder = base.path().toStdString() + "/folder";
    const std::string file = base.path().toStdString() + "/file";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/inside") << "x";
    std::ofstream(file) << "x";
    for (const std::string& path : {folder, file}) {
        SCOPED_TRACE(path);
        const int fd = TakeOwnerLock(path);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(RemoveUnowned(path));
        EXPECT_TRUE(Exists(path));
        EXPECT_EQ(TakeOwnerLock(path), -1) << "a second owner";
        close(fd);
        EXPECT_TRUE(RemoveUnowned(path));
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(TakeOwnerLock(path), -1) << "nothing left to own";
    }
}

// Where locks need a descriptor open for writing (NFS), a file that a running owner holds stays and a
// killed run's leftover goes, also the hidden file of a staged listing when the next run stages under a
// name; and a local file system locks the same way.
TEST(OwnerLock, LeftoversGoWhereLocksNeedAWriter) {
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "locks as NFS takes them" : "local locks");
        std::optional<CNfsLocks> locks;
        if (nfs)
            locks.emplace();
        QTemporaryDir base;
        const std::string file = base.path().toStdString() + "/file";
        std::ofstream(file) << "x";
        const int owner = TakeOwnerLock(file);
        ASSERT_GE(owner, 0);
        EXPECT_EQ(TakeOwnerLock(file), -1) << "a second owner";
        EXPECT_FALSE(RemoveUnowned(file));
        close(owner);
        EXPECT_TRUE(RemoveUnowned(file));
        EXPECT_FALSE(Exists(file));

        const std::string leftover = base.path().toStdString() + "/" + CAmStagingName("out.txt").Make();
        std::ofstream(leftover) << "a killed run's listing";
        ASSERT_EQ(chmod(leftover.c_str(), 0600), 0);
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(base.filePath(QStringLiteral("out.txt")), CAmStagedFile::Mode::FollowLinks,
                                 NamedStaging()));
        EXPECT_FALSE(Exists(leftover));
    }
}

// The private temporary folders that a killed program left are removed by the next start at once, however
// recent, without following a link inside them; one that a running program holds locked stays, as does
// every folder the program did not make: a user's folders of the same shape, another user's, a link.
TEST(TempFiles, OnlyAbandonedFoldersOfTheProgramAreRemoved) {
    QTemporaryDir base;
    const std::string root = base.path().toStdString();
    const std::string outside = root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    std::ofstream(outside + "/precious.txt") << "PRECIOUS";
    const std::string tmp = root + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    enum Shape { Empty, Full, Held, Open, OtherUser, Link, UserSource };
    struct Case {
        std::string name;
        Shape shape;
        bool removed;
    };
    std::vector<Case> cases = {
        {MakeTempFolderName(), Empty, true},    // left empty by a killed run
        {MakeTempFolderName(), Full, true},     // with files, a folder and links to the outside in it
        {MakeTempFolderName(), Held, false},    // a running program's
        {MakeTempFolderName(), Open, false},    // not private
        {MakeTempFolderName(), Link, false},    // a link to a folder
        {"ambrelon-master", UserSource, false}, // a user's folders of the same shape
        {"ambrelon-backup", Empty, false},
        {"ambrelon-Ab12Cd", Empty, false},
        {"other-" + MakeTempFolderName().substr(9), Empty, false},
    };
    if (geteuid() == 0)
        cases.push_back({MakeTempFolderName(), OtherUser, false}); // another user's
    std::vector<int> locks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp + "/" + c.name;
        if (c.shape == Link) {
            ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
            continue;
        }
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        switch (c.shape) {
        case Full:
            std::ofstream(path + "/AMQ1234.csv") << "old";
            ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
            std::ofstream(path + "/sub/part.bin") << "part";
            ASSERT_EQ(symlink((outside + "/precious.txt").c_str(), (path + "/file-link").c_str()), 0);
            ASSERT_EQ(symlink(outside.c_str(), (path + "/sub/folder-link").c_str()), 0);
            break;
        case Held: {
            const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
            break;
        }
        case Open:
            ASSERT_EQ(chmod(path.c_str(), 0755), 0);
            break;
        case OtherUser:
            ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
            break;
        case UserSource:
            ASSERT_EQ(mkdir((path + "/src").c_str(), 0700), 0);
            std::ofstream(path + "/src/main.c") << "int main() { return 0; }\n";
            break;
        default:
            break;
        }
    }
    {
        TempBaseOverride tmpdir(tmp);
        EXPECT_EQ(RemoveAbandonedTempFolders(), 2);
    }
    for (const auto& c : cases)
        EXPECT_EQ(Exists(tmp + "/" + c.name), !c.removed) << c.name;
    std::ifstream source(tmp + "/ambrelon-master/src/main.c");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(source), {}), "int main() { return 0; }\n");
    std::ifstream precious(outside + "/precious.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "PRECIOUS");
    for (const int fd : locks)
        close(fd);
}

// The process's own folder carries a name and a mode that its cleanup takes for one of the program's.
TEST(TempFiles, ThePrivateFolderIsOneTheCleanupRecognises) {
    const std::string folder = PrivateTempFolder().toStdString();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(IsTempFolderName(folder.substr(folder.rfind('/') + 1))) << folder;
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
