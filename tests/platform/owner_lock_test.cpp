#include "platform/OwnerLock.h"
#include "platform/TempFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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

} // namespace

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

// The private temporary folders that a killed program left are removed by the next start at once, however
// recent; one that a running program holds locked stays, as do folders of another shape.
TEST(TempFiles, AbandonedPrivateFoldersAreRemovedAtOnce) {
    QTemporaryDir base;
    const std::string root = base.path().toStdString();
    const struct {
        const char* name;
        mode_t mode;
        bool held;
        bool removed;
    } cases[] = {
        {"ambrelon-Ab12Cd", 0700, false, true},   // left empty by a killed run
        {"ambrelon-Ef34Gh", 0700, false, true},   // with a file in it
        {"ambrelon-Held01", 0700, true, false},   // a running program's
        {"ambrelon-Open01", 0755, false, false},  // not a private folder
        {"ambrelon-Longer1", 0700, false, false}, // not a name the program gives
        {"other-Ab12Cd", 0700, false, false},
    };
    std::vector<int> locks;
    for (const auto& c : cases) {
        const std::string path = root + "/" + c.name;
        ASSERT_EQ(mkdir(path.c_str(), c.mode), 0) << c.name;
        chmod(path.c_str(), c.mode);
        if (std::string(c.name) == "ambrelon-Ef34Gh")
            std::ofstream(path + "/AMQ1234.csv") << "old";
        if (c.held) {
            const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
        }
    }
    {
        TempBaseOverride tmpdir(root);
        EXPECT_EQ(RemoveAbandonedTempFolders(), 2);
    }
    for (const auto& c : cases)
        EXPECT_EQ(Exists(root + "/" + c.name), !c.removed) << c.name;
    for (const int fd : locks)
        close(fd);
}
