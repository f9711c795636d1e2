#include "platform/StagedFile.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "platform/KeptAttributes.h"
#include "platform/ListingMark.h"
#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/RedirectTarget.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden names tried before a folder full of them is given up.
constexpr int kNameAttempts = 100;
// Hidden files that another run took for leftovers (before our lock) before we give up.
constexpr int kLockAttempts = 8;

// fsync, where the file system keeps nothing to sync counted as done.
bool SyncToDisk(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// Brings the folder's names to disk. A folder that may not be read (a drop box: write and search only)
// cannot be opened to sync: its whole file system is synced through the file in it.
bool SyncFolder(int folderFd, int fileFd) {
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES && syncfs(fileFd) == 0;
    const bool synced = SyncToDisk(fd);
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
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

bool CAmStagedFile::CreateTemporary() {
    const CAmStagingName hidden(m_name);
    RemoveAbandoned(m_nFolderFd, hidden);
    // Created with the permissions of any new file; a caller that replaces a file gives it that file's.
    const mode_t mode = 0666;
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
        m_nLockFd = fd;
        m_tempName = name;
        m_strTemp = JoinPath(ParentPath(m_strTarget), DecodeFileName(name));
        return true;
    }
    return Fail(Failure::System, EEXIST);
}

bool CAmStagedFile::StillOurs(const std::string& name) const {
    return NamesOpenFile(m_nFolderFd, name, m_nLockFd);
}

bool CAmStagedFile::Begin(const QString& target, Mode mode,
                          const std::function<bool(int folderFd)>& folderIs) {
    Discard();
    m_mode = mode;
    m_failure = Failure::None;
    m_nError = 0;
    m_bMarked = false;
    if (GivenUpRun::ThisThreadsRunGivenUp())
        return Fail(Failure::GivenUp);
    const bool begun = mode == Mode::FollowLinks ? BeginRedirect(target) : BeginOwnListing(target, folderIs);
    if (!begun) {
        const Failure failure = m_failure;
        const int error = m_nError;
        Discard();
        Fail(failure, error);
    }
    return begun;
}

bool CAmStagedFile::BeginOwnListing(const QString& target,
                                    const std::function<bool(int folderFd)>& folderIs) {
    if (!OpenFolder(target))
        return false;
    if (folderIs && !folderIs(m_nFolderFd))
        return Fail(Failure::FolderChanged);
    struct stat st {};
    const bool exists = fstatat(m_nFolderFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) // whether the name is free cannot be told
        return Fail(Failure::System, errno);
    if (exists && !IsOwnListing(m_nFolderFd, m_name, st))
        return Fail(Failure::NotOwnListing);
    if (!CreateTemporary())
        return false;
    if (exists) {
        // The replaced listing's permissions (and group, where allowed) go to the new one.
        if (st.st_gid != getegid())
            (void)fchown(m_nLockFd, static_cast<uid_t>(-1), st.st_gid);
        fchmod(m_nLockFd, st.st_mode & 0777);
    }
    m_bMarked = MarkAsListing(m_nLockFd);
    return true;
}

bool CAmStagedFile::BeginRedirect(const QString& target) {
    CAmRedirectTarget redirect;
    if (!redirect.Open(EncodeFileName(target))) {
        switch (redirect.LastFailure()) {
        case CAmRedirectTarget::Failure::FolderMissing:
            m_strTarget = DecodeFileName(redirect.Place().Path());
            return Fail(Failure::FolderMissing, redirect.Error());
        case CAmRedirectTarget::Failure::IsFolder:
            return Fail(Failure::TargetIsFolder, redirect.Error());
        case CAmRedirectTarget::Failure::LinkRefused:
            return Fail(Failure::LinkRefused, redirect.Error());
        case CAmRedirectTarget::Failure::Changed:
            return Fail(Failure::Replaced);
        default:
            return Fail(Failure::System, redirect.Error());
        }
    }
    m_strTarget = target;
    if (!redirect.PlaceKnown())
        return WriteInPlace(redirect.TakeDescriptor());
    m_nFolderFd = fcntl(redirect.Place().Folder(), F_DUPFD_CLOEXEC, 0);
    if (m_nFolderFd < 0)
        return Fail(Failure::System, errno);
    m_name = redirect.Place().Name();
    m_strTarget = DecodeFileName(redirect.Place().Path());
    if (!redirect.Exists())
        return CreateTemporary(); // a new file, made as ">" would make it once it is complete
    const struct stat& st = redirect.Stat();
    // A file with other names, a FIFO, a device: only writing into it keeps what ">" keeps.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1)
        return WriteInPlace(redirect.TakeDescriptor());
    if (!CreateTemporary()) {
        // Nothing can be made beside a file that this user may write: it is written in place.
        const int error = m_nError;
        if (m_failure == Failure::System && (error == EACCES || error == EPERM || error == EROFS))
            return WriteInPlace(redirect.TakeDescriptor());
        return false;
    }
    // The new file replaces the old one only where it can take its owner, group, mode and attributes.
    if (!TakeOverAttributes(redirect.Descriptor(), m_nLockFd)) {
        DropTemporary();
        return WriteInPlace(redirect.TakeDescriptor());
    }
    return true;
}

bool CAmStagedFile::WriteInPlace(int fd) {
    // The descriptor waits where writes wait (it was opened without); its writer empties the file.
    struct stat st {};
    if (fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        close(fd);
        return Fail(Failure::System, error);
    }
    m_nLockFd = fd;
    m_bInPlace = true;
    m_strTemp = m_strTarget;
    return true;
}

void CAmStagedFile::DropTemporary() {
    if (!m_tempName.empty() && StillOurs(m_tempName))
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_strTemp.clear();
    if (m_nLockFd >= 0)
        close(m_nLockFd);
    m_nLockFd = -1;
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
    const bool synced = SyncFolder(m_nFolderFd, m_nLockFd);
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
