#include "shellext/SelectionFolder.h"

#include <glib.h>

#include <cerrno>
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

std::string MakeName() {
    std::string random;
    for (size_t i = 0; i < kRandomLength; ++i)
        random += kLetters[g_random_int_range(0, static_cast<gint32>(sizeof kLetters - 1))];
    return kPrefix + random + Check(random);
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
    const int listFd = dup(fd);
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
    if (m_lockFd >= 0)
        close(m_lockFd);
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
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(baseFd, entry->d_name, fd) && RemoveFiles(fd) &&
            unlinkat(baseFd, entry->d_name, AT_REMOVEDIR) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

bool SelectionFolder::Make(std::string& error) {
    const std::string base = Base();
    RemoveAbandoned(base);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = base + "/" + MakeName();
        if (mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error = "Error creating temp file." + SystemReason(path, errno);
            return false;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int reason = errno;
            rmdir(path.c_str());
            error = "Error creating temp file." + SystemReason(path, reason);
            return false;
        }
        // Another launch may have taken the new folder for an abandoned one before it was locked: the lock
        // then fails or the name is gone, and another name is tried.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(AT_FDCWD, path.c_str(), fd)) {
            close(fd);
            continue;
        }
        fchmod(fd, 0700); // whatever the umask: the cleanup takes only folders of exactly this mode
        m_path = path;
        m_lockFd = fd;
        return true;
    }
    error = "Error creating temp file." + SystemReason(base, EEXIST);
    return false;
}

void SelectionFolder::Remove() {
    if (m_lockFd < 0)
        return;
    RemoveFiles(m_lockFd);
    rmdir(m_path.c_str());
    close(m_lockFd);
    m_lockFd = -1;
}
