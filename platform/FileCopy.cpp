#include "platform/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

CopyFailure CopyFileData(int from, int to) {
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return CopyFailure::Read;
        if (n == 0)
            return CopyFailure::None;
        offset += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                if (w == 0)
                    errno = ENOSPC;
                return CopyFailure::Write;
            }
            done += w;
        }
    }
}

CopyFailure WriteOver(int from, int to) {
    struct stat target {};
    struct stat source {};
    const int flags = fcntl(to, F_GETFL);
    if (fstat(to, &target) != 0 || flags < 0)
        return CopyFailure::Write;
    if (fstat(from, &source) != 0)
        return CopyFailure::Read;
    if (!S_ISREG(target.st_mode))
        return CopyFileData(from, to);
    // A file system or file that reserves no room is written without.
    if (fallocate(to, FALLOC_FL_KEEP_SIZE, 0, source.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        return CopyFailure::Room;
    if ((flags & O_APPEND) != 0 ? ftruncate(to, 0) != 0 : lseek(to, 0, SEEK_SET) != 0)
        return CopyFailure::Write;
    const CopyFailure copied = CopyFileData(from, to);
    const int error = errno;
    // Cut at the new length, or after a failure at what was written.
    const off_t end = copied == CopyFailure::None ? source.st_size : lseek(to, 0, SEEK_CUR);
    if ((end < 0 || ftruncate(to, end) != 0) && copied == CopyFailure::None)
        return CopyFailure::Write;
    errno = error;
    return copied;
}
