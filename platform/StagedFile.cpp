#include "platform/StagedFile.h"

#include "platform/AnonymousTempFile.h"
#include "platform/ErrnoText.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "platform/ListingMark.h"
#include "platform/OutputTarget.h"
#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kNameAttempts = 100; // new names tried before a folder full of them is given up
constexpr int kLockAttempts = 8;   // hidden files taken for leftovers by another run before our lock

// fsync, where the file system keeps nothing to sync counted as done.
bool SyncToDisk(int fd) {
    if (fsync(fd) == 0)
        return true;
    return errno == EINVAL || errno == ENOTSUP;
}

void CloseIfOpen(int& fd) {
    if (fd >= 0)
        close(std::exchange(fd, -1));
}

// A folder in which names can be made but none renamed or removed (chattr +a), where the file system says.
bool KeepsEveryName(int folderFd) {
    struct statx st {};
    if (statx(folderFd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &st) != 0)
        return false;
    return (st.stx_attributes_mask & STATX_ATTR_APPEND) != 0 && (st.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// Removes the hidden files of this target that killed runs left: those nobody holds locked, this user's or
// owner's (the owner a run gives its listing when it replaces that owner's file).
void RemoveAbandoned(int folderFd, const CAmStagingName& hidden, uid_t owner) {
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (hidden.Matches(entry->d_name))
            RemoveUnownedFileAt(folderFd, entry->d_name, owner);
    }
    closedir(dir);
}

} // namespace

bool CAmStagedFile::Fail(Failure failure, int error) {
    m_failure = failure;
    m_nError = error;
    return false;
}

QString CAmStagedFile::HiddenPath() const {
    if (m_tempName.empty())
        return {};
    return JoinPath(ParentPath(m_strTarget), DecodeFileName(m_tempName));
}

QString CAmStagedFile::ErrorText() const {
    if (m_nError == 0)
        return {};
    return ErrnoText(m_nError);
}

bool CAmStagedFile::Begin(const QString& target, Mode mode, const StagingAbilities& can, bool readBack,
                          const std::function<bool(int folderFd)>& folderIs) {
    Discard();
    m_way = Way::Rename;
    m_store = Store::Named;
    m_mode = mode;
    m_can = can;
    m_failure = Failure::None;
    m_nError = 0;
    m_bMarked = false;
    m_bThroughLinks = false;
    m_newFile.reset();
    m_strTarget = target;
    m_path = EncodeFileName(target);
    m_strKept.clear();
    if (GivenUpRun::ThisThreadsRunGivenUp())
        return Fail(Failure::GivenUp);
    bool begun = false;
    if (mode == Mode::FollowLinks)
        begun = BeginRedirect(readBack);
    else
        begun = BeginOwnListing(target, folderIs);
    if (!begun)
        Discard();
    return begun;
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
    RemoveAbandoned(m_nFolderFd, CAmStagingName(m_name), geteuid());
    // Looked at without being opened; only a regular file is then opened, through that very look.
    const int probe = openat(m_nFolderFd, m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0 && errno != ENOENT)
        return Fail(Failure::System, errno);
    int replaced = -1;
    if (probe >= 0) {
        struct stat st {};
        if (fstat(probe, &st) == 0 && S_ISREG(st.st_mode))
            replaced = OpenToLock(AT_FDCWD, DescriptorLink(probe).c_str(), 0);
        close(probe);
        m_nReplacedFd = replaced; // closed by Discard
        if (replaced >= 0 && st.st_uid != geteuid())
            return Fail(Failure::OtherUsersFile);
        if (replaced < 0 || !IsMarkedListing(replaced))
            return Fail(Failure::NotOwnListing);
    }
    // This user's own listing: always replaced by rename, never copied into.
    bool takesOver = false;
    if (!Stage(replaced, false, takesOver))
        return false;
    m_bMarked = MarkAsListing(m_nFd);
    return true;
}

