/*
 * Computes subtree totals of folder columns in memory and writes back only the totals that
 * changed. ReadFolders loads every Folders row in Id order into flat vectors that hold k values
 * per folder. Accumulate finds each folder's parent by binary search over the sorted ids. It adds
 * totals upward from the leaves, and a folder becomes ready only after all of its children have
 * been added. SumFolderSubtrees then runs one UPDATE over the k total columns, checking for a stop
 * request between folders.
 */
#include "engine/db/FolderSubtreeSums.h"

#include "engine/db/ListingDb.h"
#include "model/Utilities.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

namespace {

// Marks a folder whose parent id is 0, NULL or not among the rows; its total is carried no
// further.
constexpr size_t kNoParent = static_cast<size_t>(-1);

// The folder rows in Id order: parent link, own values, stored totals.
struct FolderRows {
    std::vector<int64_t> ids;
    std::vector<int64_t> parentIds;
    // With k = 2, folder 3's values are own[6] and own[7].
    std::vector<int64_t> own;     // sums.size() values per folder
    std::vector<int64_t> stored;  // the totals as stored
    std::vector<char> storedNull; // a stored total is NULL
};

bool ReadFolders(CAmListingDb& db, const std::vector<FolderSubtreeSum>& sums, FolderRows& rows) {
    // The columns are Id and FolderId, then the k own expressions at 2..k+1 and the k totals at
    // k+2..2k+1.
    QString sql = QStringLiteral("SELECT Id,FolderId");
    for (const FolderSubtreeSum& sum : sums)
        sql += QLatin1Char(',') + sum.own;
    for (const FolderSubtreeSum& sum : sums)
        sql += QLatin1Char(',') + sum.total;
    sql += QStringLiteral(" FROM Folders ORDER BY Id;");
    StatementPtr select;
    if (db.PrepareStatement(select, sql) != SQLITE_OK || !select)
        return false;
    const int k = static_cast<int>(sums.size());
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = select.get();
        rows.ids.push_back(sqlite3_column_int64(row, 0));
        rows.parentIds.push_back(sqlite3_column_type(row, 1) == SQLITE_NULL ? 0
                                                                            : sqlite3_column_int64(row, 1));
        for (int i = 0; i < k; ++i)
            rows.own.push_back(sqlite3_column_int64(row, 2 + i));
        for (int i = 0; i < k; ++i) {
            // sqlite3_column_int64 reads NULL as 0, so storedNull keeps the difference and later
            // forces a write.
            rows.stored.push_back(sqlite3_column_int64(row, 2 + k + i));
            rows.storedNull.push_back(sqlite3_column_type(row, 2 + k + i) == SQLITE_NULL);
        }
    }
    // Any final step result other than DONE means the read failed.
    return rc == SQLITE_DONE;
}

// Adds each folder's totals into its parent's once all of its own children have been added: a leaf
// first, the top folders last.
bool Accumulate(const CAmListingDb& db, const FolderRows& rows, size_t k, std::vector<int64_t>& totals) {
    const size_t n = rows.ids.size();
    // One record per folder: two parallel vectors made GCC 12 at -O3 take their release for a free of an
    // offset pointer (-Wfree-nonheap-object, a false positive).
    struct Folder {
        size_t parent = kNoParent;
        uint32_t pendingChildren = 0;
    };
    std::vector<Folder> folders(n);
    for (size_t i = 0; i < n; ++i) {
        const int64_t parentId = rows.parentIds[i];
        // ORDER BY Id keeps ids ascending, which lower_bound needs.
        const auto it = std::lower_bound(rows.ids.begin(), rows.ids.end(), parentId);
        if (parentId == 0 || it == rows.ids.end() || *it != parentId)
            continue;
        folders[i].parent = static_cast<size_t>(it - rows.ids.begin());
        ++folders[folders[i].parent].pendingChildren;
    }
    totals = rows.own;
    std::vector<size_t> ready;
    for (size_t i = 0; i < n; ++i)
        if (folders[i].pendingChildren == 0)
            ready.push_back(i);
    while (!ready.empty()) {
        if (db.StopRequested())
            return false;
        // The order in which ready folders are taken does not matter, because a folder is pushed
        // only once all of its children have been added into it.
        const size_t child = ready.back();
        ready.pop_back();
        const size_t p = folders[child].parent;
        if (p == kNoParent)
            continue;
        for (size_t i = 0; i < k; ++i)
            totals[p * k + i] = SaturatingAdd(totals[p * k + i], totals[child * k + i]);
        if (--folders[p].pendingChildren == 0)
            ready.push_back(p);
    }
    return true;
}

} // namespace

bool SumFolderSubtrees(CAmListingDb& db, const std::vector<FolderSubtreeSum>& sums) {
    if (sums.empty())
        return true;
    FolderRows rows;
    if (!ReadFolders(db, sums, rows))
        return false;
    const size_t k = sums.size();
    std::vector<int64_t> totals;
    if (!Accumulate(db, rows, k, totals))
        return false;

    QString sql = QStringLiteral("UPDATE Folders SET (");
    QString values;
    for (size_t i = 0; i < k; ++i) {
        // With k = 2 and totals A and B, the text becomes UPDATE Folders SET (A,B)=(?2,?3) WHERE
        // Id=?1;
        sql += (i ? QStringLiteral(",") : QString()) + sums[i].total;
        values += (i ? QStringLiteral(",?") : QStringLiteral("?")) + QString::number(i + 2);
    }
    sql += QStringLiteral(")=(") + values + QStringLiteral(") WHERE Id=?1;");
    StatementPtr update;
    if (db.PrepareStatement(update, sql) != SQLITE_OK || !update)
        return false;
    for (size_t row = 0; row < rows.ids.size(); ++row) {
        bool changed = false;
        for (size_t i = 0; i < k; ++i)
            changed |= rows.storedNull[row * k + i] || rows.stored[row * k + i] != totals[row * k + i];
        if (!changed)
            continue;
        if (db.StopRequested())
            return false;
        // Every parameter is bound again for each row, so no value from the previous row's update
        // carries over.
        sqlite3_bind_int64(update.get(), 1, rows.ids[row]);
        for (size_t i = 0; i < k; ++i)
            sqlite3_bind_int64(update.get(), static_cast<int>(i + 2), totals[row * k + i]);
        const int rc = sqlite3_step(update.get());
        sqlite3_reset(update.get());
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}
