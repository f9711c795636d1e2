#include "tests/support/protected_symlinks.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kPath[] = "/proc/sys/fs/protected_symlinks";

} // namespace

bool CProtectedSymlinks::Set(char value) {
    const int fd = open(kPath, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (m_old == 0 && read(fd, &m_old, 1) != 1)
        m_old = 0;
    const bool set = pwrite(fd, &value, 1, 0) == 1;
    close(fd);
    return set;
}

CProtectedSymlinks::~CProtectedSymlinks() {
    if (m_old != 0)
        Set(m_old);
}
