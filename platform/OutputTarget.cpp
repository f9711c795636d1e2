#include "platform/OutputTarget.h"

#include "platform/GivenUpRun.h"
#include "platform/PosixFile.h"
#include "platform/StopRequest.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kFifoRetryMs = 25; // a FIFO without reader is tried again, so that a stop reaches the wait
constexpr int kMaxLinks = 40;    // links followed by their text, as the kernel counts them

// The write-only open of ">", without O_TRUNC. What the look found is opened without O_CREAT, so that a
// name that went meanwhile is not made again (ENOENT); the checks O_CREAT would make of it in a sticky
// folder are made apart (ProtectedInStickyFolder).
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int kCreateFlags = kOpenFlags | O_CREAT;

bool NamesAFolder(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

// The first character of a kernel setting under /proc/sys; unknown where it cannot be read.
char ReadSetting(const char* path, char unknown) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unknown;
    char value = unknown;
    if (read(fd, &value, 1) != 1)
        value = unknown;
    close(fd);
    return value;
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
    if (fstat(folderFd, &folder) != 0 || fstatat(folderFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode) || (folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) ||
        link.st_uid == geteuid() || link.st_uid == folder.st_uid)
        return false;
    // Where the setting cannot be read, the kernel's answer stands for it.
    return ReadSetting("/proc/sys/fs/protected_symlinks", '1') != '0';
}

