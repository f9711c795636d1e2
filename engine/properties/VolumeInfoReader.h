#pragma once

#include <QString>

// What the volume columns show of the file system that holds a path.
struct VolumeDetails {
    QString root;       // its mount point
    QString label;      // the file system's label, empty when it has none
    QString serial;     // the file system's UUID (a FAT volume's reads as ABCD-1234)
    QString fileSystem; // "ext4", "vfat", "cifs" ...
};

// The volume of an absolute path, from the mount table, with the label and UUID that udev records for
// its block device. False when the path lies on no mounted file system.
bool QueryVolume(const QString& path, VolumeDetails& details);
