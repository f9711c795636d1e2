/*
 * Finds the mount that holds a path and fills its mount point and file system type from the shared
 * mount table. It then asks udev for the label and UUID of the block device behind that mount. The
 * udev handles are owned by unique_ptrs, which release them on every return.
 */
#include "engine/properties/VolumeInfoReader.h"

#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"

#include <libudev.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// One deleter with two overloads serves both the udev context and the device handle.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

// The block device that holds the mount: the mount source when it is a device node, else the mount
// point's own device number.
bool BlockDevice(const MountEntry& mount, dev_t& device) {
    struct stat st {};
    if (mount.source.startsWith(QLatin1String("/dev/")) &&
        stat(EncodeFileName(mount.source).c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        device = st.st_rdev;
        return true;
    }
    // Major number 0 is what Linux gives to file systems that have no block device, so those get
    // no label or UUID.
    if (stat(EncodeFileName(mount.mountPoint).c_str(), &st) == 0 && major(st.st_dev) != 0) {
        device = st.st_dev;
        return true;
    }
    return false;
}

void ReadUdevProperties(const MountEntry& mount, VolumeDetails& details) {
    dev_t device = 0;
    if (!BlockDevice(mount, device))
        return;
    const std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context)
        return;
    const std::unique_ptr<udev_device, UdevDeleter> dev(
        udev_device_new_from_devnum(context.get(), 'b', device));
    if (!dev)
        return;
    // A property udev does not record leaves its field empty, since the details were reset before
    // this call.
    if (const char* label = udev_device_get_property_value(dev.get(), "ID_FS_LABEL"))
        details.label = QString::fromUtf8(label);
    if (const char* uuid = udev_device_get_property_value(dev.get(), "ID_FS_UUID"))
        details.serial = QString::fromUtf8(uuid);
}

} // namespace

bool QueryVolume(const QString& path, VolumeDetails& details) {
    const std::shared_ptr<const CAmMountTable> mounts = CAmMountTable::Current();
    const MountEntry* mount = mounts ? mounts->MountOf(path) : nullptr;
    if (!mount)
        return false;
    // Cleared before filling, so no label or serial from an earlier volume remains when udev has
    // none.
    details = VolumeDetails{};
    details.root = mount->mountPoint;
    details.fileSystem = mount->fsType;
    ReadUdevProperties(*mount, details);
    return true;
}
