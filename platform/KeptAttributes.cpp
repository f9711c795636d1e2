/*
 * Copies what a replacement by rename would lose from one open file to another, and reads,
 * restores or sets extended attributes and chattr inode flags. Kernel reads whose size can change,
 * such as attribute lists and values, go through ReadSized, which asks for the size, reads, and
 * retries when the value grew in between. TakeOverAttributes sets the owner first, then mode,
 * inode flags and attributes, and last drops attributes the new file inherited but the old one
 * lacked. A map from ReadAttributes can later restore the named attributes exactly through
 * GiveBackAttributes.
 */
#include "platform/KeptAttributes.h"

#include <cerrno>
#include <linux/fs.h>
#include <map>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// A value whose size may change between asking and reading: read(nullptr, 0) gives its size.
template <typename Read> bool ReadSized(std::vector<char>& value, const Read& read) {
    // Up to four tries: each ERANGE means the value grew between asking its size and reading it;
    // after the fourth the call fails.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        // A zero size skips the second call, so an empty list or value gives an empty vector and
        // true.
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

// The inode flags that chattr sets (+A, +S, +d ...): the new file gets the old one's, exactly.
bool TakeOverInodeFlags(int from, int to) {
    int old = 0;
    int made = 0;
    if (ioctl(from, FS_IOC_GETFLAGS, &old) != 0)
        return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL; // the file system keeps none
    if (ioctl(to, FS_IOC_GETFLAGS, &made) != 0)
        return false;
    // Equal flags need no set call; otherwise they are set and read back, so a flag the file
    // system quietly dropped counts as failure.
    return made == old ||
           (ioctl(to, FS_IOC_SETFLAGS, &old) == 0 && ioctl(to, FS_IOC_GETFLAGS, &made) == 0 && made == old);
}

} // namespace

bool ListAttributes(int fd, std::set<std::string>& names) {
    std::vector<char> list;
    if (!ReadSized(list, [fd](char* buffer, size_t size) { return flistxattr(fd, buffer, size); }))
        return errno == ENOTSUP;
    // The list holds NUL-separated names: each name is taken up to its NUL, pos jumps past it, and
    // empty names are skipped.
    for (size_t pos = 0; pos < list.size();) {
        const std::string name(list.data() + pos);
        pos += name.size() + 1;
        if (!name.empty())
            names.insert(name);
    }
    return true;
}

bool ReadInodeFlags(int fd, int& flags) {
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
}

bool SetInodeFlags(int fd, int flags) {
    int now = 0;
    if (!ReadInodeFlags(fd, now))
        return false;
    return now == flags || ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

bool GiveBackAttributes(int fd, const std::set<std::string>& names,
                        const std::map<std::string, std::string>& own) {
    for (const std::string& name : names) {
        const auto value = own.find(name);
        if (value == own.end()) {
            if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
                return false;
        } else if (fsetxattr(fd, name.c_str(), value->second.data(), value->second.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

bool ReadAttributes(int fd, std::map<std::string, std::string>& values) {
    std::set<std::string> names;
    if (!ListAttributes(fd, names))
        return false;
    for (const std::string& name : names) {
        if (!ReadAttribute(fd, name.c_str(), values[name]))
            return false;
    }
    return true;
}

bool ReadAttribute(int fd, const char* name, std::string& value) {
    std::vector<char> bytes;
    const bool read =
        ReadSized(bytes, [&](char* buffer, size_t size) { return fgetxattr(fd, name, buffer, size); });
    value.assign(bytes.data(), bytes.size());
    return read;
}

bool TakeOverAttributes(int from, int to, std::set<std::string>* given) {
    struct stat old {};
    struct stat made {};
    std::set<std::string> names;
    std::set<std::string> inherited;
    // Owner and group are changed only when they differ, so replacing a file of one's own needs no
    // permission to chown.
    if (fstat(from, &old) != 0 || fstat(to, &made) != 0 ||
        ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) && fchown(to, old.st_uid, old.st_gid) != 0))
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(to, old.st_mode & 07777) != 0 || !TakeOverInodeFlags(from, to) ||
        !ListAttributes(from, names) || !ListAttributes(to, inherited))
        return false;
    // given is filled before any value is copied, so after a later failure it still names every
    // attribute that was to be given.
    if (given)
        given->insert(names.begin(), names.end());
    std::string value;
    for (const std::string& name : names)
        if (!ReadAttribute(from, name.c_str(), value) ||
            fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    // What the new file got from its folder (a default access list) and the old one lacks goes again.
    for (const std::string& name : inherited)
        if (names.count(name) == 0 && fremovexattr(to, name.c_str()) != 0)
            return false;
    return true;
}
