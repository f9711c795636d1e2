#pragma once

#include <QString>

#include <vector>

class CAmListingDb;

// A value summed over folder subtrees: the SQL expression of a folder's own value (a column of Folders,
// NULL read as 0) and the Folders column that receives the sum over the folder and every folder below it
// along FolderId.
struct FolderSubtreeSum {
    QString own;
    QString total;
};

// Computes the sums in one pass over the folder rows, children before their parents, and writes each
// total that changed. The work grows with the number of folders, however deep the tree. Sums are held at
// the int64 range. False when a stop was requested or a statement failed (totals then stay partly old).
bool SumFolderSubtrees(CAmListingDb& db, const std::vector<FolderSubtreeSum>& sums);
