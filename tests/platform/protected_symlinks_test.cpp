// The tests' setter of fs.protected_symlinks puts the machine's value back, also when holders in two
// processes overlap (tests/support/protected_symlinks.h).
#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
// setting: it waits, then finds and puts back the machine's own value, not the first holder's. A holder
// nested in the same process shares the first one's lock and puts back its value.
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
        {
            CProtectedSymlinks nested;
            ASSERT_TRUE(nested.Set('0'));
        }
        EXPECT_EQ(ReadSetting(), other) << "a nested holder put back another value than the outer one's";
        second = fork();
        if (second == 0) {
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
