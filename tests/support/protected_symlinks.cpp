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
// the outer one forever), and the value found is put back when the last of them goes. A child made by
// fork has its own holders and takes the lock anew.
struct Lock {
    int fd = -1;
    int holders = 0;
    pid_t process = 0;
    // Whether this process raised the setting from 0, to be put back.
    bool raised = false;
} g_lock;

std::string Failure(const char* step) {
    return std::string(step) + ' ' + kPath + ": " + std::strerror(errno);
}

// Takes the lock; empty on success, else why not.
std::string Take() {
    if (g_lock.process != getpid()) {
        // The copy a forked child got refers to the parent's lock; the child waits for it like any other.
        if (g_lock.fd >= 0)
            close(g_lock.fd);
        g_lock = Lock{-1, 0, getpid(), false};
    }
    if (g_lock.holders == 0) {
        // Read-only: the lock is taken where the setting cannot be written too.
        const int fd = open(kPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Failure("cannot open");
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            std::string reason = Failure("cannot lock");
            close(fd);
            return reason;
        }
        g_lock.fd = fd;
    }
    ++g_lock.holders;
    return {};
}

bool Write(char value) {
    const int fd = open(kPath, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, &value, 1) == 1;
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

void Release() {
    if (--g_lock.holders > 0)
        return;
    if (g_lock.raised && !Write('0'))
        ADD_FAILURE() << "cannot put " << kPath << " back to 0: " << std::strerror(errno);
    g_lock.raised = false;
    close(g_lock.fd);
    g_lock.fd = -1;
}

} // namespace

std::string CProtectedSymlinks::TurnOn() {
    if (m_holding)
        return {};
    if (std::string reason = Take(); !reason.empty())
        return reason;
    // The value is read only once the lock is held: another holder may have put it back meanwhile.
    char value = 0;
    if (pread(g_lock.fd, &value, 1, 0) != 1) {
        std::string reason = Failure("cannot read");
        Release();
        return reason;
    }
    if (value == '0') {
        if (!Write('1')) {
            std::string reason =
                std::string(kPath) + " is 0 and cannot be raised to 1: " + std::strerror(errno);
            Release();
            return reason;
        }
        g_lock.raised = true;
    }
    m_holding = true;
    return {};
}

CProtectedSymlinks::~CProtectedSymlinks() {
    if (m_holding && g_lock.process == getpid())
        Release();
}
