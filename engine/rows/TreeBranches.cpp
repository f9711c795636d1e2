#include "engine/rows/TreeBranches.h"

#include "engine/db/DirInfo.h"
#include "engine/db/ListingDb.h"

#include <algorithm>

namespace {

// Display parents form a tree; the cap only guards against a damaged database.
constexpr int kMaxTreeDepth = 100000;

// The displayed children of a folder (0: the top folders) in order, without their own children.
void ReadChildren(CAmListingDb& db, int64_t parentId, std::vector<CAmFolderNode>& nodes) {
    db.ForEachChildFolder(parentId, [&](CDirInfo* folder) {
        CAmFolderNode node;
        node.m_nId = folder->m_nId;
        node.m_nLevel = folder->m_nLevel;
        node.m_strPath = folder->m_strPath;
        node.m_nFileCount = folder->m_nFileCount;
        node.m_bVolumeRoot =
            !folder->m_volume.m_strRootPath.isEmpty() && folder->m_volume.m_strRootPath == folder->m_strPath;
        node.m_strVolumeLabel = folder->m_volume.m_strLabel;
        nodes.push_back(std::move(node));
    });
}

} // namespace

std::vector<bool> CAmTreeBranches::ForFile(CAmListingDb& db, int64_t folderId, bool subdirectories) {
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

std::vector<bool> CAmTreeBranches::ForFolder(CAmListingDb& db, const CDirInfo& folder) {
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

void CAmTreeBranches::AddAncestorBars(CAmListingDb& db, const CDirInfo& folder, std::vector<bool>& branches) {
    // The folder and its display ancestors up to the first one on the branch (or the top), nearest
    // first, each read now.
    std::vector<CDirInfo> chain{folder};
    bool onBranch = false;
    for (;;) {
        const CDirInfo& top = chain.back();
        const auto known = std::find_if(m_branch.rbegin(), m_branch.rend(),
                                        [&top](const BranchFolder& b) { return b.id == top.m_nId; });
        if (known != m_branch.rend()) {
            // What lay below it on the branch belongs to a subtree already written.
            m_branch.erase(known.base(), m_branch.end());
            onBranch = true;
            break;
        }
        if (top.m_nDisplayFolderId == 0 || chain.size() >= static_cast<size_t>(kMaxTreeDepth))
            break;
        CDirInfo parent = CDirInfo::LoadById(top.m_nDisplayFolderId, &db);
        if (parent.m_strPath.isEmpty())
            break;
        chain.push_back(std::move(parent));
    }
    if (!onBranch)
        m_branch.assign(1, BranchFolder{chain.back().m_nId, false, false});
    for (size_t i = chain.size() - 1; i > 0; --i) {
        const CDirInfo& parent = chain[i];
        m_branch.push_back({chain[i - 1].m_nId, true, parent.m_nDirDrawed < parent.m_nDirCount});
    }
    for (auto it = m_branch.rbegin(); it != m_branch.rend(); ++it) {
        if (it->underParent)
            branches.push_back(it->parentHasMore);
    }
}

std::vector<CAmFolderNode> ReadFolderTree(CAmListingDb& db) {
    std::vector<CAmFolderNode> nodes;
    ReadChildren(db, 0, nodes);
    // The lists whose folders' children are still to be read, on a stack of their own (a tree may be
    // deeper than the thread's stack would take); a list is complete before it goes on the stack, so its
    // folders stay where they are.
    struct Pending {
        std::vector<CAmFolderNode>* nodes;
        size_t next;
    };
    std::vector<Pending> pending{{&nodes, 0}};
    while (!pending.empty()) {
        Pending& current = pending.back();
        if (current.next == current.nodes->size()) {
            pending.pop_back();
            continue;
        }
        CAmFolderNode& node = (*current.nodes)[current.next++];
        ReadChildren(db, node.m_nId, node.m_children);
        if (!node.m_children.empty())
            pending.push_back({&node.m_children, 0});
    }
    return nodes;
}
