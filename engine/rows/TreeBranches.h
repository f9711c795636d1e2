#pragma once

#include "engine/rows/ListingRow.h"

#include <cstdint>
#include <vector>

class CAmListingDb;
class CDirInfo;

// The tree branches of a row (CAmListingRow::m_treeBranches), read from the drawn-row counters of the
// folders as they stand when the row is written.
std::vector<bool> FileTreeBranches(CAmListingDb& db, int64_t folderId, bool subdirectories);
std::vector<bool> FolderTreeBranches(CAmListingDb& db, const CDirInfo& folder);

// Every listed folder under the top folders, in the folder sort order.
std::vector<CAmFolderNode> ReadFolderTree(CAmListingDb& db);
