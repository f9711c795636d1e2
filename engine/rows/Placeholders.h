#pragma once

#include "engine/state/SelectionMap.h"

#include <QString>

#include <cstdint>
#include <functional>

struct CAmRunCounters;
struct CAmRunSettings;

// Total and free bytes of the file systems of a set of paths, each file system counted once.
struct AmDiskSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

// Queries one path: false when it cannot be queried. The device id tells file systems apart.
using DiskQuery = std::function<bool(const QString& path, uint64_t& device, AmDiskSpace& space)>;

// statvfs of the path's file system; "free" counts every free block (the root reserve included).
bool QueryDiskSpace(const QString& path, uint64_t& device, AmDiskSpace& space);

// Sums the distinct file systems of the selection.
AmDiskSpace SelectionDiskSpace(const SelectionMap& selection, const DiskQuery& query = QueryDiskSpace);

// The title with its placeholders replaced: %date %time %dirs %files %size, then (only when the
// title holds one of them) %disksize %diskfree %DISKSIZE %DISKFREE, then %am. Case-sensitive.
QString ExpandPlaceholders(const CAmRunSettings& settings, const CAmRunCounters& counters,
                           const DiskQuery& query = QueryDiskSpace);
