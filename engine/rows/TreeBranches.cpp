#include "engine/rows/TreeBranches.h"

#include "engine/db/DirInfo.h"
#include "engine/db/ListingDb.h"

namespace {

// Display parents form a tree; the cap only guards against a damaged database.
constexpr int kMaxTreeDepth = 100000;

void AddAncestorBars(CAmListingDb& db, const CDirInfo& folder, std::vector<bool>& branches) {
    int64_t parentId = folder.m_nDisplayFolderId;
    for (int depth = 0; parentId != 0 && depth < kMaxTreeDepth; ++depth) {
        const CDirInfo ancestor = CDirInfo::LoadById(parentId, &db);
        if (ancestor.m_strPath.isEmpty())
            return;
        branches.push_back(ancestor.m_nDirDrawed < ancestor.m_nDirCount);
        parentId = ancestor.m_nDisplayFolderId;
    }
}

void AddChildren(CAmListingDb& db, int64_t parentId, std::vector<CAmFolderNode>& nodes) {
    db.ForEachChildFolder(parentId, [&](CDirInfo* folder) {
        CAmFolderNode node;
        node.m_nId = folder->m_nId;
        node.m_nLevel = folder->m_nLevel;
        node.m_strPath = folder->m_strPath;
        node.m_nFileCount = folder->m_nFileCount;
        node.m_bVolumeRoot =
            !folder->m_volume.m_strRootPath.isEmpty() && folder->m_volume.m_strRootPath == folder->m_strPath;
        node.m_strVolumeLabel = folder->m_volume.m_strLabel;
        AddChildren(db, folder->m_nId, node.m_children);
        nodes.push_back(std::move(node));
    });
}

} // namespace

std::vector<bool> FileTreeBranches(CAmListingDb& db, int64_t folderId, bool subdirectories) {
    std::vector<bool> branches;
    const CDirInfo folder = CDirInfo::LoadById(folderId, &db);
    if (folder.m_strPath.isEmpty())
        return branches;
    const int subfolders = subdirectories ? folder.m_nDirCount : 0;
    branches.push_back(folder.m_nFileDrawed < folder.m_nFileCount + subfolders ||
                       folder.m_nDirDrawed < folder.m_nDirCount);
    AddAncestorBars(db, folder, branches);
    return branches;
}

std::vector<bool> FolderTreeBranches(CAmListingDb& db, const CDirInfo& folder) {
    std::vector<bool> branches;
    if (folder.m_nDisplayFolderId == 0)
        return branches;
    const CDirInfo parent = CDirInfo::LoadById(folder.m_nDisplayFolderId, &db);
    if (parent.m_strPath.isEmpty())
        return branches;
    branches.push_back(parent.m_nDirDrawed < parent.m_nDirCount);
    AddAncestorBars(db, parent, branches);
    return branches;
}

std::vector<CAmFolderNode> ReadFolderTree(CAmListingDb& db) {
    std::vector<CAmFolderNode> nodes;
    AddChildren(db, 0, nodes);
    return nodes;
}
