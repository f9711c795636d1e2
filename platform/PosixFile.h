#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Whether two stat results are of one object.
inline bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens a path of any length: paths beyond PATH_MAX are opened with openat in pieces below PATH_MAX. A
// path at or below the start folder's text is walked from its descriptor (StartFolder.h). Returns a
// descriptor or -1 with errno set.
int OpenLongPath(const std::string& path, int flags, mode_t mode = 0);

// stat (lstat when followLinks is false) of a path of any length, walked as OpenLongPath walks it. False with
// errno set when it fails.
bool StatLongPath(const std::string& path, struct stat& st, bool followLinks = true);

// The name under /proc/self/fd that leads to what fd holds, whatever names it has: what was opened (an
// O_PATH look included) is opened again, or linked, through it.
std::string DescriptorLink(int fd);

// The kernel's path of what fd holds (file-name bytes); empty where it has none: removed, or out of reach
// from the root.
std::string DescriptorPath(int fd);

// A regular file opened for reading without leaving a trace: O_NOATIME when allowed, else the access
// time is put back on Close when reading changed it. FIFOs, devices and sockets are never opened.
class CAmReadOnlyFile {
public:
    CAmReadOnlyFile() = default;
    ~CAmReadOnlyFile();
    CAmReadOnlyFile(const CAmReadOnlyFile&) = delete;
    CAmReadOnlyFile& operator=(const CAmReadOnlyFile&) = delete;

    // False (errno set; EINVAL for a file that is not regular) when the file cannot be opened.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    uint64_t Size() const { return m_size; }

    // Reads up to count bytes at offset, looping over short reads; -1 on a read error.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t count);

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_restoreAtime = false;
    struct timespec m_atime {};
};
