#include "platform/StagedFile.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "platform/ListingMark.h"
#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;
// Hidden names tried before a folder full of them is given up.
constexpr int kNameAttempts = 100;
// Hidden files that another run took for leftovers (before our lock) before we give up.
constexpr int kLockAttempts = 8;

// fsync, where the file system keeps nothing to sync counted as done.
bool SyncToDisk(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// fs.protected_symlinks: 0 off, 1 on (the kernel's default); on when it cannot be read.
int ProtectedSymlinks() {
    const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    char value = '1';
    const bool read1 = read(fd, &value, 1) == 1;
    close(fd);
    return read1 && value == '0' ? 0 : 1;
}

// Whether the kernel follows the link link in the folder folder for this process as the last name of a
// path: with protected_symlinks on, a link in a sticky, world-writable folder only when it belongs to the
// follower (its file-system user) or to the folder's owner.
bool KernelWouldFollow(const struct stat& folder, const struct stat& link, int protectedSymlinks) {
    if (protectedSymlinks == 0)
        return true;
    const uid_t fsuid = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
    if (link.st_uid == fsuid)
        return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return folder.st_uid == link.st_uid;
}

// Removes the hidden files of this name that a writer left behind when it was killed: those whose writer
// has ended (nobody holds their lock). A running writer's file is locked and stays.
void RemoveAbandoned(int folderFd, const CAmStagingName& hidden) {
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (hidden.Matches(name))
            RemoveUnownedFileAt(folderFd, name);
    }
    closedir(dir);
}

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A name in the folder, of which st tells what it is, that is a regular file carrying the listing mark.
bool IsOwnListing(int folderFd, const std::string& name, const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return false;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool marked = IsMarkedListing(fd);
    close(fd);
    return marked;
}

// A name in the folder that is free, or a regular file carrying the listing mark.
bool FreeOrOwnListing(int folderFd, const std::string& name) {
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return IsOwnListing(folderFd, name, st);
}

} // namespace

CAmStagedFile::~CAmStagedFile() {
    Discard();
}

bool CAmStagedFile::Fail(Failure failure, int error) {
    m_failure = failure;
    m_nError = error;
    return false;
}

QString CAmStagedFile::ErrorText() const {
    return m_nError != 0 ? ErrnoText(m_nError) : QString();
}

bool CAmStagedFile::OpenFolder(const QString& path) {
    if (m_nFolderFd >= 0)
        close(m_nFolderFd);
    m_strTarget = path;
    m_name = EncodeFileName(PathFileName(path));
    const QString folder = ParentPath(path);
    m_nFolderFd = OpenLongPath(folder.isEmpty() ? std::string(".") : EncodeFileName(folder),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0)
        return Fail(errno == ENOENT || errno == ENOTDIR ? Failure::FolderMissing : Failure::System, errno);
    return true;
}

bool CAmStagedFile::ResolveLinks(const QString& target) {
    QString path = target;
    int protectedSymlinks = -1;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (!OpenFolder(path))
            return false;
        struct stat st {};
        if (fstatat(m_nFolderFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || Fail(Failure::System, errno);
        if (!S_ISLNK(st.st_mode))
            return true;
        // Each link of the chain is the last name of the path the kernel would walk.
        struct stat folder {};
        if (fstat(m_nFolderFd, &folder) != 0)
            return Fail(Failure::System, errno);
        if (protectedSymlinks < 0)
            protectedSymlinks = ProtectedSymlinks();
        if (!KernelWouldFollow(folder, st, protectedSymlinks))
            return Fail(Failure::LinkRefused, EACCES);
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlinkat(m_nFolderFd, m_name.c_str(), link.data(), link.size());
        if (n < 0)
            return Fail(Failure::System, errno);
        if (static_cast<size_t>(n) >= link.size())
            return Fail(Failure::System, ENAMETOOLONG); // the link changed while it was read
        link.resize(static_cast<size_t>(n));
        const QString next = DecodeFileName(link);
        path = IsAbsolutePath(next) ? next : JoinPath(ParentPath(path), next);
    }
    return Fail(Failure::System, ELOOP);
}

bool CAmStagedFile::KernelFollowsTo(const QString& target) {
    // The kernel's own walk of the links, by its rules for this user, must end at the file resolved.
    const int fd = OpenLongPath(EncodeFileName(target), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == ELOOP)
            return Fail(Failure::LinkRefused, errno);
        return true; // gone meanwhile, or a path it cannot walk: the rules above decided
    }
    struct stat walked {};
    struct stat resolved {};
    const bool same = fstat(fd, &walked) == 0 &&
                      fstatat(m_nFolderFd, m_name.c_str(), &resolved, AT_SYMLINK_NOFOLLOW) == 0 &&
                      SameObject(walked, resolved);
    close(fd);
    return same || Fail(Failure::Replaced);
}

bool CAmStagedFile::OpenInPlace(const struct stat& st, bool truncate) {
    // A regular file is opened without waiting (it might have become a FIFO meanwhile) and emptied only
    // once it is known to be the file looked at; a FIFO waits for its reader, as a shell's ">" does.
    const int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_NONBLOCK : 0);
    const int fd = openat(m_nFolderFd, m_name.c_str(), flags);
    if (fd < 0)
        return Fail(Failure::System, errno);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !SameObject(opened, st) ||
        (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
        close(fd);
        return Fail(Failure::Replaced);
    }
    if (S_ISREG(st.st_mode) && ((truncate && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, 0) != 0)) {
        const int error = errno;
        close(fd);
        return Fail(Failure::System, error);
    }
    m_nLockFd = fd;
    m_bInPlace = true;
    m_strTemp = m_strTarget;
    return true;
}

