#include "platform/StagedFile.h"

#include "platform/AnonymousTempFile.h"
#include "platform/ErrnoText.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "platform/KeptAttributes.h"
#include "platform/ListingMark.h"
#include "platform/OutputTarget.h"
#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kNameAttempts = 100; // new names tried before a folder full of them is given up
constexpr int kLockAttempts = 8;   // hidden files taken for leftovers by another run before our lock
constexpr char kAccessList[] = "system.posix_acl_access";

// fsync, where the file system keeps nothing to sync counted as done.
bool SyncToDisk(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Removes the hidden files of this target that killed runs left: those nobody holds locked.
void RemoveAbandoned(int folderFd, const CAmStagingName& hidden) {
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    while (const dirent* entry = dir ? readdir(dir) : nullptr)
        if (hidden.Matches(entry->d_name))
            RemoveUnownedFileAt(folderFd, entry->d_name);
    if (dir)
        closedir(dir);
    else if (listFd >= 0)
        close(listFd);
}

} // namespace

QString CAmStagedFile::HiddenPath() const {
    return m_tempName.empty() ? QString() : JoinPath(ParentPath(m_strTarget), DecodeFileName(m_tempName));
}

QString CAmStagedFile::ErrorText() const {
    return m_nError != 0 ? ErrnoText(m_nError) : QString();
}

bool CAmStagedFile::Begin(const QString& target, Mode mode, const StagingAbilities& can, bool readBack,
                          const std::function<bool(int folderFd)>& folderIs) {
    Discard();
    m_way = Way::Rename;
    m_can = can;
    m_failure = Failure::None;
    m_nError = 0;
    m_bMarked = m_bTakeOver = m_bThroughLinks = false;
    m_nFinalMode = -1;
    m_acl.clear();
    m_strTarget = target;
    m_strKept.clear();
    if (GivenUpRun::ThisThreadsRunGivenUp())
        return Fail(Failure::GivenUp);
    const bool begun =
        mode == Mode::FollowLinks ? BeginRedirect(target, readBack) : BeginOwnListing(target, folderIs);
    return begun || (Discard(), false);
}

bool CAmStagedFile::BeginOwnListing(const QString& target,
                                    const std::function<bool(int folderFd)>& folderIs) {
    m_name = EncodeFileName(PathFileName(target));
    const QString folder = ParentPath(target);
    m_nFolderFd = OpenLongPath(folder.isEmpty() ? std::string(".") : EncodeFileName(folder),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0)
        return Fail(errno == ENOENT || errno == ENOTDIR ? Failure::FolderMissing : Failure::System, errno);
    if (folderIs && !folderIs(m_nFolderFd))
        return Fail(Failure::FolderChanged);
    RemoveAbandoned(m_nFolderFd, CAmStagingName(m_name));
    // Looked at without being opened; only a regular file is then opened, through that very look.
    const int probe = openat(m_nFolderFd, m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0 && errno != ENOENT)
        return Fail(Failure::System, errno);
    struct stat st {};
    int replaced = -1;
    if (probe >= 0) {
        if (fstat(probe, &st) == 0 && S_ISREG(st.st_mode))
            replaced = OpenToLock(AT_FDCWD, ProcPath(probe).c_str(), 0);
        close(probe);
        m_nReplacedFd = replaced; // closed by Discard
        if (replaced < 0 || st.st_uid != geteuid() || !IsMarkedListing(replaced))
            return Fail(replaced >= 0 && st.st_uid != geteuid() ? Failure::OtherUsersFile
                                                                : Failure::NotOwnListing);
    }
    if (!Stage(replaced))
        return false;
    m_bMarked = MarkAsListing(m_nFd);
    return true;
}

