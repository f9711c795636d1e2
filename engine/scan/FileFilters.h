#pragma once

#include "model/ListingOptions.h"
#include "platform/FileTime.h"

#include <QString>
#include <cstdint>

struct FoundEntry;

// What the folder filters look at.
struct FolderFacts {
    QString path;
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
