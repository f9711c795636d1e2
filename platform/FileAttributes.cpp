#include "platform/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// A value whose size may change between asking and reading: read(nullptr, 0) gives its size.
template <typename Read> bool ReadSized(std::vector<char>& value, const Read& read) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = size == 0 ? 0 : read(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// The names of fd's extended attributes; none where the file system keeps none.
bool ListAttributes(int fd, std::set<std::string>& names) {
    std::vector<char> list;
    if (!ReadSized(list, [fd](char* buffer, size_t size) { return flistxattr(fd, buffer, size); }))
        return errno == ENOTSUP;
    for (size_t pos = 0; pos < list.size();) {
        const std::string name(list.data() + pos);
        pos += name.size() + 1;
        if (!name.empty())
            names.insert(name);
    }
    return true;
}

bool ReadAttribute(int fd, const std::string& name, std::string& value) {
    std::vector<char> bytes;
    if (!ReadSized(bytes,
                   [&](char* buffer, size_t size) { return fgetxattr(fd, name.c_str(), buffer, size); }))
        return false;
    value.assign(bytes.data(), bytes.size());
    return true;
}

bool IsOwn(const std::string& name, const char* own) {
    return own != nullptr && name == own;
}

// Sets the flags unless they are so already.
bool GiveInodeFlags(int fd, int flags) {
    int now = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &now) != 0)
        return false;
    if (now == flags)
        return true;
    return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 && now == flags;
}

} // namespace

bool CAmFileAttributes::Read(int fd) {
    struct stat st {};
    std::set<std::string> names;
    if (fstat(fd, &st) != 0 || !ListAttributes(fd, names))
        return false;
    m_owner = st.st_uid;
    m_group = st.st_gid;
    m_mode = st.st_mode & 07777;
    m_attributes.clear();
    for (const std::string& name : names) {
        std::string value;
        if (!ReadAttribute(fd, name, value))
            return false;
        m_attributes.emplace(name, std::move(value));
    }
    int flags = 0;
    m_inodeFlags.reset();
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        m_inodeFlags = flags;
    else if (errno != ENOTTY && errno != ENOTSUP && errno != EINVAL && errno != ENOSYS)
        return false;
    return true;
}

bool CAmFileAttributes::GiveTo(int fd, const char* own) const {
    struct stat st {};
    std::set<std::string> present;
    if (fstat(fd, &st) != 0)
        return false;
    if ((st.st_uid != m_owner || st.st_gid != m_group) && fchown(fd, m_owner, m_group) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(fd, m_mode) != 0 || !ListAttributes(fd, present))
        return false;
    for (const std::string& name : present) {
        if (m_attributes.count(name) == 0 && !IsOwn(name, own) && fremovexattr(fd, name.c_str()) != 0 &&
            errno != ENODATA)
            return false;
    }
    for (const auto& [name, value] : m_attributes) {
        if (IsOwn(name, own))
            continue;
        std::string now;
        if (present.count(name) != 0 && ReadAttribute(fd, name, now) && now == value)
            continue;
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    // A write clears the set-id bits and a file capability where the kernel says so for this process (it
    // keeps the set-id bits of a writer with CAP_FSETID): a truncation to the same size is such a write.
    if (S_ISREG(st.st_mode) && (fstat(fd, &st) != 0 || ftruncate(fd, st.st_size) != 0))
        return false;
    // Last: an append-only or immutable flag refuses the changes above.
    return !m_inodeFlags || GiveInodeFlags(fd, *m_inodeFlags);
}