bool CAmStagedFile::BeginRedirect(const QString& target, bool readBack) {
    CAmOutputTarget output;
    const bool opened = output.Open(EncodeFileName(target), m_can.betweenLooks);
    m_bThroughLinks = output.ThroughLinks();
    if (m_bThroughLinks)
        m_strTarget = JoinPath(DecodeFileName(output.FolderPath()), DecodeFileName(output.Name()));
    if (!opened)
        return Fail(output.LastFailure(), output.Error());
    // Written through, the target waits where writes wait (it was opened without).
    if (output.Exists() && fcntl(output.Descriptor(), F_SETFL, 0) != 0)
        return Fail(Failure::System, errno);
    m_nFolderFd = output.TakeFolder();
    m_name = output.Name();
    // A killed run's hidden name may be a second name of the target: it goes before the target is looked at.
    struct stat st {};
    RemoveAbandoned(m_nFolderFd, CAmStagingName(m_name)); // nothing where the place is unknown (-1)
    if (output.Exists() && fstat(output.Descriptor(), &st) != 0)
        return Fail(Failure::System, errno);
    // Only a regular file of one name in a known place can give way to another file.
    if (m_nFolderFd >= 0 && (!output.Exists() || (S_ISREG(st.st_mode) && st.st_nlink == 1))) {
        if (Stage(output.Exists() ? output.TakeDescriptor() : -1)) {
            m_way = m_nReplacedFd < 0 || m_bTakeOver ? Way::Rename : Way::CopyIn;
            return true;
        }
        // Where nothing can be made beside a file that this user may write, it is written in place.
        if (m_nReplacedFd < 0 || m_nFd >= 0 || m_failure != Failure::System ||
            (m_nError != EACCES && m_nError != EPERM && m_nError != EROFS))
            return false;
        m_failure = Failure::None;
        m_nError = 0;
    }
    const int fd = m_nReplacedFd >= 0 ? std::exchange(m_nReplacedFd, -1) : output.TakeDescriptor();
    if (!readBack)
        return m_way = Way::InPlace, m_nFd = fd, true;
    // A writer that reads back gets a file apart; a FIFO or a device has no place to keep a listing beside.
    if (!S_ISREG(st.st_mode) && m_nFolderFd >= 0)
        close(std::exchange(m_nFolderFd, -1));
    m_way = Way::CopyIn;
    m_nReplacedFd = fd;
    return (m_nFd = CreateAnonymousTempFile()) >= 0 || Fail(Failure::System, errno);
}

// The listing's file beside the target, to take the place of the file open at replaced (-1: none).
bool CAmStagedFile::Stage(int replaced) {
    m_nReplacedFd = replaced;
    if (!CreateStaged())
        return false;
    if (!m_bNameless)
        return Probe(replaced);
    // Nobody can open a file without a name: it takes at once what it keeps.
    struct stat st {};
    m_bTakeOver = replaced >= 0 && TakeOverAttributes(replaced, m_nFd);
    return replaced < 0 || m_bTakeOver ||
           (fstat(replaced, &st) == 0 && fchmod(m_nFd, st.st_mode & 07777) == 0) ||
           Fail(Failure::System, errno);
}

// A named listing stays as made (this user's, 0600) until complete; what it gets then is asked of the kernel
// on an empty probe file, removed at once: made as ">" makes one, or given what the replaced file has.
bool CAmStagedFile::Probe(int replaced) {
    const std::string probe = CAmStagingName(m_name).Make();
    const int fd = openat(m_nFolderFd, probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          replaced < 0 ? 0666 : 0600);
    struct stat st {};
    if (fd >= 0 && replaced >= 0)
        m_bTakeOver = TakeOverAttributes(replaced, fd);
    const bool looked = fd >= 0 && fstat(replaced >= 0 ? replaced : fd, &st) == 0;
    const int error = errno;
    if (looked && replaced < 0)
        ReadAttribute(fd, kAccessList, m_acl);
    if (fd >= 0 && NamesOpenFile(m_nFolderFd, probe, fd))
        unlinkat(m_nFolderFd, probe.c_str(), 0);
    if (fd >= 0)
        close(fd);
    m_nFinalMode = static_cast<int>(st.st_mode & 07777);
    return looked || Fail(Failure::System, error);
}

