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
    if (fstat(to, &target) != 0)
        return CopyFailure::Write;
    if (fstat(from, &source) != 0)
        return CopyFailure::Read;
    if (!S_ISREG(target.st_mode))
        return CopyFileData(from, to);
    // Emptied first, as ">" does: a kill from here on leaves only what was written, never old bytes.
    if (ftruncate(to, 0) != 0)
        return CopyFailure::Unchanged;
    if (lseek(to, 0, SEEK_SET) != 0)
        return CopyFailure::Write;
    // A full disk fails here, before any byte is written; a file system or file that reserves no room is
    // written without.
    if (fallocate(to, FALLOC_FL_KEEP_SIZE, 0, source.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        return CopyFailure::Room;
    const CopyFailure copied = CopyFileData(from, to);
    if (copied == CopyFailure::None)
        return copied;
    // Cut at what was written, which frees the room reserved past it.
    const int error = errno;
    const off_t end = lseek(to, 0, SEEK_CUR);
    if (end >= 0)
        (void)ftruncate(to, end);
    errno = error;
    return copied;
}
