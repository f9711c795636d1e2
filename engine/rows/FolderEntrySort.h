#pragma once

#include "engine/db/ListingStatements.h"

#include <array>
#include <cstdint>
#include <optional>

class CAmCollations;
class CFileInfo;
struct ListingOptions;

// The order of the entries listed under one folder, as the listing database sorts them, for rows read
// unsorted: subfolders first when asked, the name (a file's without its extension) and extension sort
// keys, the whole name, and a file before a folder row of the same name (an archive listed as a folder).
// Only for runs whose file sort keys are names and extensions and that do not group folders.
class CAmFolderEntrySort {
public:
    // Nothing when the options sort by another key or group folders.
    static std::optional<CAmFolderEntrySort> For(const ListingOptions& options,
                                                 const CAmCollations& collations);

    // True when a comes before b.
    bool Before(const CFileInfo& a, const CFileInfo& b) const { return Compare(a, b) < 0; }

private:
    CAmFolderEntrySort(const ListingStatementOptions& options, const CAmCollations& collations);
    int Compare(const CFileInfo& a, const CFileInfo& b) const;
    int CompareKey(int key, const CFileInfo& a, const CFileInfo& b) const;

    const CAmCollations* m_collations;
    bool m_bFoldersFirst;
    std::array<int, 3> m_keys;
    std::array<bool, 3> m_descending;
};
