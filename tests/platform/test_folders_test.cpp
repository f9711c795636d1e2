// The tests' own temporary folders go whatever they hold (tests/support/removed_tree.h).
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void MakeFile(int folder, const char* name) {
    const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    close(fd);
}

// 40 folders of 128-byte names below root (a path of over 5000 bytes), with a file at the bottom.
void MakeDeepChain(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 40; ++level) {
        const std::string name = "level" + std::to_string(level) + '_' + std::string(120, 'x');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
        const int below = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(below, 0);
        fd = below;
    }
    MakeFile(fd, "bottom.txt");
    close(fd);
}

// Folders below root that their owner may not read, write or search, and root itself read-only.
bool LockFolders(const std::string& root) {
    for (const char* name : {"/none", "/read-only", "/none/deeper"})
        if (mkdir((root + name).c_str(), 0700) != 0)
            return false;
    for (const char* name : {"/none/deeper/f", "/read-only/f"}) {
        const int fd = open((root + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        close(fd);
    }
    return chmod((root + "/none/deeper").c_str(), 0) == 0 && chmod((root + "/none").c_str(), 0) == 0 &&
           chmod((root + "/read-only").c_str(), 0500) == 0 && chmod(root.c_str(), 0500) == 0;
}

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// What QTemporaryDir leaves: names that are not UTF-8, folders their owner may not read, write or search,
// paths beyond PATH_MAX; and a link out of the folder, whose target stays.
TEST(TestFolders, EverythingInATemporaryFolderGoesWithIt) {
    CTempFolder outside;
    ASSERT_TRUE(outside.isValid());
    const std::string kept = Bytes(outside.filePath(QStringLiteral("kept.txt")));
    ASSERT_TRUE(QFile(outside.filePath(QStringLiteral("kept.txt"))).open(QIODevice::WriteOnly));
    const struct {
        const char* what;
        std::function<void(const std::string&)> fill;
    } cases[] = {
        {"names that are not UTF-8",
         [](const std::string& root) {
             ASSERT_EQ(mkdir((root + "/bad\xff\xfe").c_str(), 0700), 0);
             ASSERT_EQ(mkdir((root + "/bad\xff\xfe/inner").c_str(), 0700), 0);
             const int fd = open((root + "/bad\xff\xfe/inner").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             MakeFile(fd, "f\xe9.txt");
             close(fd);
         }},
        {"folders without permissions", [](const std::string& root) { ASSERT_TRUE(LockFolders(root)); }},
        {"a path beyond PATH_MAX", [](const std::string& root) { MakeDeepChain(root); }},
        {"a link to a folder outside",
         [&outside](const std::string& root) {
             ASSERT_EQ(symlink(Bytes(outside.path()).c_str(), (root + "/out").c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string root;
        {
            CTempFolder folder;
            ASSERT_TRUE(folder.isValid());
            root = Bytes(folder.path());
            c.fill(root);
        }
        EXPECT_FALSE(Exists(root));
        EXPECT_TRUE(Exists(kept));
    }
}

// Root may remove what it may not read; another user may not, so the permissions are given back first.
TEST(TestFolders, FoldersWithoutPermissionsGoForAUserOtherThanRoot) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534;
    struct stat tmp {};
    const QString tempPath = QDir::tempPath();
    if (stat(Bytes(tempPath).c_str(), &tmp) != 0 || (tmp.st_mode & 01777) != 01777)
        GTEST_SKIP() << "the temporary folder is not one where every user may make folders";
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        std::string root;
        {
            CTempFolder folder;
            if (!folder.isValid())
                _exit(3);
            root = Bytes(folder.path());
            if (!LockFolders(root))
                _exit(4);
        }
        _exit(Exists(root) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the folder was left; 2-4: it could not be made as nobody";
}

} // namespace
