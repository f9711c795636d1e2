#include "platform/KeptAttributes.h"

#include <cerrno>
#include <linux/fs.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// The names of fd's extended attributes, NUL-separated; false when they cannot be read.
bool ListAttributes(int fd, std::vector<char>& names) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.resize(static_cast<size_t>(size));
        if (size == 0)
            return true;
        const ssize_t got = flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool CopyAttribute(int from, int to, const char* name) {
    std::vector<char> value;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got >= 0)
            return fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) == 0;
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
    if (made == old)
        return true;
    return ioctl(to, FS_IOC_SETFLAGS, &old) == 0 && ioctl(to, FS_IOC_GETFLAGS, &made) == 0 && made == old;
}

} // namespace

bool TakeOverAttributes(int from, int to) {
    struct stat old {};
    struct stat made {};
    if (fstat(from, &old) != 0 || fstat(to, &made) != 0)
        return false;
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) && fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(to, old.st_mode & 07777) != 0)
        return false;
    if (!TakeOverInodeFlags(from, to))
        return false;
    std::vector<char> names;
    std::vector<char> inherited;
    if (!ListAttributes(from, names) || !ListAttributes(to, inherited))
        return false;
    std::set<std::string_view> kept;
    for (size_t pos = 0; pos < names.size();) {
        const char* name = names.data() + pos;
        const std::string_view view(name);
        pos += view.size() + 1;
        if (!view.empty() && !CopyAttribute(from, to, name))
            return false;
        kept.insert(view);
    }
    // What the new file got from its folder (a default access list) and the old one lacks goes again.
    for (size_t pos = 0; pos < inherited.size();) {
        const char* name = inherited.data() + pos;
        const std::string_view view(name);
        pos += view.size() + 1;
        if (!view.empty() && kept.count(view) == 0 && fremovexattr(to, name) != 0)
            return false;
    }
    return true;
}
