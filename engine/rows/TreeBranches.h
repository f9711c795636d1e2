#pragma once

#include "model/writer/ListingRow.h"

#include <cstdint>
#include <vector>

class CAmListingDb;
class CDirInfo;

// The tree branches of rows (CAmListingRow::m_treeBranches), read from the drawn-row counters of the
// folders as they stand when each row is written. One object serves one writer's pass: it keeps the
// folders of the branch being written, from the top down, each with the bar its parent shows (whether
// the parent has subfolders still to come). Those stay as they are while rows below the folder are
// written: a parent's bar changes only when its next subfolder is drawn, and drawing it asks for that
// parent's bars, which drops what lay below it. So each folder is read once for the bars, not once for
// every row below it.
class CAmTreeBranches {
public:
    std::vector<bool> ForFile(CAmListingDb& db, int64_t folderId, bool subdirectories);
    std::vector<bool> ForFolder(CAmListingDb& db, const CDirInfo& folder);

private:
    // Appends the bars of the folder's display ancestors, nearest first.
    void AddAncestorBars(CAmListingDb& db, const CDirInfo& folder, std::vector<bool>& branches);

    struct BranchFolder {
        int64_t id;
        bool underParent;
        bool parentHasMore;
    };
    std::vector<BranchFolder> m_branch;
};

// Every listed folder under the top folders, in the folder sort order.
std::vector<CAmFolderNode> ReadFolderTree(CAmListingDb& db);
