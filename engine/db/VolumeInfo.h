#pragma once

#include <QString>

#include <cstdint>

// The volume a folder lies on.
struct CVolumeInfo {
    QString m_strRootPath;   // Volumes.Path: the mount point
    QString m_strLabel;      // Volumes.DriveVolume (59)
    QString m_strSerial;     // Volumes.VolumeSerial: eight upper-case hexadecimal digits
    QString m_strFileSystem; // Volumes.FileSystem
    int64_t m_nVolumeId = 0; // Volumes.Id, 0 while not known

    bool operator==(const CVolumeInfo&) const = default;
};
