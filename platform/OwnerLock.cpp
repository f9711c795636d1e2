#include "platform/OwnerLock.h"

#include "platform/FolderRemoval.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// name in folderFd when it is a regular file (or folder) of this user's or owner's that nobody holds locked.
// Ours is kept while removing, so that an owner that opens it now finds it locked or gone, never takes it as
// its own.
bool RemoveUnownedAt(int folderFd, const std::string& name, bool folders, uid_t owner) {
    struct stat st {};
    struct stat opened {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        (st.st_uid != geteuid() && st.st_uid != owner) ||
        !(S_ISREG(st.st_mode) || (folders && S_ISDIR(st.st_mode))))
        return false;
    const int fd = OpenToLock(folderFd, name.c_str());
    const bool removed =
        fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && SameObject(opened, st) &&
        NamesOpenFile(folderFd, name, fd) &&
        (S_ISDIR(st.st_mode) ? RemoveFolderContents(fd) && unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0
                             : unlinkat(folderFd, name.c_str(), 0) == 0);
    if (fd >= 0)
        close(fd);
    return removed;
}

} // namespace

int OpenToLock(int folderFd, const char* name, int flags) {
    flags |= O_NONBLOCK | O_CLOEXEC;
    const int fd = openat(folderFd, name, O_RDWR | flags);
    if (fd >= 0 || (errno != EISDIR && errno != EACCES && errno != EROFS && errno != EPERM))
        return fd;
    return openat(folderFd, name, O_RDONLY | flags);
}

int TakeOwnerLock(const std::string& path) {
    const int fd = OpenToLock(AT_FDCWD, path.c_str());
    // Locked by another process, or after a cleaner had removed it: the name is gone or someone else's.
    if (fd >= 0 &&
        ((flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || !NamesOpenFile(AT_FDCWD, path, fd))) {
        close(fd);
        return -1;
    }
    return fd;
}

bool RemoveUnowned(const std::string& path) {
    return RemoveUnownedAt(AT_FDCWD, path, true, geteuid());
}

bool RemoveUnownedFileAt(int folderFd, const std::string& name) {
    return RemoveUnownedAt(folderFd, name, false, geteuid());
}

bool RemoveUnownedFileAt(int folderFd, const std::string& name, uid_t owner) {
    return RemoveUnownedAt(folderFd, name, false, owner);
}

bool NamesOpenFile(int folderFd, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fd >= 0 && folderFd != -1 && fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
           fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameObject(opened, named);
}
