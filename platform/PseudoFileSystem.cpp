#include "platform/PseudoFileSystem.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Types from <linux/magic.h>; the two it lacks are spelled out.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kFuseCtlMagic = 0x65735543;

bool IsPseudoType(unsigned long type) {
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case kConfigFsMagic:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case kFuseCtlMagic:
        return true;
    default:
        return false;
    }
}

// O_PATH opens nothing for reading: no FIFO is waited on, no device touched.
bool HoldsPseudoType(const std::string& path) {
    const int fd = OpenLongPath(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct statfs fs {};
    const bool pseudo = fstatfs(fd, &fs) == 0 && IsPseudoType(static_cast<unsigned long>(fs.f_type));
    close(fd);
    return pseudo;
}

} // namespace

bool IsOnPseudoFileSystem(const QString& path) {
    // The entry itself, and what it links to.
    const std::string bytes = EncodeFileName(path);
    const int fd = OpenLongPath(bytes, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct statfs fs {};
        struct stat st {};
        const bool pseudo = fstatfs(fd, &fs) == 0 && IsPseudoType(static_cast<unsigned long>(fs.f_type));
        const bool link = fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
        close(fd);
        return pseudo || (link && HoldsPseudoType(bytes));
    }
    // An entry gone since it was found (the descriptors and threads under /proc/self come and go): the
    // nearest folder above it that is still there.
    for (QString folder = ParentPath(path); !folder.isEmpty(); folder = ParentPath(folder)) {
        struct stat st {};
        if (StatLongPath(EncodeFileName(folder), st))
            return HoldsPseudoType(EncodeFileName(folder));
        if (folder == QLatin1String("/"))
            break;
    }
    return false;
}