// Whether the kernel keeps ">" (an open with O_CREAT) from opening the existing file in folderFd: in a sticky
// folder, a file owned neither by this user nor by the folder's owner, where others may write the folder: a
// regular file or FIFO as fs.protected_regular or fs.protected_fifos says (at setting 2 also where only the
// group may write), any other kind always.
bool ProtectedInStickyFolder(int folderFd, const struct stat& file) {
    struct stat folder {};
    // A folder is refused as such (EISDIR) before this is asked.
    if (S_ISDIR(file.st_mode) || fstat(folderFd, &folder) != 0 || !(folder.st_mode & S_ISVTX) ||
        file.st_uid == geteuid() || file.st_uid == folder.st_uid)
        return false;
    const bool othersWrite = (folder.st_mode & S_IWOTH) != 0;
    const char* setting = nullptr;
    if (S_ISREG(file.st_mode))
        setting = "/proc/sys/fs/protected_regular";
    else if (S_ISFIFO(file.st_mode))
        setting = "/proc/sys/fs/protected_fifos";
    else
        return othersWrite;
    // Where the setting cannot be read, the lower of the protections stands for it.
    const char level = ReadSetting(setting, '1');
    if (level == '0')
        return false;
    return othersWrite || (level >= '2' && (folder.st_mode & S_IWGRP) != 0);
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

bool CAmOutputTarget::Fail(StagingFailure why, int error) {
    Reset();
    m_failure = why;
    m_error = error;
    return false;
}

void CAmOutputTarget::Reset() {
    if (m_folderFd >= 0)
        close(std::exchange(m_folderFd, -1));
    if (m_fd >= 0)
        close(std::exchange(m_fd, -1));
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
    if (probe < 0 && errno == ENOENT)
        return true; // a new file, made by the caller
    if (probe < 0)
        return Fail(StagingFailure::System, errno);
    struct stat named {};
    if (fstat(probe, &named) != 0) {
        const int error = errno;
        close(probe);
        return Fail(StagingFailure::System, error);
    }
    if (betweenLooks)
        betweenLooks();
    bool opened = false;
    if (S_ISLNK(named.st_mode))
        opened = OpenThroughLink();
    else
        opened = OpenLastName(probe, named);
    close(probe);
    return opened;
}

bool CAmOutputTarget::OpenLastName(int look, const struct stat& expected) {
    // A name that is no link is opened through its look, once the sticky-folder rule lets ">" open it: what
    // is put at the name meanwhile is never opened, and the name must still lead to what was.
    if (ProtectedInStickyFolder(m_folderFd, expected))
        return Fail(StagingFailure::System, EACCES);
    const std::string through = DescriptorLink(look);
    if (!OpenWaitingForReader([&through] { return open(through.c_str(), kOpenFlags); }, expected))
        return false;
    struct stat named {};
    if (fstatat(m_folderFd, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameObject(named, m_stat))
        return Fail(StagingFailure::Changed, 0);
    return true;
}

bool CAmOutputTarget::OpenThroughLink() {
    // The kernel's walk of the links, with its rules (fs.protected_symlinks) and its count: a look that
    // opens nothing, so that what the rule refuses is never opened for writing.
    const int look = OpenLongPath(m_path, O_PATH | O_CLOEXEC);
    if (look < 0) {
        // Too many links, or one fs.protected_symlinks refuses; any other refusal is the one ">" gets.
        if (errno == ELOOP || (errno == EACCES && ProtectedLink(m_folderFd, m_name)))
            return Fail(StagingFailure::LinkRefused, errno);
        return OpenAsTheShellDoes();
    }
    struct stat end {};
    bool opened = false;
    if (fstat(look, &end) != 0)
        opened = Fail(StagingFailure::System, errno);
    else if (S_ISDIR(end.st_mode))
        opened = Fail(StagingFailure::TargetIsFolder, EISDIR);
    else if (LocateEndOfLinks(end)) {
        // Opened through the look: the very object judged, whatever its name leads to now.
        const std::string through = DescriptorLink(look);
        opened = OpenWaitingForReader([&through] { return open(through.c_str(), kOpenFlags); }, end);
    }
    close(look);
    return opened;
}

bool CAmOutputTarget::OpenWaitingForReader(const std::function<int()>& openIt, const struct stat& expected) {
    int fd = openIt();
    // A FIFO without reader: ">" waits for one.
    while (fd < 0 && errno == ENXIO && S_ISFIFO(expected.st_mode)) {
        if (ProcessStopRequested() || GivenUpRun::ThisThreadsRunGivenUp())
            return Fail(StagingFailure::Stopped, EINTR);
        poll(nullptr, 0, kFifoRetryMs);
        fd = openIt();
    }
    if (fd < 0) {
        // The name went, or became a link, since it was looked at.
        if (errno == ENOENT || errno == ELOOP)
            return Fail(StagingFailure::Changed, 0);
        return Fail(errno == EISDIR ? StagingFailure::TargetIsFolder : StagingFailure::System, errno);
    }
    m_fd = fd;
    if (fstat(fd, &m_stat) != 0)
        return Fail(StagingFailure::System, errno);
    if (!SameObject(m_stat, expected))
        return Fail(StagingFailure::Changed, 0);
    return true;
}

bool CAmOutputTarget::OpenAsTheShellDoes() {
    // Nothing at the end of the links: the kernel's O_CREAT makes the file through them, as ">" does.
    const int fd = OpenLongPath(m_path, kCreateFlags, 0666);
    if (fd < 0 && errno == ENOENT) {
        // A link to a folder that does not exist: the folder is named.
        const CAmLinkEnd end = FollowEndLinks(fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0), m_folderPath, m_name);
        m_bThroughLinks = end.folderFd < 0 && end.links > 0 && !end.name.empty();
        if (end.folderFd >= 0)
            close(end.folderFd);
        if (m_bThroughLinks) {
            m_folderPath = end.folderPath;
            m_name = end.name;
            return Fail(StagingFailure::FolderMissing, ENOENT);
        }
        return Fail(StagingFailure::System, ENOENT);
    }
    if (fd < 0)
        return Fail(errno == EISDIR ? StagingFailure::TargetIsFolder : StagingFailure::System, errno);
    m_fd = fd;
    close(std::exchange(m_folderFd, -1));
    if (fstat(fd, &m_stat) != 0)
        return Fail(StagingFailure::System, errno);
    return true;
}

// The folder the walk of the links ends in takes the place of the path's own, where the name there is the
// object looked at; the sticky-folder rule is that folder's. A name that no longer leads to that object (its
// owner moved it, or changed a link on the way) refuses the run: what it is now is no longer what was looked
// at. A descriptor's link under /proc has no folder to judge: its place is unknown and it is written in
// place.
bool CAmOutputTarget::LocateEndOfLinks(const struct stat& looked) {
    CAmLinkEnd end = FollowEndLinks(std::exchange(m_folderFd, -1), m_folderPath, m_name);
    if (end.onProc) {
        close(end.folderFd);
        return true;
    }
    struct stat named {};
    if (end.folderFd < 0 || fstatat(end.folderFd, end.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameObject(named, looked)) {
        if (end.folderFd >= 0)
            close(end.folderFd);
        return Fail(StagingFailure::LinkEndMoved, 0);
    }
    m_folderFd = end.folderFd;
    m_bThroughLinks = end.links > 0;
    m_name = end.name;
    m_folderPath = end.folderPath;
    if (ProtectedInStickyFolder(m_folderFd, looked))
        return Fail(StagingFailure::System, EACCES);
    return true;
}
