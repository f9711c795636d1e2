#include "shellext/SelectionFolder.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = "ambrelon-selection-";
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 6;
constexpr size_t kCheckLength = 4;
constexpr int kNameAttempts = 100; // new names tried before the base folder is given up
constexpr char kFilePrefix[] = "ambrelon-";
constexpr char kFileSuffix[] = ".ams";
constexpr char kMakeFailed[] = "Error creating temp file.";
constexpr long long kNanoseconds = 1000000000;
// How long a time of making may lag the clock read before the making (file systems that keep coarse
// times), in nanoseconds.
constexpr long long kTimeSlack = kNanoseconds;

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

// The mode bits that a folder made in the folder open at baseFd gets whatever mode its mkdir asks: the
// set-group-id bit of a shared group folder (mode 2775 or 3777), which the kernel passes on to every folder
// made in it. Nothing else is passed on.
mode_t InheritedBits(int baseFd) {
    struct stat st {};
    return fstat(baseFd, &st) == 0 ? (st.st_mode & S_ISGID) : 0;
}

// Gives the folder open at fd, this user's own, the mode 0700 whatever the umask and the bits the base
// folder passed on; false with error set where it cannot or the mode stays another.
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

// Calls act with the name of each entry of the folder open at fd (without "." and ".."), read through an
// open description of its own; false where the folder cannot be read to its end.
bool ForEachEntry(int fd, const std::function<void(const char*)>& act) {
    const int listFd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listFd >= 0)
            close(listFd);
        errno = error;
        return false;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            act(entry->d_name);
    }
    closedir(dir);
    errno = error;
    return error == 0;
}

// Removes from the folder open at fd the selection files a launch makes there: regular files of this
// user's with one link, named as NewFile names them. Nothing else in it is touched.
void RemoveSelectionFiles(int fd) {
    ForEachEntry(fd, [fd](const char* name) {
        struct stat st {};
        if (SelectionFolder::IsFileName(name) && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1)
            unlinkat(fd, name, 0);
    });
}

// Why the folder open at fd is not the one a mkdir with mode 0700 made an instant ago (the clock read
// before it in madeAfter) in a base folder that passes on the bits inherited; empty where it may be.
// Another user who may rename entries of the base folder can put any folder there, the user's own among
// them: the one made is this user's, holds nothing, has no mode bit beyond 0700 and those inherited (the
// umask and a default access list only take bits away), and was made after the clock was read, where the
// file system keeps times of making.
std::string NotTheFolderMade(int fd, const timespec& madeAfter, mode_t inherited) {
    struct statx stx {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return std::strerror(errno);
    if (stx.stx_uid != geteuid()) {
        return "the folder at this name is another user's (uid " + std::to_string(stx.stx_uid) +
               "), not the one made here";
    }
    if ((stx.stx_mode & 07777 & ~(0700u | inherited)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(stx.stx_mode & 07777));
        return std::string("the folder at this name has the mode ") + mode +
               ", which no folder made with 0700 has: not the one made here";
    }
    const long long made = stx.stx_btime.tv_sec * kNanoseconds + stx.stx_btime.tv_nsec;
    const long long after = madeAfter.tv_sec * kNanoseconds + madeAfter.tv_nsec;
    if ((stx.stx_mask & STATX_BTIME) != 0 && made + kTimeSlack < after)
        return "the folder at this name was made before this launch made its own: not the one made here";
    bool empty = true;
    if (!ForEachEntry(fd, [&empty](const char*) { empty = false; }))
        return "the folder at this name cannot be read: " + std::string(std::strerror(errno));
    if (!empty)
        return "the folder at this name holds files: not the one made here";
    return std::string();
}

} // namespace