// Locked, so that no cleanup takes it for a leftover once it has a name.
bool CAmStagedFile::CreateStaged() {
    const CAmStagingName hidden(m_name);
    if (m_can.unnamedFiles) {
        const int fd = openat(m_nFolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            return flock(fd, LOCK_EX | LOCK_NB), m_nFd = fd, m_bNameless = true;
        // A file system without O_TMPFILE (EISDIR from a kernel that lacks it).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(Failure::System, errno);
    }
    for (int attempt = 0, locks = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = hidden.Make();
        const int fd =
            openat(m_nFolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return Fail(Failure::System, errno);
        // A starting run may take the new file for a leftover before it is locked: another name then.
        if (fd >= 0 && (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
            NamesOpenFile(m_nFolderFd, name, fd))
            return m_tempName = name, m_nFd = fd, true;
        if (fd >= 0 && (close(fd), ++locks == kLockAttempts))
            return Fail(Failure::PartialTaken);
    }
    return Fail(Failure::System, EEXIST);
}

int CAmStagedFile::Rename2(const std::string& from, const std::string& to, unsigned flags) const {
    if (!m_can.renameFlags)
        return errno = EINVAL, -1;
    return renameat2(m_nFolderFd, from.c_str(), m_nFolderFd, to.c_str(), flags);
}

// renameat2 refused its flags as such (a file system or kernel without them, a seccomp filter), not what
// they asked: an EPERM is the call's refusal only where the call on two absent names gets it too.
bool CAmStagedFile::CallRefused(int error, unsigned flags) const {
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return true;
    const CAmStagingName names(m_name);
    const bool refused = error == EPERM && Rename2(names.Make(), names.Make(), flags) != 0 && errno == EPERM;
    errno = error;
    return refused;
}

// Links the listing itself, by its descriptor, at to; never replaces.
int CAmStagedFile::Link(const std::string& to) const {
    if (!m_can.hardLinks)
        return errno = EPERM, -1;
    return linkat(AT_FDCWD, ProcPath(m_nFd).c_str(), m_nFolderFd, to.c_str(), AT_SYMLINK_FOLLOW);
}

// Gives the listing the free name to (else EEXIST): linked, renamed with RENAME_NOREPLACE, or without that
// flag linked and unlinked, or without hard links either looked at and renamed (a limit of such systems).
bool CAmStagedFile::PutFree(const std::string& to) {
    if (m_bNameless)
        return !(m_bNameless = Link(to) != 0);
    if (Rename2(m_tempName, to, RENAME_NOREPLACE) != 0) {
        struct stat st {};
        if (!CallRefused(errno, RENAME_NOREPLACE))
            return false;
        if (Link(to) == 0) {
            if (unlinkat(m_nFolderFd, m_tempName.c_str(), 0) != 0) {
                const int error = errno;
                unlinkat(m_nFolderFd, to.c_str(), 0);
                return errno = error, false;
            }
        } else if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
            return false;
        } else if (fstatat(m_nFolderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return errno = EEXIST, false;
        } else if (errno != ENOENT ||
                   renameat(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, to.c_str()) != 0) {
            return false;
        }
    }
    m_tempName.clear();
    return true;
}

// Puts the listing at a new name of the target's: hidden or kept. That name, empty on failure.
std::string CAmStagedFile::PutAtNewName(bool kept) {
    const CAmStagingName names(m_name);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = kept ? names.MakeKept() : names.Make();
        if (PutFree(name))
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool CAmStagedFile::IsListingAt(const std::string& name) const {
    return NamesOpenFile(m_nFolderFd, name, m_nFd);
}

// Keeps the listing under a name no cleanup takes (KeptPath); one that lost its name is copied first.
bool CAmStagedFile::Keep(Failure failure, int error) {
    if (m_nFolderFd >= 0 && !m_bNameless && (m_tempName.empty() || !IsListingAt(m_tempName))) {
        const int listing = std::exchange(m_nFd, -1);
        struct stat st {};
        m_tempName.clear();
        m_can.unnamedFiles = false; // a complete copy has nothing to hide
        const bool copied = fstat(listing, &st) == 0 && CreateStaged() &&
                            CopyFileData(listing, m_nFd) == CopyFailure::None &&
                            fchmod(m_nFd, st.st_mode & 07777) == 0;
        close(listing);
        if (!copied)
            return Fail(failure, error);
    }
    if (const std::string kept = m_nFolderFd >= 0 ? PutAtNewName(true) : ""; !kept.empty())
        m_strKept = JoinPath(ParentPath(m_strTarget), DecodeFileName(kept));
    return Fail(failure, error);
}

bool CAmStagedFile::Replace() {
    // Held while the old file has the hidden name, so that no cleanup of another run takes it.
    (void)flock(m_nReplacedFd, LOCK_EX | LOCK_NB);
    if (m_bNameless && (m_tempName = PutAtNewName(false)).empty())
        return Keep(Failure::System, errno);
    if (Rename2(m_tempName, m_name, RENAME_EXCHANGE) == 0) {
        // What came out must be the file opened at the start, and what went in the listing, else both go
        // back.
        if (NamesOpenFile(m_nFolderFd, m_tempName, m_nReplacedFd) && IsListingAt(m_name))
            return unlinkat(m_nFolderFd, std::exchange(m_tempName, {}).c_str(), 0), true;
        return Rename2(m_tempName, m_name, RENAME_EXCHANGE) == 0 ? Keep(Failure::Replaced)
                                                                 : Keep(Failure::System, errno);
    }
    const int error = errno;
    if (!NamesOpenFile(m_nFolderFd, m_name, m_nReplacedFd) || !IsListingAt(m_tempName))
        return Keep(Failure::Replaced);
    if (!CallRefused(error, RENAME_EXCHANGE))
        return Keep(Failure::System, error);
    // Without an exchange the name, checked to hold the file opened at the start, is renamed over.
    if (renameat(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, m_name.c_str()) != 0)
        return Keep(Failure::System, errno);
    m_tempName.clear();
    return IsListingAt(m_name) || Keep(Failure::Replaced);
}

// A failed copy leaves the file cut at what was written, as ">" leaves it, and keeps the listing.
bool CAmStagedFile::CopyIn() {
    const CopyFailure copied = WriteOver(m_nFd, m_nReplacedFd);
    if (copied == CopyFailure::None && SyncToDisk(m_nReplacedFd))
        return true;
    const int error = errno;
    struct stat st {};
    const bool cut = copied != CopyFailure::Room && fstat(m_nReplacedFd, &st) == 0 && S_ISREG(st.st_mode);
    return Keep(cut ? Failure::CutShort : Failure::System, error);
}

// A named listing takes, once complete, the permissions and attributes it was kept from until then.
bool CAmStagedFile::GiveFinalAttributes() {
    if (m_bNameless || m_bTakeOver)
        return m_bNameless || TakeOverAttributes(m_nReplacedFd, m_nFd);
    return (m_acl.empty() || fsetxattr(m_nFd, kAccessList, m_acl.data(), m_acl.size(), 0) == 0) &&
           (m_nFinalMode < 0 || fchmod(m_nFd, static_cast<mode_t>(m_nFinalMode)) == 0);
}

bool CAmStagedFile::Commit() {
    struct stat st {};
    bool done = false;
    if (m_nFd < 0)
        return false;
    if (m_way == Way::InPlace)
        done = (fstat(m_nFd, &st) == 0 && (!S_ISREG(st.st_mode) || SyncToDisk(m_nFd))) ||
               Fail(Failure::System, errno);
    else if (GivenUpRun::ThisThreadsRunGivenUp())
        done = Fail(Failure::GivenUp);
    // The data reach the disk before the name does: after a crash the target is the old file or the new.
    else if (!SyncToDisk(m_nFd))
        done = Fail(Failure::System, errno);
    else if (!m_tempName.empty() && !IsListingAt(m_tempName))
        done = Keep(Failure::Changed);
    else if (m_way == Way::CopyIn)
        done = CopyIn();
    else if (!GiveFinalAttributes())
        done = Keep(Failure::System, errno);
    else if (m_nReplacedFd >= 0)
        done = Replace();
    else if (!PutFree(m_name))
        done = errno == EEXIST ? Keep(Failure::Replaced) : Keep(Failure::System, errno);
    else
        done = IsListingAt(m_name) || Keep(Failure::Replaced);
    // A folder that may not be read (a drop box) is synced through its file system; a failure changes
    // nothing.
    if (m_way != Way::InPlace && m_nFolderFd >= 0 && (done || !m_strKept.isEmpty())) {
        const int folder = openat(m_nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || !SyncToDisk(folder))
            syncfs(m_nFd);
        if (folder >= 0)
            close(folder);
    }
    Discard();
    return done;
}

// Drops the staged file (a hidden name goes only while it is still the listing) and closes all.
void CAmStagedFile::Discard() {
    if (!m_tempName.empty() && m_nFd >= 0 && IsListingAt(m_tempName))
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_bNameless = false;
    for (int* fd : {&m_nFd, &m_nReplacedFd, &m_nFolderFd})
        if (*fd >= 0)
            close(std::exchange(*fd, -1));
}