bool CAmStagedFile::BeginRedirect(bool readBack) {
    CAmOutputTarget output;
    const bool opened = output.Open(m_path, m_can.betweenLooks);
    m_bThroughLinks = output.ThroughLinks();
    if (m_bThroughLinks)
        m_strTarget = JoinPath(DecodeFileName(output.FolderPath()), DecodeFileName(output.Name()));
    if (!opened)
        return Fail(output.LastFailure(), output.Error());
    struct stat st {};
    if (output.Exists()) {
        // Written through, the target waits where writes wait (it was opened without).
        if (fcntl(output.Descriptor(), F_SETFL, 0) != 0)
            return Fail(Failure::System, errno);
        if (fstat(output.Descriptor(), &st) != 0)
            return Fail(Failure::System, errno);
    }
    m_nFolderFd = output.TakeFolder();
    m_name = output.Name();
    // A killed run's hidden name may be a second name of the target: it goes before the link count is read.
    // Nothing is removed where the place is unknown (-1).
    RemoveAbandoned(m_nFolderFd, CAmStagingName(m_name), output.Exists() ? st.st_uid : geteuid());
    if (output.Exists() && fstat(output.Descriptor(), &st) != 0)
        return Fail(Failure::System, errno);
    // A file that lost its name since it was opened is no target: the name holds something else or nothing.
    if (output.Exists() && m_nFolderFd >= 0 && st.st_nlink == 0)
        return Fail(Failure::Changed);
    // Asked once: a folder made append-only later refuses the exchange, and the listing is kept.
    const bool keepsNames = m_nFolderFd >= 0 && KeepsEveryName(m_nFolderFd);
    // Only a regular file of one name in a known place can give way to another file.
    const bool oneName = !output.Exists() || (S_ISREG(st.st_mode) && st.st_nlink == 1);
    if (m_nFolderFd >= 0 && oneName) {
        const int replaced = output.Exists() ? output.TakeDescriptor() : -1;
        bool takesOver = false;
        if (Stage(replaced, keepsNames, takesOver)) {
            // Where no name can be removed, or the listing cannot take what the old file has, the old file
            // stays and is copied into, as ">" writes it.
            if (m_store == Store::Apart)
                m_way = replaced >= 0 ? Way::CopyIn : Way::CopyToNew;
            else if (replaced >= 0 && (keepsNames || !takesOver))
                m_way = Way::CopyIn;
            else
                m_way = Way::Rename;
            return true;
        }
        // Where nothing can be made beside a file that this user may write, it is written in place.
        const bool refused = m_nError == EACCES || m_nError == EPERM || m_nError == EROFS;
        if (m_nReplacedFd < 0 || m_nFd >= 0 || m_failure != Failure::System || !refused)
            return false;
        m_failure = Failure::None;
        m_nError = 0;
    }
    int fd = -1;
    if (m_nReplacedFd >= 0)
        fd = std::exchange(m_nReplacedFd, -1);
    else
        fd = output.TakeDescriptor();
    if (readBack)
        return BeginReadBack(fd, st, keepsNames);
    m_way = Way::InPlace;
    m_nFd = fd;
    return true;
}

// A writer that reads back gets a file apart, copied into fd at the end: staged beside the target where its
// folder allows, so that keeping it needs no room; a FIFO or a device has no place to keep a listing beside.
bool CAmStagedFile::BeginReadBack(int fd, const struct stat& st, bool keepsNames) {
    m_way = Way::CopyIn;
    m_nReplacedFd = fd;
    if (!S_ISREG(st.st_mode))
        CloseIfOpen(m_nFolderFd);
    if (m_nFolderFd >= 0) {
        bool takesOver = false;
        if (CreateStaged(keepsNames) && (m_store == Store::Apart || Probe(-1, takesOver)))
            return true;
        DropStaged();
        m_failure = Failure::None;
        m_nError = 0;
    }
    m_nFd = CreateAnonymousTempFile();
    if (m_nFd < 0)
        return Fail(Failure::System, errno);
    m_store = Store::Apart;
    return true;
}

// The listing's file, to take the place of the file open at replaced (-1: none). takesOver: the listing can
// be given what that file has.
bool CAmStagedFile::Stage(int replaced, bool keepsNames, bool& takesOver) {
    m_nReplacedFd = replaced;
    takesOver = false;
    if (!CreateStaged(keepsNames))
        return false;
    if (m_store == Store::Apart)
        return true;
    return Probe(replaced, takesOver);
}

