#include "engine/scan/StagingLeftover.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsAbandonedStagedFile(const QString& path) {
    const int folderFd = OpenLongPath(EncodeFileName(ParentPath(path)), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const std::string name = EncodeFileName(PathFileName(path));
    bool abandoned = false;
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid()) {
        const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // A shared lock, let go at once with the descriptor: refused while a writer holds the file.
        if (fd >= 0) {
            abandoned = flock(fd, LOCK_SH | LOCK_NB) == 0;
            close(fd);
        }
    }
    close(folderFd);
    return abandoned;
}
