/*
 * Keeps a small ring of open folder descriptors keyed by path, and opens a folder with openat on
 * its held parent when it has one, else through OpenLongPath.
 */
#include "engine/scan/FolderHandles.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CAmFolderHandles::~CAmFolderHandles() {
    for (const Held& held : m_held)
        close(held.fd);
}

int CAmFolderHandles::Find(const std::string& path) const {
    for (const Held& held : m_held) {
        if (held.path == path)
            return held.fd;
    }
    return -1;
}

// With capacity 0 the descriptor is closed at once; once the ring is full, the entry at m_next is
// closed and overwritten and m_next advances.
void CAmFolderHandles::Keep(const std::string& path, int fd) {
    if (m_capacity == 0) {
        close(fd);
        return;
    }
    if (m_held.size() < m_capacity) {
        m_held.push_back({path, fd});
        return;
    }
    Held& oldest = m_held[m_next];
    close(oldest.fd);
    oldest = {path, fd};
    m_next = (m_next + 1) % m_capacity;
}

int CAmFolderHandles::Open(const std::string& path, int flags) {
    const size_t slash = path.rfind('/');
    int fd = -1;
    const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // "/x", a trailing slash, "." and ".." never look up a parent and always take the whole path.
    const int parent = slash == std::string::npos || slash == 0 || name.empty() || name == "." || name == ".."
                           ? -1
                           : Find(path.substr(0, slash));
    if (parent >= 0) {
        fd = openat(parent, name.c_str(), flags);
        // Errors a whole-path open would meet the same way are returned as they are.
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES && errno != EPERM)
            fd = OpenLongPath(path, flags); // e.g. out of descriptors: the plain way
    } else {
        fd = OpenLongPath(path, flags);
    }
    return fd;
}
