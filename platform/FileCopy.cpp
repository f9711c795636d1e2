#include "platform/FileCopy.h"

#include <cerrno>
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
