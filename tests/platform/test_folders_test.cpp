// The tests' own temporary folders go whatever they hold (tests/support/removed_tree.h), and the tests'
// setter of fs.protected_symlinks puts the machine's value back, also when two processes overlap.
#include "tests/support/protected_symlinks.h"
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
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
        {"folders without permissions",
         [](const std::string& root) {
             for (const char* name : {"/none", "/read-only", "/none/deeper"})
                 ASSERT_EQ(mkdir((root + name).c_str(), 0700), 0);
             for (const char* name : {"/none/deeper/f", "/read-only/f"}) {
                 const int fd = open((root + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                 ASSERT_GE(fd, 0);
                 close(fd);
             }
             ASSERT_EQ(chmod((root + "/none/deeper").c_str(), 0), 0);
             ASSERT_EQ(chmod((root + "/none").c_str(), 0), 0);
             ASSERT_EQ(chmod((root + "/read-only").c_str(), 0500), 0);
             ASSERT_EQ(chmod(root.c_str(), 0500), 0);
         }},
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

// The setting's value as a character, 0 where it cannot be read.
char ReadSetting() {
    char value = 0;
    const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && read(fd, &value, 1) != 1)
        value = 0;
    if (fd >= 0)
        close(fd);
    return value;
}

// Runs body in a child process; its result is the child's exit status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// While one holder lives, a holder in another process (another test of a parallel run) cannot take the
// setting: it waits, then finds and puts back the machine's own value, not the first holder's.
TEST(ProtectedSymlinks, HoldersInTwoProcessesDoNotOverlap) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set protected_symlinks";
    const char machine = ReadSetting();
    ASSERT_NE(machine, 0);
    const char other = machine == '1' ? '2' : '1';
    const auto tryLock = [] {
        const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
        const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        return locked ? 0 : errno == EWOULDBLOCK ? 1 : 2;
    };
    pid_t second = -1;
    {
        CProtectedSymlinks first;
        if (!first.Set(other))
            GTEST_SKIP() << "/proc/sys/fs/protected_symlinks cannot be set here";
        EXPECT_EQ(InChild(tryLock), 1) << "another process took the setting while it was held";
        second = fork();
        if (second == 0) {
            // Not the first holder's lock: it belongs to the open file this child shares.
            close_range(3, ~0U, 0);
            bool set = false;
            {
                CProtectedSymlinks setting;
                set = setting.Set('0');
            }
            _exit(set ? 0 : 1);
        }
        ASSERT_GT(second, 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadSetting(), machine);
    EXPECT_EQ(InChild(tryLock), 0) << "the setting is still held";
}

} // namespace
