#include "platform/StagedFile.h"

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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Hidden names tried before a folder full of them is given up.
constexpr int kNameAttempts = 100;
// Hidden files that another run took for leftovers (before our lock) before we give up.
constexpr int kLockAttempts = 8;

std::atomic<bool> g_stageUnderNames{false};
std::atomic<bool> g_withoutExchange{false};

// fsync, where the file system keeps nothing to sync counted as done.
bool SyncToDisk(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// Brings the folder's names to disk. A folder that may not be read (a drop box: write and search only)
// cannot be opened to sync: its whole file system is synced through the file in it.
void SyncFolder(int folderFd, int fileFd) {
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        syncfs(fileFd);
        return;
    }
    SyncToDisk(fd);
    close(fd);
}

// The path that names the open file fd, for linkat.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The process's umask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        std::fclose(status);
    }
    return mask;
}

// The permissions ">" gives a new file in the folder: its default access list, where it has one, is
// applied instead of the umask (the group bits are its mask, or its owning group's entry without one).
mode_t NewFileMode(int folderFd) {
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } __attribute__((packed));
    const std::string folder = ProcPath(folderFd);
    const char* name = "system.posix_acl_default";
    std::vector<char> acl(
        static_cast<size_t>(std::max<ssize_t>(getxattr(folder.c_str(), name, nullptr, 0), 0)));
    const ssize_t size = acl.empty() ? -1 : getxattr(folder.c_str(), name, acl.data(), acl.size());
    if (size < 4 || (size - 4) % static_cast<ssize_t>(sizeof(Entry)) != 0)
        return 0666 & ~CurrentUmask();
    unsigned user = 0, group = 0, other = 0;
    int mask = -1;
    for (ssize_t pos = 4; pos < size; pos += static_cast<ssize_t>(sizeof(Entry))) {
        Entry entry{};
        std::memcpy(&entry, acl.data() + pos, sizeof entry);
        const unsigned perm = entry.perm & 7u;
        switch (entry.tag) {
        case 0x01:
            user = perm;
            break;
        case 0x04:
            group = perm;
            break;
        case 0x10:
            mask = static_cast<int>(perm);
            break;
        case 0x20:
            other = perm;
            break;
        default:
            break;
        }
    }
    const unsigned groupBits = mask >= 0 ? static_cast<unsigned>(mask) : group;
    return static_cast<mode_t>(0666 & ((user << 6) | (groupBits << 3) | other));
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

// renameat2 answered that it cannot do what its flags ask: a file system without them (FUSE, NFS), a
// kernel without the call, a seccomp filter that refuses it.
bool NoRenameFlags(int error) {
    return error == EINVAL || error == ENOSYS || error == EPERM;
}