// An empty file made as the listing is, as ">" would make it: without a name where the listing has none, else
// at a new hidden name (name). -1 with errno set.
int CAmStagedFile::CreateProbe(std::string& name) const {
    if (m_store == Store::Nameless)
        return openat(m_nFolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    name = CAmStagingName(m_name).Make();
    return openat(m_nFolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// What ">" would give a new file there is asked of the kernel on an empty probe file, removed at once, and so
// is whether the replaced file's owner and attributes can be given. The listing itself is left as made.
bool CAmStagedFile::Probe(int replaced, bool& takesOver) {
    std::string name;
    const int fd = CreateProbe(name);
    if (fd < 0)
        return Fail(Failure::System, errno);
    CAmFileAttributes made;
    const bool looked = made.Read(fd);
    const int error = errno;
    if (looked)
        m_newFile = made;
    if (looked && replaced >= 0) {
        CAmFileAttributes old;
        takesOver = old.Read(replaced) && old.GiveTo(fd);
    }
    if (!name.empty() && NameLeadsTo(name, fd) == Failure::None)
        unlinkat(m_nFolderFd, name.c_str(), 0);
    close(fd);
    if (!looked)
        return Fail(Failure::System, error);
    return true;
}

// The attribute the listing keeps as it has it, whatever it is given: the listing mark of OwnListingOnly.
const char* CAmStagedFile::OwnAttribute() const {
    return m_mode == Mode::OwnListingOnly ? ListingMarkAttribute() : nullptr;
}

bool CAmStagedFile::GiveNewFileAttributes() {
    if (!m_newFile)
        return true;
    return m_newFile->GiveTo(m_nFd, OwnAttribute());
}

// After the exchange: what the replaced file's owner changed since it was read (a chmod, an access list, a
// group) is the listing's too, as it would be of the file ">" writes into.
bool CAmStagedFile::TakeLaterChanges(const CAmFileAttributes& given) {
    CAmFileAttributes now;
    if (!now.Read(m_nReplacedFd))
        return false;
    return now == given || now.GiveTo(m_nFd, OwnAttribute());
}

// The listing given away (or whose hidden name was taken) is copied into a new file of this user's, made as
// the listing first was (with its mark), and loses its hidden name; whoever holds it keeps a file of the
// replaced file's owner. Its content is what it holds now. False with errno set, the listing then lost.
bool CAmStagedFile::WriteAnew() {
    const int given = std::exchange(m_nFd, -1);
    const std::string givenName = std::exchange(m_tempName, std::string());
    m_store = Store::Named;
    const bool written = CreateStaged(false) && (!m_bMarked || MarkAsListing(m_nFd)) &&
                         CopyFileData(given, m_nFd) == CopyFailure::None && SyncToDisk(m_nFd);
    const int error = errno;
    if (!givenName.empty() && NameLeadsTo(givenName, given) == Failure::None)
        unlinkat(m_nFolderFd, givenName.c_str(), 0);
    close(given);
    errno = error;
    return written;
}

// Locked, so that no cleanup takes it for a leftover once it has a name. A folder that keeps every name made
// in it gets none but the target's: without O_TMPFILE the listing is written apart, in the private temporary
// folder (a listing of a folder keeps its mark in its folder, under a hidden name).
bool CAmStagedFile::CreateStaged(bool keepsNames) {
    if (m_can.unnamedFiles) {
        const int fd = openat(m_nFolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)flock(fd, LOCK_EX | LOCK_NB);
            m_nFd = fd;
            m_store = Store::Nameless;
            return true;
        }
        // A file system without O_TMPFILE (EISDIR from a kernel that lacks it).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(Failure::System, errno);
    }
    if (keepsNames && m_mode == Mode::FollowLinks) {
        m_nFd = CreateAnonymousTempFile();
        if (m_nFd < 0)
            return Fail(Failure::System, errno);
        m_store = Store::Apart;
        return true;
    }
    return CreateNamed();
}

// A new file at the free name in the target's folder, made as ">" makes it (mode, owner and access list
// from the kernel); -1 with errno set.
int CAmStagedFile::MakeAsRedirect(const std::string& name) const {
    return openat(m_nFolderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool CAmStagedFile::CreateNamed() {
    const CAmStagingName hidden(m_name);
    int locks = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = hidden.Make();
        const int fd =
            openat(m_nFolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return Fail(Failure::System, errno);
        // A starting run may take the new file for a leftover before it is locked: another name then.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (locked && NameLeadsTo(name, fd) == Failure::None) {
            m_tempName = name;
            m_nFd = fd;
            m_store = Store::Named;
            return true;
        }
        close(fd);
        ++locks;
        if (locks == kLockAttempts)
            return Fail(Failure::PartialTaken);
    }
    return Fail(Failure::System, EEXIST);
}
int CAmStagedFile::Rename2(const std::string& from, const std::string& to, unsigned flags) const {
    if (!m_can.renameFlags) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(m_nFolderFd, from.c_str(), m_nFolderFd, to.c_str(), flags);
}

// renameat2 refused its flags as such (a file system or kernel without them, a seccomp filter), not what
// they asked: an EPERM is the call's refusal only where the call on two absent names gets it too.
bool CAmStagedFile::CallRefused(int error, unsigned flags) const {
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return true;
    if (error != EPERM)
        return false;
    const CAmStagingName names(m_name);
    const bool refused = Rename2(names.Make(), names.Make(), flags) != 0 && errno == EPERM;
    errno = error;
    return refused;
}

// Links the listing itself, by its descriptor, at to; never replaces.
int CAmStagedFile::Link(const std::string& to) const {
    if (!m_can.hardLinks) {
        errno = EPERM;
        return -1;
    }
    return linkat(AT_FDCWD, DescriptorLink(m_nFd).c_str(), m_nFolderFd, to.c_str(), AT_SYMLINK_FOLLOW);
}

// Gives the listing the free name to (else EEXIST): linked, renamed with RENAME_NOREPLACE, or without that
// flag linked and unlinked, or without hard links either looked at and renamed (a limit of such systems).
// A folder that refuses renames but takes new names (append-only) gets a link: the listing then keeps its
// hidden name too, which a later run removes once it may.
bool CAmStagedFile::PutFree(const std::string& to) {
    if (m_store == Store::Nameless) {
        if (Link(to) != 0)
            return false;
        m_store = Store::Named;
        return true;
    }
    if (Rename2(m_tempName, to, RENAME_NOREPLACE) == 0) {
        m_tempName.clear();
        return true;
    }
    const int renameError = errno;
    const bool refused = CallRefused(renameError, RENAME_NOREPLACE);
    if (!refused && renameError != EPERM)
        return false;
    if (Link(to) == 0) {
        if (unlinkat(m_nFolderFd, m_tempName.c_str(), 0) == 0) {
            m_tempName.clear();
            return true;
        }
        if (!refused && errno == EPERM)
            return true;
        const int error = errno;
        unlinkat(m_nFolderFd, to.c_str(), 0);
        errno = error;
        return false;
    }
    if (!refused) {
        errno = renameError;
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return false;
    struct stat st {};
    if (fstatat(m_nFolderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    if (renameat(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, to.c_str()) != 0)
        return false;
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

// Whether name leads to the file open at fd: None, else Removed where it leads to nothing, Replaced where
// elsewhere. Where the place is not known, the path given does, its links followed.
CAmStagedFile::Failure CAmStagedFile::NameLeadsTo(const std::string& name, int fd) const {
    struct stat opened {};
    struct stat named {};
    if (fd < 0 || fstat(fd, &opened) != 0)
        return Failure::Replaced;
    bool found = false;
    if (m_nFolderFd >= 0)
        found = fstatat(m_nFolderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    else
        found = StatLongPath(m_path, named);
    if (!found)
        return errno == ENOENT ? Failure::Removed : Failure::Replaced;
    return SameObject(opened, named) ? Failure::None : Failure::Replaced;
}

bool CAmStagedFile::IsListingAt(const std::string& name) const {
    return NameLeadsTo(name, m_nFd) == Failure::None;
}

// Where the target's name no longer leads to the file open at fd, the commit ends here: a free name is taken
// by a listing in the target's folder, else the listing is kept. Empty while the name leads there.
std::optional<bool> CAmStagedFile::UnlessTargetHolds(int fd) {
    const Failure leads = NameLeadsTo(m_name, fd);
    if (leads == Failure::None)
        return std::nullopt;
    if (leads == Failure::Removed && m_nFolderFd >= 0 && m_store != Store::Apart)
        return TakeFreeName();
    return Keep(leads);
}

// Keeps the listing, as a new file of this user's, under a name no cleanup takes (KeptPath); one that lost
// its name is copied first.
bool CAmStagedFile::Keep(Failure failure, int error) {
    if (m_nFolderFd < 0)
        return Fail(failure, error);
    if (m_store == Store::Apart) {
        // Made at its kept name, as the folder keeps every name.
        const std::string kept = CAmStagingName(m_name).MakeKept();
        const int fd = MakeAsRedirect(kept);
        if (fd < 0)
            return Fail(failure, error);
        if (CopyFileData(m_nFd, fd) == CopyFailure::None && SyncToDisk(fd))
            m_strKept = JoinPath(ParentPath(m_strTarget), DecodeFileName(kept));
        close(fd);
        return Fail(failure, error);
    }
    const bool lost = m_store == Store::Named && (m_tempName.empty() || !IsListingAt(m_tempName));
    if ((lost || m_store == Store::Given) && !WriteAnew())
        return Fail(failure, error);
    GiveNewFileAttributes();
    const std::string kept = PutAtNewName(true);
    if (!kept.empty())
        m_strKept = JoinPath(ParentPath(m_strTarget), DecodeFileName(kept));
    return Fail(failure, error);
}

// The target's name is free: the listing takes it as a new file, replacing nothing.
bool CAmStagedFile::TakeFreeName() {
    if (m_store == Store::Given && !WriteAnew())
        return Fail(Failure::System, errno);
    if (!GiveNewFileAttributes())
        return Keep(Failure::System, errno);
    if (!PutFree(m_name)) {
        if (errno == EEXIST)
            return Keep(Failure::Replaced);
        return Keep(Failure::System, errno);
    }
    if (!IsListingAt(m_name))
        return Keep(Failure::Replaced);
    return true;
}

// A listing written apart gets the free name as a new file, copied in; a kill during the copy leaves that
// file with the first part of it.
bool CAmStagedFile::CopyToNew() {
    const int fd = MakeAsRedirect(m_name);
    if (fd < 0)
        return errno == EEXIST ? Keep(Failure::Replaced) : Keep(Failure::System, errno);
    m_nReplacedFd = fd;
    return CopyIn();
}

bool CAmStagedFile::Replace() {
    // Held while the old file has the hidden name, so that no cleanup of another run takes it.
    (void)flock(m_nReplacedFd, LOCK_EX | LOCK_NB);
    // What the file at the target's name has now, read through the descriptor opened at the start. A named
    // listing carries it from the first change on, a nameless one from its hidden name on: from then it is
    // never given others.
    CAmFileAttributes given;
    if (!given.Read(m_nReplacedFd))
        return Keep(Failure::System, errno);
    if (m_store == Store::Named)
        m_store = Store::Given;
    if (!given.GiveTo(m_nFd, OwnAttribute()))
        return Keep(Failure::System, errno);
    // The listing has its hidden name before the check, so that nothing stands between the check and the
    // exchange: a file saved at the name until then is never swapped out.
    if (m_store == Store::Nameless) {
        m_tempName = PutAtNewName(false);
        if (m_tempName.empty())
            return Keep(Failure::System, errno);
        m_store = Store::Given;
    }
    if (const std::optional<bool> ended = UnlessTargetHolds(m_nReplacedFd))
        return *ended;
    if (Rename2(m_tempName, m_name, RENAME_EXCHANGE) == 0) {
        // What came out must be the file opened at the start, and what went in the listing, and the listing
        // must take what that file's owner changed meanwhile; else both go back.
        int error = 0;
        if (NameLeadsTo(m_tempName, m_nReplacedFd) == Failure::None && IsListingAt(m_name)) {
            if (TakeLaterChanges(given)) {
                unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
                m_tempName.clear();
                return true;
            }
            error = errno;
        }
        if (Rename2(m_tempName, m_name, RENAME_EXCHANGE) != 0)
            return Keep(Failure::System, errno);
        return error != 0 ? Keep(Failure::System, error) : Keep(Failure::Replaced);
    }
    const int error = errno;
    if (!IsListingAt(m_tempName))
        return Keep(Failure::Changed);
    // Removed since the check: the name is free.
    if (const std::optional<bool> ended = UnlessTargetHolds(m_nReplacedFd))
        return *ended;
    if (!CallRefused(error, RENAME_EXCHANGE))
        return Keep(Failure::System, error);
    // Without an exchange the name, checked to hold the file opened at the start, is renamed over.
    if (renameat(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, m_name.c_str()) != 0)
        return Keep(Failure::System, errno);
    m_tempName.clear();
    if (!IsListingAt(m_name))
        return Keep(Failure::Replaced);
    // The replaced file has no name left to go back to: a change that cannot be taken fails the run.
    if (!TakeLaterChanges(given))
        return Fail(Failure::System, errno);
    return true;
}

// A failed copy leaves the file as ">" leaves it, empty or with only the first part of the listing, or as
// it was where it could not be emptied, and keeps the listing; a copy whose file lost the target's name
// meanwhile is no delivery either.
bool CAmStagedFile::CopyIn() {
    const CopyFailure copied = WriteOver(m_nFd, m_nReplacedFd);
    const int error = errno;
    if (copied == CopyFailure::Unchanged)
        return Keep(Failure::Unchanged, error);
    if (copied != CopyFailure::None) {
        struct stat st {};
        if (fstat(m_nReplacedFd, &st) != 0 || !S_ISREG(st.st_mode))
            return Keep(Failure::System, error);
        return Keep(st.st_size == 0 ? Failure::Emptied : Failure::CutShort, error);
    }
    if (!SyncToDisk(m_nReplacedFd))
        return Keep(Failure::NotOnDisk, errno);
    if (const std::optional<bool> ended = UnlessTargetHolds(m_nReplacedFd))
        return *ended;
    return true;
}

// Written in place: the data reach the disk, and the name must still lead to the file written.
bool CAmStagedFile::FinishInPlace() {
    struct stat st {};
    if (fstat(m_nFd, &st) != 0)
        return Fail(Failure::System, errno);
    if (S_ISREG(st.st_mode) && !SyncToDisk(m_nFd))
        return Fail(Failure::System, errno);
    const Failure after = NameLeadsTo(m_name, m_nFd);
    if (after != Failure::None)
        return Fail(after);
    return true;
}

bool CAmStagedFile::Commit() {
    if (m_nFd < 0)
        return false;
    bool done = false;
    if (m_way == Way::InPlace)
        done = FinishInPlace();
    else if (GivenUpRun::ThisThreadsRunGivenUp())
        done = Fail(Failure::GivenUp);
    // The data reach the disk before the name does: after a crash the target is the old file or the new.
    else if (!SyncToDisk(m_nFd))
        done = Fail(Failure::System, errno);
    else if (!m_tempName.empty() && !IsListingAt(m_tempName))
        done = Keep(Failure::Changed);
    else if (m_way == Way::CopyIn)
        done = CopyIn();
    else if (m_way == Way::CopyToNew)
        done = CopyToNew();
    else if (m_nReplacedFd >= 0)
        done = Replace();
    else
        done = TakeFreeName();
    // A folder that may not be read (a drop box) is synced through its file system; a failure changes
    // nothing.
    if (m_way != Way::InPlace && m_nFolderFd >= 0 && (done || !m_strKept.isEmpty())) {
        const int folder = openat(m_nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || !SyncToDisk(folder))
            syncfs(m_nFd >= 0 ? m_nFd : m_nFolderFd);
        if (folder >= 0)
            close(folder);
    }
    Discard();
    return done;
}

// Drops the staged file and closes all.
void CAmStagedFile::Discard() {
    DropStaged();
    CloseIfOpen(m_nReplacedFd);
    CloseIfOpen(m_nFolderFd);
}

// A hidden name goes only while it is still the listing.
void CAmStagedFile::DropStaged() {
    if (!m_tempName.empty() && m_nFd >= 0 && IsListingAt(m_tempName))
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_store = Store::Named;
    CloseIfOpen(m_nFd);
}
