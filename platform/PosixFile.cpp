/*
 * Opens and stats paths of any length, finds the path behind a descriptor, and reads regular files
 * while leaving their access time as it was. Paths below the start folder are walked from that
 * folder's descriptor, which StartFolder::Resolve gives. Longer paths are walked in pieces shorter
 * than PATH_MAX. CAmReadOnlyFile::Open checks the file type both before and after opening, so only
 * a regular file is ever held. ReadAt reads with pread at any offset, and Close puts the access
 * time back when O_NOATIME was refused.
 */
#include "platform/PosixFile.h"

#include "platform/FileNameCodec.h"
#include "platform/StartFolder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens path from base (AT_FDCWD, or the start folder's descriptor for the rest of a path below it).
int OpenFrom(int base, const std::string& path, int flags, mode_t mode) {
    // A short path takes a single openat; only longer ones are walked piece by piece.
    if (path.size() < PATH_MAX)
        return openat(base, path.c_str(), flags, mode);
    // Pieces of many components each, every one below PATH_MAX: the kernel walks a piece in one call,
    // so a deep path costs a few calls instead of one per component.
    int dir = openat(base, path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // pos marks where the unwalked rest of path begins, and after each piece it sits on a
    // separator.
    size_t pos = 0;
    for (;;) {
        if (dir < 0)
            return -1;
        while (pos < path.size() && path[pos] == '/')
            ++pos;
        const std::string_view rest = std::string_view(path).substr(pos);
        if (rest.size() < PATH_MAX) {
            // A path ending in a separator names the folder itself.
            const int fd = openat(dir, rest.empty() ? "." : std::string(rest).c_str(), flags, mode);
            // close may overwrite errno, so the error of the final openat is saved and restored
            // for the caller.
            const int saved = errno;
            close(dir);
            errno = saved;
            return fd;
        }
        // The last separator within the first PATH_MAX-1 bytes keeps each piece below PATH_MAX.
        // For example, with PATH_MAX 4096 and a 5000-byte rest, the piece is rest[0, cut) with cut
        // at most 4095.
        const size_t cut = rest.rfind('/', PATH_MAX - 1);
        if (cut == std::string_view::npos || cut == 0) {
            close(dir);
            errno = ENAMETOOLONG; // a single name longer than any file system takes
            return -1;
        }
        const int next =
            openat(dir, std::string(rest.substr(0, cut)).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        close(dir);
        errno = saved;
        dir = next;
        pos += cut;
    }
}

} // namespace

int OpenLongPath(const std::string& path, int flags, mode_t mode) {
    int base = AT_FDCWD;
    std::string rest;
    // Resolve sets base and rest only for a path at or below the start folder; any other path is
    // walked from the current folder.
    if (StartFolder::Resolve(path, base, rest))
        return OpenFrom(base, rest, flags, mode);
    return OpenFrom(AT_FDCWD, path, flags, mode);
}

bool StatLongPath(const std::string& path, struct stat& st, bool followLinks) {
    int base = AT_FDCWD;
    std::string rest;
    const bool below = StartFolder::Resolve(path, base, rest);
    // The same PATH_MAX test as OpenFrom, so a short path is a single fstatat.
    if ((below ? rest : path).size() < PATH_MAX)
        return fstatat(base, (below ? rest : path).c_str(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = OpenLongPath(path, O_PATH | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    const bool done = fstat(fd, &st) == 0;
    const int saved = errno;
    close(fd);
    errno = saved;
    return done;
}

std::string DescriptorLink(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string DescriptorPath(int fd) {
    // One byte more than PATH_MAX lets a reply that fills the buffer be recognised as cut off.
    std::string text(PATH_MAX + 1, '\0');
    const ssize_t n = readlink(DescriptorLink(fd).c_str(), text.data(), text.size());
    // A target not starting with '/', such as a pipe's or socket's, is no path.
    if (n <= 0 || static_cast<size_t>(n) >= text.size() || text[0] != '/')
        return std::string();
    text.resize(static_cast<size_t>(n));
    struct stat st {};
    // A file with no links left has been removed, so it has no path to give.
    return fstat(fd, &st) == 0 && st.st_nlink > 0 ? text : std::string();
}

CAmReadOnlyFile::~CAmReadOnlyFile() {
    Close();
}

bool CAmReadOnlyFile::Open(const QString& path) {
    Close();
    const std::string bytes = EncodeFileName(path);
    // Even a non-blocking open of a FIFO releases a writer waiting for a reader: look before opening.
    struct stat before {};
    if (StatLongPath(bytes, before) && !S_ISREG(before.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const int base = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // O_NOATIME fails with EPERM for a file this user does not own, and the open is then tried
    // again without it.
    int fd = OpenLongPath(bytes, base | O_NOATIME);
    bool noatime = true;
    if (fd < 0 && errno == EPERM) {
        fd = OpenLongPath(bytes, base);
        noatime = false;
    }
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_restoreAtime = !noatime;
    m_atime = st.st_atim;
    return true;
}

void CAmReadOnlyFile::Close() {
    if (m_fd < 0)
        return;
    if (m_restoreAtime) {
        struct stat st {};
        if (fstat(m_fd, &st) == 0 &&
            (st.st_atim.tv_sec != m_atime.tv_sec || st.st_atim.tv_nsec != m_atime.tv_nsec)) {
            // UTIME_OMIT leaves the modification time untouched; only the saved access time is
            // written back.
            struct timespec times[2] = {m_atime, {0, UTIME_OMIT}};
            futimens(m_fd, times);
        }
    }
    close(m_fd);
    m_fd = -1;
    m_size = 0;
}

int64_t CAmReadOnlyFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file: the count read so far is returned, which may be less than count.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}
