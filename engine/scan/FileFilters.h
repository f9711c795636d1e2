#pragma once

#include "model/ListingOptions.h"
#include "platform/FileTime.h"

#include <QString>
#include <cstdint>
#include <optional>

struct FoundEntry;

// What the folder filters look at.
// Whether any segment of a folder's path matches the include and the exclude list of the folder
// filters.
struct FolderSegmentMatch {
    bool include = false;
    bool exclude = false;
};

struct FolderFacts {
    QString path;
    // The matches of the path's segments, when known already (from the folder above); else they are
    // found from path.
    std::optional<FolderSegmentMatch> segments;
    QString attributes; // the five-letter text
    FileTime creationTime = 0;
    FileTime lastWriteTime = 0;
    FileTime lastAccessTime = 0;
};

// The file filters and the name, date and attribute part of the folder filters of one run.
class CAmFileFilters {
public:
    CAmFileFilters(const FilterOptions& files, const FilterOptions& folders, bool directoryLinksAsDirectories,
                   FileTime runStart);

    bool PassesFilters(const FoundEntry& entry) const;
    bool PassesFolderFilters(const FolderFacts& folder) const;
    // The segment matches of a folder's path, and those of a folder named name inside a folder whose
    // path matched as parent did (one segment more: a deep walk tests each segment once).
    FolderSegmentMatch SegmentMatches(const QString& path) const;
    FolderSegmentMatch SegmentMatches(const FolderSegmentMatch& parent, const QString& name) const;

    // True when name matches one of the ";"-separated masks of list ("*" any run, "?" one character,
    // letter case ignored; "*.*" matches every name, one without a dot too).
    static bool MatchesMaskList(const QString& name, const QString& list);
    static bool MatchesMask(const QString& name, const QString& mask);

    // Length of one age unit in 100 ns ticks; 0 for an unknown unit (every age is then 0).
    static int64_t AgeUnitTicks(int unit);

private:
    bool PassesDates(const FilterOptions& s, FileTime time) const;

    FilterOptions m_files;
    FilterOptions m_folders;
    bool m_linksAsDirectories;
    FileTime m_runStart;
};