// Renames from to to in the folder unless something stands at to. Without renameat2's flags, from is
// linked at to (which fails rather than replace) and then unlinked; only what cannot be linked (a folder,
// a file system without hard links) is looked at just before the rename. In that gap a folder can take
// the place only of an empty folder (a rename over a file fails); on a file system without hard links a
// file put at to would be replaced. to is a fresh random name or the name given back.
bool RenameNoReplace(int folderFd, const std::string& from, const std::string& to) {
    if (renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (!NoRenameFlags(errno))
        return false;
    if (linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) == 0) {
        unlinkat(folderFd, from.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return false;
    struct stat st {};
    if (fstatat(folderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0;
}

// Moves name to a new name that no cleanup takes (CAmStagingName::MakeKept); that name, empty on failure.
std::string MoveToKeptName(int folderFd, const std::string& name, const CAmStagingName& names) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string kept = names.MakeKept();
        if (RenameNoReplace(folderFd, name, kept))
            return kept;
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

void CAmStagedFile::StageUnderNamesForTests(bool named) {
    g_stageUnderNames = named;
}

void CAmStagedFile::ReplaceWithoutExchangeForTests(bool without) {
    g_withoutExchange = without;
}

CAmStagedFile::~CAmStagedFile() {
    Discard();
}

QString CAmStagedFile::HiddenPath() const {
    return m_tempName.empty() ? QString() : JoinPath(ParentPath(m_strTarget), DecodeFileName(m_tempName));
}

bool CAmStagedFile::Fail(Failure failure, int error) {
    m_failure = failure;
    m_nError = error;
    return false;
}

QString CAmStagedFile::ErrorText() const {
    return m_nError != 0 ? ErrnoText(m_nError) : QString();
}

bool CAmStagedFile::Begin(const QString& target, Mode mode,
                          const std::function<bool(int folderFd)>& folderIs) {
    Discard();
    m_mode = mode;
    m_failure = Failure::None;
    m_nError = 0;
    m_bMarked = false;
    m_nFinalMode = -1;
    m_strTarget = target;
    m_strKept.clear();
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
    m_name = EncodeFileName(PathFileName(target));
    const QString folder = ParentPath(target);
    m_nFolderFd = OpenLongPath(folder.isEmpty() ? std::string(".") : EncodeFileName(folder),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0)
        return Fail(errno == ENOENT || errno == ENOTDIR ? Failure::FolderMissing : Failure::System, errno);
    if (folderIs && !folderIs(m_nFolderFd))
        return Fail(Failure::FolderChanged);
    struct stat named {};
    if (fstatat(m_nFolderFd, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) // whether the name is free cannot be told
            return Fail(Failure::System, errno);
        if (!CreateStaged(-1))
            return false;
    } else {
        // Only a regular file of this user that carries the mark, opened once and kept: the commit replaces
        // that file and no other.
        // (A FIFO or a device is not even opened.)
        if (!S_ISREG(named.st_mode))
            return Fail(Failure::NotOwnListing);
        m_nReplacedFd = openat(m_nFolderFd, m_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        if (m_nReplacedFd < 0 || fstat(m_nReplacedFd, &opened) != 0 || !S_ISREG(opened.st_mode))
            return Fail(Failure::NotOwnListing);
        if (opened.st_uid != geteuid())
            return Fail(Failure::OtherUsersFile);
        if (!IsMarkedListing(m_nReplacedFd))
            return Fail(Failure::NotOwnListing);
        if (!CreateStaged(static_cast<int>(opened.st_mode & 0777)))
            return false;
        // The replaced listing's group goes to the new one, where allowed.
        if (opened.st_gid != getegid())
            (void)fchown(m_nFd, static_cast<uid_t>(-1), opened.st_gid);
    }
    m_bMarked = MarkAsListing(m_nFd);
    return true;
}

bool CAmStagedFile::BeginRedirect(const QString& target) {
    CAmOutputTarget output;
    const bool opened = output.Open(EncodeFileName(target));
    if (output.ThroughLinks())
        m_strTarget = JoinPath(DecodeFileName(output.FolderPath()), DecodeFileName(output.Name()));
    if (!opened)
        return Fail(output.LastFailure(), output.Error());
    // A file of unknown place (a link of /proc), with other names, a FIFO, a device: only writing into it
    // keeps what ">" keeps.
    const bool replaceable =
        output.Folder() >= 0 &&
        (!output.Exists() || (S_ISREG(output.Stat().st_mode) && output.Stat().st_nlink == 1));
    if (!replaceable)
        return WriteInPlace(output.TakeDescriptor());
    m_nFolderFd = output.TakeFolder();
    m_name = output.Name();
    if (!CreateStaged(-1)) {
        // Nothing can be made beside a file that this user may write: it is written in place.
        if (output.Exists() && m_failure == Failure::System &&
            (m_nError == EACCES || m_nError == EPERM || m_nError == EROFS))
            return WriteInPlace(output.TakeDescriptor());
        return false;
    }
    if (output.Exists())
        m_nReplacedFd = output.TakeDescriptor();
    return true;
}

bool CAmStagedFile::WriteInPlace(int fd) {
    // The descriptor then waits where writes wait (it was opened without). The writer empties a regular
    // file once it has something to put there.
    if (fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        close(fd);
        return Fail(Failure::System, error);
    }
    m_nFd = fd;
    m_bInPlace = true;
    return true;
}

bool CAmStagedFile::CreateStaged(int mode) {
    if (!g_stageUnderNames) {
        // No name: nobody can open it. It is made as any new file is (the umask, a default access list).
        const int fd = openat(m_nFolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Locked, so that no cleanup takes it for a leftover once it has a name.
            (void)flock(fd, LOCK_EX | LOCK_NB);
            if (mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
                const int error = errno;
                close(fd);
                return Fail(Failure::System, error);
            }
            m_nFd = fd;
            return true;
        }
        // A file system without O_TMPFILE (EISDIR from a kernel that lacks it).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(Failure::System, errno);
    }
    m_nFinalMode = mode >= 0 ? mode : static_cast<int>(NewFileMode(m_nFolderFd));
    return CreateNamed();
}

bool CAmStagedFile::CreateNamed() {
    const CAmStagingName hidden(m_name);
    RemoveAbandoned(m_nFolderFd, hidden);
    for (int attempt = 0, locks = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = hidden.Make();
        // No permissions for others (a default access list's mask then grants nobody anything) until the
        // listing is complete.
        const int fd =
            openat(m_nFolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
        m_nFd = fd;
        m_tempName = name;
        return true;
    }
    return Fail(Failure::System, EEXIST);
}

bool CAmStagedFile::StillOurs(const std::string& name) const {
    return NamesOpenFile(m_nFolderFd, name, m_nFd);
}

bool CAmStagedFile::LinkUnderHiddenName() {
    const CAmStagingName hidden(m_name);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = hidden.Make();
        if (linkat(AT_FDCWD, ProcPath(m_nFd).c_str(), m_nFolderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST)
            return Fail(Failure::System, errno);
    }
    return Fail(Failure::System, EEXIST);
}

// Gives the listing name where nothing stands there; errno tells why not. A hidden name it had goes.
bool CAmStagedFile::PutAt(const std::string& name) {
    if (!m_tempName.empty()) {
        if (renameat2(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, name.c_str(), RENAME_NOREPLACE) == 0) {
            m_tempName.clear();
            return true;
        }
        if (!NoRenameFlags(errno)) // without the flag the listing is linked instead
            return false;
    }
    if (linkat(AT_FDCWD, ProcPath(m_nFd).c_str(), m_nFolderFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (!m_tempName.empty() && StillOurs(m_tempName))
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    return true;
}

// The listing could not be put in place: it is kept under a name that no cleanup takes (KeptPath).
bool CAmStagedFile::Keep(Failure failure, int error) {
    const CAmStagingName names(m_name);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string kept = names.MakeKept();
        if (PutAt(kept)) {
            m_strKept = JoinPath(ParentPath(m_strTarget), DecodeFileName(kept));
            break;
        }
        if (errno != EEXIST)
            break;
    }
    return Fail(failure, error);
}

bool CAmStagedFile::Replace() {
    // Held while the old file has a hidden name, so that no cleanup of another run takes it.
    (void)flock(m_nReplacedFd, LOCK_EX | LOCK_NB);
    if (g_withoutExchange)
        return ReplaceWithoutExchange();
    if (m_tempName.empty() && !LinkUnderHiddenName())
        return false;
    if (renameat2(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, m_name.c_str(), RENAME_EXCHANGE) != 0) {
        if (NoRenameFlags(errno))
            return ReplaceWithoutExchange();
        return Fail(Failure::System, errno);
    }
    // What came out must be the file opened at the start, still open so that its number is no other's.
    if (NamesOpenFile(m_nFolderFd, m_tempName, m_nReplacedFd)) {
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
        m_tempName.clear();
        return true;
    }
    // Something else stood there: it goes back, and the listing is kept.
    if (renameat2(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, m_name.c_str(), RENAME_EXCHANGE) != 0)
        return Fail(Failure::System, errno);
    return Keep(Failure::Replaced);
}

// The file at the name moves aside to a hidden name; only where that is the file opened at the start does
// the listing take the name, which then is free (linkat fails rather than replace).
bool CAmStagedFile::ReplaceWithoutExchange() {
    const CAmStagingName hidden(m_name);
    const std::string aside = hidden.Make();
    if (!RenameNoReplace(m_nFolderFd, m_name, aside))
        return errno == ENOENT ? Keep(Failure::Replaced) : Fail(Failure::System, errno);
    if (!NamesOpenFile(m_nFolderFd, aside, m_nReplacedFd)) {
        // Something else had been put there: it goes back (or, with the name taken again, keeps a name).
        if (!RenameNoReplace(m_nFolderFd, aside, m_name))
            MoveToKeptName(m_nFolderFd, aside, hidden);
        return Keep(Failure::Replaced);
    }
    if (PutAt(m_name)) {
        if (NamesOpenFile(m_nFolderFd, aside, m_nReplacedFd))
            unlinkat(m_nFolderFd, aside.c_str(), 0);
        return true;
    }
    // The name was taken while it was free: the file opened keeps a name too.
    const int error = errno;
    if (!RenameNoReplace(m_nFolderFd, aside, m_name))
        MoveToKeptName(m_nFolderFd, aside, hidden);
    return error == EEXIST ? Keep(Failure::Replaced) : Keep(Failure::System, error);
}

// Where the listing cannot take what ">" keeps of the file it replaces, it is copied into that file. A
// failed copy keeps the listing.
bool CAmStagedFile::CopyIntoReplaced() {
    if (WriteOver(m_nFd, m_nReplacedFd) != CopyFailure::None || !SyncToDisk(m_nReplacedFd))
        return Keep(Failure::System, errno);
    return true;
}

bool CAmStagedFile::Commit() {
    if (m_nFd < 0)
        return false;
    if (m_bInPlace) {
        struct stat st {};
        const bool synced = fstat(m_nFd, &st) == 0 && (!S_ISREG(st.st_mode) || SyncToDisk(m_nFd));
        const int error = errno;
        Discard();
        return synced || Fail(Failure::System, error);
    }
    if (GivenUpRun::ThisThreadsRunGivenUp()) {
        Discard();
        return Fail(Failure::GivenUp);
    }
    // The data reach the disk before the name does: after a crash the target is the old file or the
    // complete new one.
    bool done = SyncToDisk(m_nFd) || Fail(Failure::System, errno);
    // A hidden file must still be the one written; it gets its permissions once complete.
    if (done && !m_tempName.empty() && !StillOurs(m_tempName)) {
        m_tempName.clear();
        done = Fail(Failure::Changed);
    }
    if (done && m_mode == Mode::FollowLinks && m_nReplacedFd >= 0) {
        // A hidden file takes what ">" keeps only once complete; where it cannot, it is copied in.
        done = TakeOverAttributes(m_nReplacedFd, m_nFd) ? Replace() : CopyIntoReplaced();
    } else if (done) {
        if (m_nFinalMode >= 0 && fchmod(m_nFd, static_cast<mode_t>(m_nFinalMode)) != 0)
            done = Fail(Failure::System, errno);
        else if (m_nReplacedFd >= 0)
            done = Replace();
        else if (!PutAt(m_name))
            done = errno == EEXIST ? Keep(Failure::Replaced) : Fail(Failure::System, errno);
    }
    // Once the listing has its name, a folder that cannot be brought to disk changes nothing of it.
    if (done || !m_strKept.isEmpty())
        SyncFolder(m_nFolderFd, m_nFd);
    const Failure failure = m_failure;
    const int error = m_nError;
    Discard();
    return done || Fail(failure, error);
}

// Drops the staged file (a hidden name goes only while it is still the file written) and closes all.
void CAmStagedFile::Discard() {
    if (!m_tempName.empty() && m_nFd >= 0 && StillOurs(m_tempName))
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_bInPlace = false;
    for (int* fd : {&m_nFd, &m_nReplacedFd, &m_nFolderFd})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}
