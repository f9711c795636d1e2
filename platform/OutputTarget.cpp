#include "platform/OutputTarget.h"

#include "platform/GivenUpRun.h"
#include "platform/OwnerLock.h"
#include "platform/PosixFile.h"
#include "platform/StopRequest.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kFifoRetryMs = 25; // a FIFO without reader is tried again, so that a stop reaches the wait
constexpr int kMaxLinks = 40;    // links followed by their text, as the kernel counts them

// The write-only open of ">", without O_TRUNC: O_CREAT stays for its checks of an existing file in a
// sticky folder (fs.protected_regular, fs.protected_fifos). It is used only on what exists; should that
// have gone meanwhile, the file it makes has no permissions and is removed again.
constexpr int kWriteFlags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

bool NamesAFolder(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

std::string JoinText(const std::string& folder, const std::string& relative) {
    if (relative == ".")
        return folder;
    return folder.empty() || folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// Whether fs.protected_symlinks keeps this user from following the link name in folderFd: a link in a
// sticky, world-writable folder that neither this user nor the folder's owner owns.
bool ProtectedLink(int folderFd, const std::string& name) {
    struct stat folder {};
    struct stat link {};
    char setting = '1'; // where the setting cannot be read, the kernel's answer stands for it
    if (fstat(folderFd, &folder) != 0 || fstatat(folderFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode) || (folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) ||
        link.st_uid == geteuid() || link.st_uid == folder.st_uid)
        return false;
    std::ifstream("/proc/sys/fs/protected_symlinks").get(setting);
    return setting != '0';
}

} // namespace

void SplitLastName(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

CAmLinkEnd FollowEndLinks(int folderFd, std::string folderPath, std::string name) {
    CAmLinkEnd end;
    for (; folderFd >= 0 && end.links <= kMaxLinks; ++end.links) {
        struct statfs fs {};
        struct stat st {};
        std::string text(PATH_MAX + 1, '\0');
        std::string textFolder;
        end.onProc = fstatfs(folderFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
        if (end.onProc || fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            end.folderFd = folderFd;
            end.folderPath = folderPath;
            end.name = name;
            return end;
        }
        const ssize_t n = readlinkat(folderFd, name.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<size_t>(n) >= text.size())
            break;
        text.resize(static_cast<size_t>(n));
        SplitLastName(text, textFolder, name);
        if (NamesAFolder(name))
            break;
        const int next = openat(text[0] == '/' ? AT_FDCWD : folderFd, (textFolder + "/.").c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folderFd);
        folderFd = next;
        folderPath = text[0] == '/' ? textFolder : JoinText(folderPath, textFolder);
        end.folderPath = folderPath; // a folder that cannot be reached is named still
        end.name = name;
    }
    if (folderFd >= 0)
        close(folderFd);
    return end;
}

void CAmOutputTarget::Reset() {
    for (int* fd : {&m_folderFd, &m_fd})
        if (*fd >= 0)
            close(std::exchange(*fd, -1));
}

bool CAmOutputTarget::Open(const std::string& path, void (*betweenLooks)()) {
    Reset();
    m_bThroughLinks = false;
    m_failure = StagingFailure::None;
    m_error = 0;
    m_path = path;
    SplitLastName(path, m_folderPath, m_name);
    // A path ending in a folder's name is a folder: ">" refuses it with EISDIR before it looks.
    if (NamesAFolder(m_name))
        return Fail(StagingFailure::TargetIsFolder, EISDIR);
    // FOLDER/. : a link that names the folder is walked as any folder on the way is.
    m_folderFd = OpenLongPath(m_folderPath + "/.", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return Fail(errno == ENOENT || errno == ENOTDIR ? StagingFailure::FolderMissing
                                                        : StagingFailure::System,
                    errno);
    // Held open until what stands there is opened, so that its inode number cannot pass to another file.
    const int probe = openat(m_folderFd, m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0)
        return errno == ENOENT || Fail(StagingFailure::System, errno); // a new file, made by the caller
    struct stat named {};
    const bool looked = fstat(probe, &named) == 0;
    if (looked && betweenLooks)
        betweenLooks();
    const bool opened = !looked                  ? Fail(StagingFailure::System, errno)
                        : S_ISLNK(named.st_mode) ? OpenThroughLink()
                                                 : OpenLastName(kWriteFlags | O_NOFOLLOW, named);
    close(probe);
    return opened;
}

bool CAmOutputTarget::OpenLastName(int flags, const struct stat& expected) {
    // A name that is no link is opened in its folder; a link by the kernel's walk of the whole path.
    const auto openIt = [&] {
        return (flags & O_NOFOLLOW) ? openat(m_folderFd, m_name.c_str(), flags, 0)
                                    : OpenLongPath(m_path, flags, 0);
    };
    int fd = openIt();
    // A FIFO without reader: ">" waits for one.
    while (fd < 0 && errno == ENXIO && S_ISFIFO(expected.st_mode)) {
        if (ProcessStopRequested() || GivenUpRun::ThisThreadsRunGivenUp())
            return Fail(StagingFailure::Stopped, EINTR);
        poll(nullptr, 0, kFifoRetryMs);
        fd = openIt();
    }
    if (fd < 0) {
        if (errno == ELOOP && (flags & O_NOFOLLOW)) // the name became a link meanwhile
            return Fail(StagingFailure::Changed, 0);
        return Fail(errno == EISDIR ? StagingFailure::TargetIsFolder : StagingFailure::System, errno);
    }
    m_fd = fd;
    if (fstat(fd, &m_stat) != 0)
        return Fail(StagingFailure::System, errno);
    if (!(flags & O_NOFOLLOW))
        LocateEndOfLinks();
    if (SameObject(m_stat, expected))
        return true;
    // What was looked at went meanwhile and O_CREAT made an empty file without permissions: it goes again.
    if (S_ISREG(m_stat.st_mode) && m_stat.st_size == 0 && (m_stat.st_mode & 07777) == 0 &&
        m_stat.st_uid == geteuid() && m_folderFd >= 0 && NamesOpenFile(m_folderFd, m_name, m_fd))
        unlinkat(m_folderFd, m_name.c_str(), 0);
    return Fail(StagingFailure::Changed, 0);
}

bool CAmOutputTarget::OpenThroughLink() {
    // The kernel's walk of the links, with its rules (fs.protected_symlinks) and its count.
    const int probe = OpenLongPath(m_path, O_PATH | O_CLOEXEC);
    if (probe < 0) {
        // Too many links, or one fs.protected_symlinks refuses; any other refusal is the one ">" gets.
        if (errno == ELOOP || (errno == EACCES && ProtectedLink(m_folderFd, m_name)))
            return Fail(StagingFailure::LinkRefused, errno);
        return OpenAsTheShellDoes();
    }
    struct stat end {};
    const bool opened =
        fstat(probe, &end) == 0 ? OpenLastName(kWriteFlags, end) : Fail(StagingFailure::System, errno);
    close(probe);
    return opened;
}

bool CAmOutputTarget::OpenAsTheShellDoes() {
    // Nothing at the end of the links: the kernel's O_CREAT makes the file through them, as ">" does.
    const int fd = OpenLongPath(m_path, kWriteFlags, 0666);
    if (fd < 0 && errno == ENOENT) {
        // A link to a folder that does not exist: the folder is named.
        const CAmLinkEnd end = FollowEndLinks(fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0), m_folderPath, m_name);
        m_bThroughLinks = end.folderFd < 0 && end.links > 0 && !end.name.empty();
        if (end.folderFd >= 0)
            close(end.folderFd);
        m_folderPath = m_bThroughLinks ? end.folderPath : m_folderPath;
        m_name = m_bThroughLinks ? end.name : m_name;
        return Fail(m_bThroughLinks ? StagingFailure::FolderMissing : StagingFailure::System, ENOENT);
    }
    if (fd < 0)
        return Fail(errno == EISDIR ? StagingFailure::TargetIsFolder : StagingFailure::System, errno);
    m_fd = fd;
    close(std::exchange(m_folderFd, -1));
    return fstat(fd, &m_stat) == 0 || Fail(StagingFailure::System, errno);
}

void CAmOutputTarget::LocateEndOfLinks() {
    // The place of the file the kernel opened, taken only where its name there is that very file.
    CAmLinkEnd end = FollowEndLinks(m_folderFd, m_folderPath, m_name);
    m_folderFd = -1;
    struct stat st {};
    if (end.folderFd < 0 || end.onProc ||
        fstatat(end.folderFd, end.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameObject(st, m_stat)) {
        if (end.folderFd >= 0)
            close(end.folderFd);
        return;
    }
    m_folderFd = end.folderFd;
    m_bThroughLinks = end.links > 0;
    m_name = end.name;
    m_folderPath = end.folderPath;
}
