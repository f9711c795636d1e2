#pragma once

#include "model/ColumnCell.h"

#include <QString>

#include <cstdint>
#include <vector>

// One row of the listing as the row walk hands it to a writer: its finished column cells, what the row
// is, where it stands in the folder tree and the folder it belongs to.
struct CAmListingRow {
    enum Kind { FOLDER, FILE, SUBFOLDER };

    Kind m_kind = FILE;
    int64_t m_nId = 0;              // the folder's id for a folder row, the record's id for a file row
    int64_t m_nDisplayFolderId = 0; // the folder the row is displayed under, 0 for a top folder
    // A folder row: the folder's level; a file row: the level of the folder it is displayed under.
    int32_t m_nLevel = 0;
    QString m_strName; // a file row's file name, a folder row's path
    // Tree branches, filled only when a tree is drawn: the row's own branch (true when more rows of its
    // folder follow), then one bar per displayed ancestor outwards (true when more of its subfolders
    // follow). Empty when the row has no branch.
    std::vector<bool> m_treeBranches;
    // The row's cells by column id (texts and typed values), owned by the row builder and finished
    // for this row; they stay as they are until the writer has returned the row's text.
    const CColumnCell* m_pCells = nullptr;

    const CColumnCell& Cell(int id) const { return m_pCells[id]; }

    bool IsFolder() const { return m_kind == FOLDER; }
    bool IsSubfolder() const { return m_kind == SUBFOLDER; }
};

// A listed folder and the listed folders displayed under it, in the folder sort order: the folder tree
// of an Explorer-mode page.
struct CAmFolderNode {
    int64_t m_nId = 0;
    int32_t m_nLevel = 0;
    QString m_strPath;
    int32_t m_nFileCount = 0;
    bool m_bVolumeRoot = false; // the mount point of its volume
    QString m_strVolumeLabel;
    std::vector<CAmFolderNode> m_children;

    CAmFolderNode() = default;
    CAmFolderNode(const CAmFolderNode&) = default;
    CAmFolderNode(CAmFolderNode&&) noexcept = default;
    CAmFolderNode& operator=(const CAmFolderNode&) = default;
    CAmFolderNode& operator=(CAmFolderNode&&) noexcept = default;
    // Takes the subtree apart level by level, not by one destructor call per level of depth.
    ~CAmFolderNode() {
        std::vector<CAmFolderNode> below = std::move(m_children);
        while (!below.empty()) {
            CAmFolderNode node = std::move(below.back());
            below.pop_back();
            for (CAmFolderNode& child : node.m_children)
                below.push_back(std::move(child));
            node.m_children.clear();
        }
    }
};
