// The tests' holder of fs.protected_symlinks, protected_regular and protected_fifos: on while held, the
// machine's value back afterwards, also when holders in two processes overlap
// (tests/support/protected_symlinks.h).
#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The setting's value as a character, 0 where it cannot be read.
char ReadSetting(const std::string& path) {
    char value = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// While one holder lives, the protection is on and a holder in another process (another test of a parallel
// run) cannot take the setting: it waits, then finds the protection on too. A holder nested in the same
// process shares the first one's lock and leaves the setting on when it goes. Once the last holder is gone
// the setting has the machine's own value again.
TEST(ProtectedSymlinks, IsHeldOnAndPutBack) {
    for (const char* name : {"protected_symlinks", "protected_regular", "protected_fifos"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("/proc/sys/fs/") + name;
        const char machine = ReadSetting(path);
        ASSERT_NE(machine, 0) << "cannot read the setting";
        const auto tryLock = [&path] {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            return locked ? 0 : errno == EWOULDBLOCK ? 1 : 2;
        };
        pid_t second = -1;
        {
            CProtectedSetting first(name);
            if (const std::string reason = first.TurnOn(); !reason.empty())
                GTEST_SKIP() << reason;
            EXPECT_NE(ReadSetting(path), '0');
            EXPECT_EQ(InChild(tryLock), 1) << "another process took the setting while it was held";
            {
                CProtectedSetting nested(name);
                EXPECT_EQ(nested.TurnOn(), "");
            }
            EXPECT_NE(ReadSetting(path), '0') << "a nested holder put the setting back under the outer one";
            second = fork();
            if (second == 0) {
                bool on = false;
                {
                    CProtectedSetting setting(name);
                    on = setting.TurnOn().empty() && ReadSetting(path) != '0';
                }
                _exit(on ? 0 : 1);
            }
            ASSERT_GT(second, 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(second, &status, 0), second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadSetting(path), machine);
        EXPECT_EQ(InChild(tryLock), 0) << "the setting is still held";
    }
}

} // namespace
