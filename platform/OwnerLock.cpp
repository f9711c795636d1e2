#include "platform/OwnerLock.h"

#include "platform/FolderRemoval.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor still names what path names: the object was not removed or replaced meanwhile.
bool StillAtPath(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && opened.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
           SameObject(opened, named);
}

// Opened for writing where it may be: NFS emulates flock with a write lock, which needs it (a folder, or a
// file this user may only read, is opened for reading, which local file systems lock as well).
int OpenToLock(int folderFd, const char* name) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = openat(folderFd, name, O_RDWR | flags);
    return fd >= 0 || (errno != EISDIR && errno != EACCES && errno != EROFS && errno != EPERM)
               ? fd
               : openat(folderFd, name, O_RDONLY | flags);
}

int OpenNoFollow(const std::string& path) {
    return OpenToLock(AT_FDCWD, path.c_str());
}

// The regular file name in folderFd, when it belongs to this user, opened without following a link; st
// tells what the name held. -1 for anything else.
int OpenOwnFileAt(int folderFd, const std::string& name, struct stat& st) {
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid() ||
        !S_ISREG(st.st_mode))
        return -1;
    return OpenToLock(folderFd, name.c_str());
}

} // namespace

int TakeOwnerLock(const std::string& path) {
    const int fd = OpenNoFollow(path);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        return -1;
    }
    // Locked after a cleaner had removed it: the name is gone, or is someone else's now.
    if (!StillAtPath(fd, path)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool RemoveUnowned(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid() ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    const int fd = OpenNoFollow(path);
    if (fd < 0)
        return false;
    bool removed = false;
    // Held by a running owner: its lock refuses ours. Ours is kept while removing, so that an owner that
    // opens the object now finds it locked or gone, never takes it as its own.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAtPath(fd, path)) {
        struct stat opened {};
        if (fstat(fd, &opened) == 0 && SameObject(opened, st)) {
            if (S_ISDIR(st.st_mode))
                removed = RemoveFolderContents(fd) && rmdir(path.c_str()) == 0;
            else
                removed = unlink(path.c_str()) == 0;
        }
    }
    close(fd);
    return removed;
}

bool RemoveUnownedFileAt(int folderFd, const std::string& name) {
    struct stat st {};
    const int fd = OpenOwnFileAt(folderFd, name, st);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && SameObject(opened, st) &&
        NamesOpenFile(folderFd, name, fd))
        removed = unlinkat(folderFd, name.c_str(), 0) == 0;
    close(fd);
    return removed;
}

bool NamesOpenFile(int folderFd, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fd >= 0 && folderFd >= 0 && fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
           fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameObject(opened, named);
}
