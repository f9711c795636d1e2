#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kPath[] = "/proc/sys/fs/protected_symlinks";

} // namespace

bool CProtectedSymlinks::Set(char value) {
    if (m_fd < 0) {
        const int fd = open(kPath, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // The value is read only once the lock is held: another holder may have changed it meanwhile.
        if (locked != 0 || pread(fd, &m_old, 1, 0) != 1) {
            close(fd);
            m_old = 0;
            return false;
        }
        m_fd = fd;
    }
    return pwrite(m_fd, &value, 1, 0) == 1;
}

CProtectedSymlinks::~CProtectedSymlinks() {
    if (m_fd < 0)
        return;
    if (pwrite(m_fd, &m_old, 1, 0) != 1)
        ADD_FAILURE() << "cannot put " << kPath << " back to " << m_old << ": " << std::strerror(errno);
    close(m_fd);
}
