#include "shellext/SelectionFolder.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = "ambrelon-selection-";
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 6;
constexpr size_t kCheckLength = 4;
constexpr int kNameAttempts = 100; // new names tried before the base folder is given up
constexpr char kMakeFailed[] = "Error creating temp file.";

std::string SystemReason(const std::string& path, int error) {
    return "\n" + path + ": " + std::strerror(error);
}

// The folder the selection folders go into, without a trailing "/".
std::string Base() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = g_getenv(variable);
        if (value && value[0] == '/') {
            std::string base = value;
            while (base.size() > 1 && base.back() == '/')
                base.pop_back();
            return base;
        }
    }
    return "/tmp";
}

// The check characters of the random part of a name: the start of a SHA-256 of it (hexadecimal).
std::string Check(const std::string& random) {
    const std::string text = std::string("ambrelon selection folder|") + random;
    gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), -1);
    const std::string check(sum, kCheckLength);
    g_free(sum);
    return check;
}

std::string RandomLetters() {
    std::string random;
    for (size_t i = 0; i < kRandomLength; ++i)
        random += kLetters[g_random_int_range(0, static_cast<gint32>(sizeof kLetters - 1))];
    return random;
}

std::string MakeName() {
    const std::string random = RandomLetters();
    return kPrefix + random + Check(random);
}

// Whether flock failed because the file system keeps no locks (NFS without its lock manager: ENOLCK),
// rather than because another process holds the lock.
bool NoLocksKept(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// Gives the folder open at fd, this user's own, the mode 0700 whatever the umask (the cleanup takes only
// folders of exactly this mode); false with error set where it cannot or the mode stays another.
bool MakePrivate(int fd, const std::string& path, std::string& error) {
    struct stat st {};
    if (fchmod(fd, 0700) != 0 || fstat(fd, &st) != 0) {
        error = kMakeFailed + SystemReason(path, errno);
        return false;
    }
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = std::string(kMakeFailed) + "\n" + path + ": its mode stays " + mode + ", not 0700";
        return false;
    }
    return true;
}

// Whether name in folderFd (no link followed) is still the object open at fd.
bool StillNamed(int folderFd, const char* name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes what the folder open at fd holds (a launch puts one file there); false when something stays.
bool RemoveFiles(int fd) {
    const int listFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removed = unlinkat(fd, entry->d_name, 0) == 0 && removed;
    }
    closedir(dir);
    return removed;
}

} // namespace

SelectionFolder::~SelectionFolder() {
    if (m_fd >= 0)
        close(m_fd);
}

bool SelectionFolder::IsFolderName(const std::string& name) {
    const size_t prefix = sizeof kPrefix - 1;
    if (name.size() != prefix + kRandomLength + kCheckLength || name.compare(0, prefix, kPrefix) != 0)
        return false;
    const std::string random = name.substr(prefix, kRandomLength);
    if (random.find_first_not_of(kLetters) != std::string::npos)
        return false;
    return name.compare(prefix + kRandomLength, kCheckLength, Check(random)) == 0;
}

int SelectionFolder::RemoveAbandoned(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return 0;
    const int baseFd = dirfd(dir);
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsFolderName(entry->d_name))
            continue;
        const int fd = openat(baseFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Only one as Make leaves it, and in nobody's hands; the lock is kept while it is removed.
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                if (StillNamed(baseFd, entry->d_name, fd) && RemoveFiles(fd) &&
                    unlinkat(baseFd, entry->d_name, AT_REMOVEDIR) == 0)
                    ++removed;
            } else if (NoLocksKept(errno)) {
                // Nothing tells whether its program still runs: only an empty folder goes, whose program
                // has read and removed its selection (the kernel removes no folder with a file in it). A
                // launch that made it an instant ago and has not yet made its file there says that the
                // file could not be made.
                if (StillNamed(baseFd, entry->d_name, fd) &&
                    unlinkat(baseFd, entry->d_name, AT_REMOVEDIR) == 0)
                    ++removed;
            }
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}

bool SelectionFolder::Make(std::string& error) {
    const std::string base = Base();
    RemoveAbandoned(base);
    // Why the last name tried was given up, for the message where every one was.
    std::string lastPath = base;
    int lastReason = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = base + "/" + MakeName();
        if (mkdir(path.c_str(), 0700) != 0) {
            if (errno != EEXIST) {
                error = kMakeFailed + SystemReason(path, errno);
                return false;
            }
            lastPath = path;
            lastReason = EEXIST;
            continue;
        }
        // Where others may rename entries of the base folder, another user may have put his own folder at
        // the name since the mkdir: what was opened is checked, and only it is used from here on. Whatever
        // stands at the name is left alone where it is not the user's own.
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = kMakeFailed + SystemReason(path, errno);
            return false;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            error = kMakeFailed + SystemReason(path, errno);
            close(fd);
            return false;
        }
        if (st.st_uid != geteuid()) {
            error = std::string(kMakeFailed) + "\n" + path +
                    ": the folder at this name is another user's (uid " + std::to_string(st.st_uid) +
                    "), not the one made here";
            close(fd);
            return false;
        }
        if (!MakePrivate(fd, path, error)) {
            if (StillNamed(AT_FDCWD, path.c_str(), fd))
                rmdir(path.c_str());
            close(fd);
            return false;
        }
        // Another launch may have taken the new folder for an abandoned one before it was locked: the lock
        // then fails or the name is gone, and another name is tried. Where the file system keeps no locks,
        // the folder goes on unlocked (see the header).
        const int lockError = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (lockError != 0 && !NoLocksKept(lockError)) {
            close(fd);
            if (lockError != EWOULDBLOCK) {
                error = kMakeFailed + SystemReason(path, lockError);
                return false;
            }
            lastPath = path;
            lastReason = lockError;
            continue;
        }
        if (!StillNamed(AT_FDCWD, path.c_str(), fd)) {
            close(fd);
            lastPath = path;
            lastReason = ENOENT;
            continue;
        }
        m_path = path;
        m_fd = fd;
        return true;
    }
    error = kMakeFailed + SystemReason(lastPath, lastReason);
    return false;
}

int SelectionFolder::NewFile(std::string& name) const {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = "ambrelon-" + RandomLetters() + ".ams";
        const int fd = openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void SelectionFolder::Remove() {
    if (m_fd < 0)
        return;
    RemoveFiles(m_fd);
    if (StillNamed(AT_FDCWD, m_path.c_str(), m_fd))
        rmdir(m_path.c_str());
    close(m_fd);
    m_fd = -1;
}
