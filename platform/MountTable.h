#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <string_view>

// One line of /proc/self/mountinfo.
struct MountEntry {
    QString mountPoint; // decoded losslessly, octal escapes undone
    QString root;       // the folder of the mounted file system that appears at the mount point
    QString fsType;     // "ext4", "cifs", "fuse.sshfs" ...
    QString source;     // "/dev/sda1", "//server/share", "server:/export" ...
};

// The mounted file systems: mount points take the place of drives.
class CAmMountTable {
public:
    // Parses the text of a mountinfo file; malformed lines are skipped.
    static CAmMountTable Parse(std::string_view text);
    // The table of this process, read afresh.
    static CAmMountTable Read();
    // A recent table of this process, shared: read again when older than a second.
    static std::shared_ptr<const CAmMountTable> Current();

    const QList<MountEntry>& Entries() const { return m_entries; }
    // The mount that holds path (the longest mount point that is a folder-boundary prefix of it; the
    // last one mounted wins on equal points), or null.
    const MountEntry* MountOf(const QString& path) const;
    bool IsMountPoint(const QString& path) const;

private:
    QList<MountEntry> m_entries;
};

// Root of a path's volume: true for "/" and for a mount point (a trailing separator is ignored).
bool IsRootPath(const QString& path);
bool IsRootPath(const QString& path, const CAmMountTable& mounts);
// The mount point of the volume holding path; empty for a path that is not absolute.
QString GetRootPath(const QString& path);
QString GetRootPath(const QString& path, const CAmMountTable& mounts);
