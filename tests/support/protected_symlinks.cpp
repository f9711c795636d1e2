#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The lock of one setting is the process's: holders in one process share it (a nested holder would
// otherwise wait for the outer one forever), and the value found is put back when the last of them goes.
// A child made by fork has its own holders and takes the lock anew.
struct Lock {
    int fd = -1;
    int holders = 0;
    pid_t process = 0;
    // Whether this process raised the setting from 0, to be put back.
    bool raised = false;
};

// By the setting's path.
std::map<std::string, Lock>& Locks() {
    static std::map<std::string, Lock> locks;
    return locks;
}

std::string Failure(const char* step, const std::string& path) {
    return std::string(step) + ' ' + path + ": " + std::strerror(errno);
}

// Takes the lock; empty on success, else why not.
std::string Take(const std::string& path) {
    Lock& lock = Locks()[path];
    if (lock.process != getpid()) {
        // The copy a forked child got refers to the parent's lock; the child waits for it like any other.
        if (lock.fd >= 0)
            close(lock.fd);
        lock = Lock{-1, 0, getpid(), false};
    }
    if (lock.holders == 0) {
        // Read-only: the lock is taken where the setting cannot be written too.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Failure("cannot open", path);
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            std::string reason = Failure("cannot lock", path);
            close(fd);
            return reason;
        }
        lock.fd = fd;
    }
    ++lock.holders;
    return {};
}

bool Write(const std::string& path, char value) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, &value, 1) == 1;
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

void Release(const std::string& path) {
    Lock& lock = Locks()[path];
    if (--lock.holders > 0)
        return;
    if (lock.raised && !Write(path, '0'))
        ADD_FAILURE() << "cannot put " << path << " back to 0: " << std::strerror(errno);
    lock.raised = false;
    close(lock.fd);
    lock.fd = -1;
}

} // namespace

CProtectedSetting::CProtectedSetting(const char* name) : m_path(std::string("/proc/sys/fs/") + name) {}

std::string CProtectedSetting::TurnOn() {
    if (m_holding)
        return {};
    if (std::string reason = Take(m_path); !reason.empty())
        return reason;
    // The value is read only once the lock is held: another holder may have put it back meanwhile.
    Lock& lock = Locks()[m_path];
    char value = 0;
    if (pread(lock.fd, &value, 1, 0) != 1) {
        std::string reason = Failure("cannot read", m_path);
        Release(m_path);
        return reason;
    }
    if (value == '0') {
        if (!Write(m_path, '1')) {
            std::string reason = m_path + " is 0 and cannot be raised to 1: " + std::strerror(errno);
            Release(m_path);
            return reason;
        }
        lock.raised = true;
    }
    m_holding = true;
    return {};
}

CProtectedSetting::~CProtectedSetting() {
    if (m_holding && Locks()[m_path].process == getpid())
        Release(m_path);
}
