#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kPath[] = "/proc/sys/fs/protected_symlinks";

// The lock is the process's: holders in one process share it (a nested holder would otherwise wait for
// the outer one forever). A child made by fork has its own holders and takes the lock anew.
struct Lock {
    int fd = -1;
    int holders = 0;
    pid_t process = 0;
} g_lock;

bool Take() {
    if (g_lock.process != getpid()) {
        // The copy a forked child got refers to the parent's lock; the child waits for it like any other.
        if (g_lock.fd >= 0)
            close(g_lock.fd);
        g_lock = Lock{-1, 0, getpid()};
    }
    if (g_lock.holders == 0) {
        const int fd = open(kPath, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            close(fd);
            return false;
        }
        g_lock.fd = fd;
    }
    ++g_lock.holders;
    return true;
}

void Release() {
    if (--g_lock.holders == 0) {
        close(g_lock.fd);
        g_lock.fd = -1;
    }
}

} // namespace

bool CProtectedSymlinks::Set(char value) {
    if (!m_holding) {
        if (!Take())
            return false;
        // The value is read only once the lock is held: another holder may have changed it meanwhile.
        if (pread(g_lock.fd, &m_old, 1, 0) != 1) {
            Release();
            return false;
        }
        m_holding = true;
    }
    return pwrite(g_lock.fd, &value, 1, 0) == 1;
}

CProtectedSymlinks::~CProtectedSymlinks() {
    if (!m_holding || g_lock.process != getpid())
        return;
    if (pwrite(g_lock.fd, &m_old, 1, 0) != 1)
        ADD_FAILURE() << "cannot put " << kPath << " back to " << m_old << ": " << std::strerror(errno);
    Release();
}