bool CAmStagedFile::CreateTemporary(const QString& target, bool replacing, const struct stat& replaced) {
    const CAmStagingName hidden(m_name);
    RemoveAbandoned(m_nFolderFd, hidden);
    // A new listing is created with the permissions of any new file; one that replaces a file is private
    // until it has that file's.
    const mode_t mode = replacing ? 0600 : 0666;
    for (int attempt = 0, locks = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = hidden.Make();
        const int fd =
            openat(m_nFolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(Failure::System, errno);
        }
        // A starting writer may take the new file for a leftover before it is locked (and remove it):
        // it is then given up for another name.
        const bool locked = (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                            NamesOpenFile(m_nFolderFd, name, fd);
        if (!locked) {
            close(fd);
            if (++locks == kLockAttempts)
                return Fail(Failure::PartialTaken);
            continue;
        }
        if (replacing) {
            if (replaced.st_gid != getegid())
                (void)fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
            fchmod(fd, replaced.st_mode & 0777);
        }
        if (m_mode == Mode::OwnListingOnly)
            m_bMarked = MarkAsListing(fd);
        m_nLockFd = fd;
        m_tempName = name;
        m_strTemp = JoinPath(ParentPath(target), DecodeFileName(name));
        return true;
    }
    return Fail(Failure::System, EEXIST);
}

bool CAmStagedFile::StillOurs(const std::string& name) const {
    return NamesOpenFile(m_nFolderFd, name, m_nLockFd);
}

bool CAmStagedFile::Begin(const QString& target, Mode mode) {
    Discard();
    m_mode = mode;
    m_failure = Failure::None;
    m_nError = 0;
    m_bMarked = false;
    if (GivenUpRun::ThisThreadsRunGivenUp())
        return Fail(Failure::GivenUp);
    if (mode == Mode::FollowLinks ? !ResolveLinks(target) : !OpenFolder(target)) {
        Close();
        return false;
    }
    struct stat st {};
    const bool exists = fstatat(m_nFolderFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        // Whether the name is free cannot be told (a folder that cannot be searched, a name too long).
        const int error = errno;
        Close();
        return Fail(Failure::System, error);
    }
    if (mode == Mode::OwnListingOnly && exists && !IsOwnListing(m_nFolderFd, m_name, st)) {
        Close();
        return Fail(Failure::NotOwnListing);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        Close();
        return Fail(Failure::TargetIsFolder);
    }
    if (mode == Mode::FollowLinks && exists && m_strTarget != target && !KernelFollowsTo(target)) {
        Close();
        return false;
    }
    // A FIFO or a device is written into as it is: it cannot be staged beside.
    if (mode == Mode::FollowLinks && exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        if (!OpenInPlace(st, false)) {
            Close();
            return false;
        }
        return true;
    }
    if (!CreateTemporary(m_strTarget, exists && S_ISREG(st.st_mode), st)) {
        // Nothing can be made beside a file that this user may write: it is written in place.
        const Failure failure = m_failure;
        const int error = m_nError;
        const bool refused =
            failure == Failure::System && (error == EACCES || error == EPERM || error == EROFS);
        if (mode == Mode::FollowLinks && refused && exists && S_ISREG(st.st_mode) && OpenInPlace(st, true))
            return true;
        Fail(failure, error); // the reason nothing could be made beside it
        Close();
        return false;
    }
    return true;
}

bool CAmStagedFile::Commit() {
    if (m_bInPlace) {
        struct stat st {};
        const bool synced = fstat(m_nLockFd, &st) == 0 && (!S_ISREG(st.st_mode) || SyncToDisk(m_nLockFd));
        const int error = errno;
        Discard();
        return synced || Fail(Failure::System, error);
    }
    if (m_tempName.empty())
        return false;
    if (GivenUpRun::ThisThreadsRunGivenUp()) {
        Discard();
        return Fail(Failure::GivenUp);
    }
    if (m_mode == Mode::OwnListingOnly && !FreeOrOwnListing(m_nFolderFd, m_name)) {
        Discard();
        return Fail(Failure::NotOwnListing);
    }
    // The name must still lead to the file written: what else stands there now is not ours to rename.
    if (!StillOurs(m_tempName)) {
        m_tempName.clear();
        Discard();
        return Fail(Failure::Replaced);
    }
    // The data reach the disk before the new name does: after a crash the target is the old file or the
    // complete new one.
    if (!SyncToDisk(m_nLockFd)) {
        const int error = errno;
        Discard();
        return Fail(Failure::System, error);
    }
    if (renameat(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, m_name.c_str()) != 0) {
        const int error = errno;
        Discard();
        return Fail(Failure::System, error);
    }
    m_tempName.clear();
    if (!StillOurs(m_name)) {
        Discard();
        return Fail(Failure::Replaced);
    }
    const bool synced = SyncToDisk(m_nFolderFd);
    const int error = errno;
    Discard();
    return synced || Fail(Failure::System, error);
}

void CAmStagedFile::Discard() {
    if (!m_tempName.empty() && StillOurs(m_tempName))
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_strTemp.clear();
    m_bInPlace = false;
    Close();
}

void CAmStagedFile::Close() {
    if (m_nLockFd >= 0)
        close(m_nLockFd);
    m_nLockFd = -1;
    if (m_nFolderFd >= 0)
        close(m_nFolderFd);
    m_nFolderFd = -1;
}
