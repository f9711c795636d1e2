#pragma once

#include "archive/ZipEntryInfo.h"
#include "platform/FileTime.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The deepest an archive entry is listed: a file with at most this many folders above it, a folder at most
// this many levels below the archive. Each folder of a name is a row with its whole path, so the rows of one
// name cost the square of its depth: a name of 65,535 bytes could make 32,767 folders of a gigabyte of
// paths. A deeper entry is not listed (ArchiveListing::tooDeep).
inline constexpr int kMaxArchiveEntryDepth = 1024;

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

// How the listing of an archive went. problem says why the archive could not be listed in full (what
// was listed before the damage stands), or what was off in one listed in full; empty when every entry
// was listed as stored.
struct ArchiveListing {
    bool opened = false;
    QString problem;
    bool entriesMissing = false; // the problem left entries unlisted
    // Files stored more than once under one listed name: only the last of them is listed.
    QStringList repeated;
    // Entries nested deeper than kMaxArchiveEntryDepth, not listed.
    uint64_t tooDeep = 0;
};

// An archive entry's name as a path that stays inside its archive: empty, "." and ".." segments are
// dropped (so are a leading and a trailing '/'). Empty when nothing is left.
QString ArchiveEntryPath(const QString& name);

// The name an entry is listed under: ArchiveEntryPath, or U+FFFD for a name of which nothing is left
// (empty, "/", ".."), so that such an entry is listed at the archive's top and never names a path
// outside it.
QString ListedEntryName(const QString& name);

// Windows attribute bits of an entry stored with a Unix mode: folder, read-only without any write bit,
// hidden for a name that begins with ".".
uint32_t AttributesFromUnixMode(uint32_t mode, bool folder, const QString& name);

// The headers of a ZIP (or PK3) archive's central directory, names ascending by UTF-16 code units. Not
// opened when the archive cannot be opened or its central directory not found. times: whether the
// local headers are read for the access and creation times that only they hold.
ArchiveListing ListZipArchive(const QString& path, const ArchiveEntryCallback& onEntry,
                              ZipEntryTimes times = ZipEntryTimes::kAll);

// The entries of a RAR 4 or RAR 5 archive in archive order; a damaged header ends the listing, and an
// archive with encrypted headers lists nothing. Not opened when the archive cannot be opened.
ArchiveListing ListRarArchive(const QString& path, const ArchiveEntryCallback& onEntry);
