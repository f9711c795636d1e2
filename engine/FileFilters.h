#pragma once

#include "platform/FileTime.h"

#include <QString>
#include <cstdint>

struct FoundEntry;

// The settings of one filter page (files or folders). Tri-state attributes: 2 ignore, 1 must be set,
// 0 must be clear.
struct FilterSettings {
    QString include;
    QString exclude;
    int dateKind = 0; // 0 creation, 1 last write, 2 last access
    bool after = false;
    FileTime afterDate = 0;
    bool before = false;
    FileTime beforeDate = 0;
    bool olderThan = false;
    int32_t olderCount = 0;
    bool newerThan = false;
    int32_t newerCount = 0;
    int ageUnit = 0; // 0 seconds ... 7 years
    int archive = 2;
    int compressed = 2;
    int hidden = 2;
    int system = 2;
    int readOnly = 2;
    bool moreThan = false;
    int32_t moreCount = 0;
    bool lessThan = false;
    int32_t lessCount = 0;
    int sizeUnit = 0; // 0 bytes, 1 KiB, 2 MiB, 3 GiB
};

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
    CAmFileFilters(const FilterSettings& files, const FilterSettings& folders,
                   bool directoryLinksAsDirectories, FileTime runStart);

    bool PassesFilters(const FoundEntry& entry) const;
    bool PassesFolderFilters(const FolderFacts& folder) const;

    // True when name matches one of the ";"-separated masks of list ("*" any run, "?" one character,
    // letter case ignored; "*.*" matches every name, one without a dot too).
    static bool MatchesMaskList(const QString& name, const QString& list);
    static bool MatchesMask(const QString& name, const QString& mask);

    // Length of one age unit in 100 ns ticks; 0 for an unknown unit (every age is then 0).
    static int64_t AgeUnitTicks(int unit);

private:
    bool PassesDates(const FilterSettings& s, FileTime time) const;

    FilterSettings m_files;
    FilterSettings m_folders;
    bool m_linksAsDirectories;
    FileTime m_runStart;
};
