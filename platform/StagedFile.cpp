#include "platform/StagedFile.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "platform/ListingMark.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;
// Hidden names tried before a folder full of them is given up.
constexpr int kNameAttempts = 100;
// Hidden files that another run took for leftovers (before our lock) before we give up.
constexpr int kLockAttempts = 8;

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The hidden name of a target: "." + its name + "-" + six letters or digits + its extension.
struct HiddenName {
    std::string head;
    std::string tail;

    explicit HiddenName(const std::string& name) : head("." + name + "-") {
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            tail = name.substr(dot);
    }

    std::string Make() const {
        std::string name = head;
        for (int i = 0; i < 6; ++i)
            name +=
                kNameLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kNameLetters - 1))];
        return name + tail;
    }

    bool Matches(const std::string& name) const {
        if (name.size() != head.size() + 6 + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        for (size_t i = head.size(); i < head.size() + 6; ++i) {
            const char c = name[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    }
};

// Removes the hidden files of this name that a writer left behind when it was killed: those whose writer
// has ended (nobody holds their lock). A running writer's file is locked and stays.
void RemoveAbandoned(int folderFd, const HiddenName& hidden) {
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
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (!OpenFolder(path))
            return false;
        struct stat st {};
        if (fstatat(m_nFolderFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || Fail(Failure::System, errno);
        if (!S_ISLNK(st.st_mode))
            return true;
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

bool CAmStagedFile::CreateTemporary(const QString& target, bool replacing, const struct stat& replaced) {
    const HiddenName hidden(m_name);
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
        struct stat opened {};
        struct stat named {};
        const bool locked = (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                            fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
                            fstatat(m_nFolderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                            SameObject(opened, named);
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
            MarkAsListing(fd);
        m_nLockFd = fd;
        m_tempName = name;
        m_strTemp = JoinPath(ParentPath(target), DecodeFileName(name));
        return true;
    }
    return Fail(Failure::System, EEXIST);
}

bool CAmStagedFile::Begin(const QString& target, Mode mode) {
    Discard();
    m_mode = mode;
    m_failure = Failure::None;
    m_nError = 0;
    if (GivenUpRun::ThisThreadsRunGivenUp())
        return Fail(Failure::GivenUp);
    if (mode == Mode::FollowLinks ? !ResolveLinks(target) : !OpenFolder(target))
        return false;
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
    if (!CreateTemporary(m_strTarget, exists && S_ISREG(st.st_mode), st)) {
        Close();
        return false;
    }
    return true;
}

bool CAmStagedFile::Commit() {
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
    if (renameat(m_nFolderFd, m_tempName.c_str(), m_nFolderFd, m_name.c_str()) != 0) {
        const int error = errno;
        Discard();
        return Fail(Failure::System, error);
    }
    m_tempName.clear();
    m_strTemp.clear();
    Close();
    return true;
}

void CAmStagedFile::Discard() {
    if (!m_tempName.empty() && m_nFolderFd >= 0)
        unlinkat(m_nFolderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_strTemp.clear();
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