SelectionFolder::~SelectionFolder() {
    if (m_fd >= 0)
        close(m_fd);
    if (m_baseFd >= 0)
        close(m_baseFd);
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

bool SelectionFolder::IsFileName(const std::string& name) {
    const size_t prefix = sizeof kFilePrefix - 1;
    const size_t suffix = sizeof kFileSuffix - 1;
    return name.size() == prefix + kRandomLength + suffix && name.compare(0, prefix, kFilePrefix) == 0 &&
           name.compare(prefix + kRandomLength, suffix, kFileSuffix) == 0 &&
           name.substr(prefix, kRandomLength).find_first_not_of(kLetters) == std::string::npos;
}

int SelectionFolder::RemoveAbandoned(int baseFd) {
    int removed = 0;
    // A folder made here has the bits the base folder passes on until its fchmod: one whose launch ended
    // before that (an older build refused such a folder) was left with them.
    const mode_t inherited = InheritedBits(baseFd);
    ForEachEntry(baseFd, [baseFd, inherited, &removed](const char* name) {
        if (!IsFolderName(name))
            return;
        const int fd = openat(baseFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        // Only one as Make leaves it, and in nobody's hands; the lock is kept while it is removed. What it
        // holds besides a selection file is not a launch's: it stays, and so does the folder.
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777 & ~inherited) == 0700) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                if (StillNamed(baseFd, name, fd)) {
                    RemoveSelectionFiles(fd);
                    if (unlinkat(baseFd, name, AT_REMOVEDIR) == 0)
                        ++removed;
                }
            } else if (NoLocksKept(errno)) {
                // Nothing tells whether its program still runs: only an empty folder goes, whose program
                // has read and removed its selection (the kernel removes no folder with a file in it). A
                // launch that made it an instant ago and has not yet made its file there says that the
                // file could not be made.
                if (StillNamed(baseFd, name, fd) && unlinkat(baseFd, name, AT_REMOVEDIR) == 0)
                    ++removed;
            }
        }
        close(fd);
    });
    return removed;
}

bool SelectionFolder::Make(std::string& error) {
    const std::string base = Base();
    const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) {
        error = kMakeFailed + SystemReason(base, errno);
        return false;
    }
    RemoveAbandoned(baseFd);
    // Why the last name tried was given up, for the message where every one was.
    std::string lastPath = base;
    int lastReason = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = MakeName();
        const std::string path = base + "/" + name;
        timespec madeAfter{};
        clock_gettime(CLOCK_REALTIME_COARSE, &madeAfter);
        if (mkdirat(baseFd, name.c_str(), 0700) != 0) {
            if (errno != EEXIST) {
                error = kMakeFailed + SystemReason(path, errno);
                close(baseFd);
                return false;
            }
            lastPath = path;
            lastReason = EEXIST;
            continue;
        }
        // Where others may rename entries of the base folder, another user may have put a folder of his, or
        // one of the user's, at the name since the mkdir: what was opened is checked to be the folder made
        // before anything is done to it, and only it is used from here on. Whatever else stands at the name
        // is left as it is; the folder made, moved away, stays where he put it.
        const int fd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = kMakeFailed + SystemReason(path, errno);
            close(baseFd);
            return false;
        }
        const std::string notMade = NotTheFolderMade(fd, madeAfter, InheritedBits(baseFd));
        if (!notMade.empty()) {
            error = std::string(kMakeFailed) + "\n" + path + ": " + notMade;
            close(fd);
            close(baseFd);
            return false;
        }
        if (!MakePrivate(fd, path, error)) {
            if (StillNamed(baseFd, name.c_str(), fd))
                unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
            close(fd);
            close(baseFd);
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
                close(baseFd);
                return false;
            }
            lastPath = path;
            lastReason = lockError;
            continue;
        }
        if (!StillNamed(baseFd, name.c_str(), fd)) {
            close(fd);
            lastPath = path;
            lastReason = ENOENT;
            continue;
        }
        m_path = path;
        m_name = name;
        m_baseFd = baseFd;
        m_fd = fd;
        return true;
    }
    close(baseFd);
    error = kMakeFailed + SystemReason(lastPath, lastReason);
    return false;
}

int SelectionFolder::NewFile(std::string& name) const {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = kFilePrefix + RandomLetters() + kFileSuffix;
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
    RemoveSelectionFiles(m_fd);
    if (StillNamed(m_baseFd, m_name.c_str(), m_fd))
        unlinkat(m_baseFd, m_name.c_str(), AT_REMOVEDIR);
    close(m_fd);
    m_fd = -1;
}
