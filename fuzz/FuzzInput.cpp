/*
 * Keeps one memfd for the whole process and rewrites each fuzz input into it from offset zero.
 */
#include "FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

QString FuzzInputFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return QString();
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}
