#pragma once

#include "platform/FileTime.h"

#include <QString>
#include <cstdint>
#include <functional>

// One entry of an archive as the archive listing records it.
struct ArchiveEntry {
    QString name; // path inside the archive: '/'-separated, no empty, "." or ".." segments, no trailing '/'
    uint64_t size = 0;         // at most INT64_MAX: a larger declared size is held there
    FileTime creationTime = 0; // UTC
    FileTime lastWriteTime = 0;
    FileTime lastAccessTime = 0;
    uint32_t crc32 = 0;
    uint32_t attributes = 0; // Windows attribute bits (0x10 for a folder)
    bool folder = false;
};

// Called for each entry; returning false ends the listing (the stop event).
using ArchiveEntryCallback = std::function<bool(const ArchiveEntry&)>;

// An archive entry's name as a path that stays inside its archive: empty, "." and ".." segments are
// dropped (so are a leading and a trailing '/'). Empty when nothing is left.
QString ArchiveEntryPath(const QString& name);

// Windows attribute bits of an entry stored with a Unix mode: folder, read-only without any write bit,
// hidden for a name that begins with ".".
uint32_t AttributesFromUnixMode(uint32_t mode, bool folder, const QString& name);

// The entries of a ZIP (or PK3) archive in the order of the reader's entry map (names ascending by
// UTF-16 code units). False when the archive cannot be opened.
bool ListZipArchive(const QString& path, const ArchiveEntryCallback& onEntry);

// The entries of a RAR 4 or RAR 5 archive in archive order; a damaged header ends the listing, and an
// archive with encrypted headers lists nothing. False when the archive cannot be opened.
bool ListRarArchive(const QString& path, const ArchiveEntryCallback& onEntry);
