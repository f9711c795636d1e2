#include "engine/db/ListingDb.h"

#include "engine/db/DirInfo.h"
#include "engine/db/SelectLists.h"
#include "model/ColumnCatalog.h"
#include "model/DigestSet.h"
#include "model/ListingOptions.h"

#include <sqlite3.h>

#include <vector>

namespace {

// Resets a statement when the walk ends, also when a callback throws.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementReset() { sqlite3_reset(m_statement); }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_statement;
};

} // namespace

bool CAmListingDb::PrepareChildFolderStatements() {
    if (!m_options)
        return false;
    if (!m_childIdsStatement || !m_childRowStatement) { // prepared once, not at every folder of the walk
        const QString select = FolderSelectList(Catalog());
        if (!m_childIdsStatement)
            PrepareStatement(m_childIdsStatement,
                             select +
                                 QLatin1String(" WHERE DisplayFolderId IS ?1 AND MatchesFilter=1 ORDER BY ") +
                                 FolderOrder(Catalog(), StatementOptionsOf(*m_options)) + QLatin1Char(';'));
        if (!m_childRowStatement)
            PrepareStatement(m_childRowStatement, select + QLatin1String(" WHERE Folders.Id=?1;"));
    }
    return m_childIdsStatement && m_childRowStatement;
}

std::vector<int64_t> CAmListingDb::ChildFolderIds(int64_t parentId) {
    if (!PrepareChildFolderStatements())
        return {};
    // The children in order first, their statement reset before any callback runs: a walk down a deep
    // tree keeps no statement open for each level above it (SQLite looks at every open cursor whenever
    // it opens one, so open statements per level would make a deep walk cost the square of its depth).
    BindId(m_childIdsStatement.get(), 1, parentId);
    return OrderedFolderIds(m_childIdsStatement.get());
}

bool CAmListingDb::VisitFolderRow(int64_t id, const RowCallback& callback) {
    if (StopRequested() || !PrepareChildFolderStatements())
        return false;
    sqlite3_stmt* row = m_childRowStatement.get();
    // An enclosing walk's callback may still hold the row statement on its folder's row.
    sqlite3_reset(row);
    BindInt64(row, 1, id);
    StatementReset reset(row);
    if (sqlite3_step(row) != SQLITE_ROW)
        return false;
    callback(row);
    return true;
}

void CAmListingDb::ForEachChildFolderRow(int64_t parentId, RowCallback callback) {
    ++m_depth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{m_depth};

    for (const int64_t id : ChildFolderIds(parentId)) {
        if (StopRequested())
            return;
        VisitFolderRow(id, callback);
    }
}

std::vector<int64_t> CAmListingDb::OrderedFolderIds(sqlite3_stmt* statement) {
    std::vector<int64_t> ids;
    if (!statement)
        return ids;
    StatementReset reset(statement);
    while (sqlite3_step(statement) == SQLITE_ROW && !StopRequested())
        ids.push_back(sqlite3_column_int64(statement, 0));
    return ids;
}

void CAmListingDb::ForEachFolderRowById(const std::vector<int64_t>& ids, const RowCallback& callback) {
    if (!m_folderRowStatement &&
        PrepareStatement(m_folderRowStatement,
                         FolderSelectList(Catalog()) + QLatin1String(" WHERE Folders.Id=?1;")) != SQLITE_OK)
        return;
    sqlite3_stmt* row = m_folderRowStatement.get();
    for (const int64_t id : ids) {
        if (StopRequested())
            return;
        BindInt64(row, 1, id);
        StatementReset reset(row);
        if (sqlite3_step(row) == SQLITE_ROW)
            callback(row);
    }
}

void CAmListingDb::ForEachFolderRow(RowCallback callback) {
    ForEachFileRow(Statement(STMT_FLAT_FOLDERS), callback);
}

// Only the ids go through the sort, the rows are read one by one: a sorter of whole rows would write
// each path once more to its temporary files.
void CAmListingDb::ForEachFolderRowBottomUp(RowCallback callback) {
    StatementPtr statement;
    if (PrepareStatement(statement, QStringLiteral("SELECT Id FROM Folders ORDER BY Level DESC;")) !=
            SQLITE_OK ||
        !statement)
        return;
    ForEachFolderRowById(OrderedFolderIds(statement.get()), [&](sqlite3_stmt* row) {
        GatherChildDigests(sqlite3_column_int64(row, 0));
        callback(row);
    });
}

bool CAmListingDb::HasFewEntries(const CDirInfo& folder) const {
    return m_options && m_options->m_bGroupDirs == 0 &&
           int64_t{folder.m_nFileCount} + folder.m_nDirCount <= kFewFolderEntries;
}

sqlite3_stmt* CAmListingDb::FolderEntriesStatement(const CDirInfo& folder) const {
    return Statement(HasFewEntries(folder) ? STMT_FEW_FOLDER_ENTRIES : STMT_FOLDER_ENTRIES);
}

void CAmListingDb::ForEachFileRow(sqlite3_stmt* statement, RowCallback callback) {
    if (!statement)
        return;
    StatementReset reset(statement);
    while (sqlite3_step(statement) == SQLITE_ROW && !StopRequested())
        callback(statement);
}

void CAmListingDb::GatherChildDigests(int64_t folderId) {
    for (auto& list : m_childDigests)
        list.clear();
    sqlite3_stmt* select = Statement(STMT_CHILD_DIGESTS);
    if (!select || !m_options)
        return;
    // The select lists the checksums of the enabled columns in list order, then the child's name.
    const int checksumColumns = sqlite3_column_count(select) - 1;
    if (checksumColumns <= 0)
        return; // no checksum column: the lists stay empty without reading the children
    BindInt64(select, 1, folderId);
    StatementReset reset(select);
    while (sqlite3_step(select) == SQLITE_ROW && !StopRequested()) {
        int column = 0;
        for (size_t list = 0; list < kChildDigestColumns.size() && column < checksumColumns; ++list)
            if (m_options->m_columnOn.at(static_cast<size_t>(kChildDigestColumns[list])))
                m_childDigests[list].push_back(ColumnBlob(select, column++));
    }
}

int32_t CAmListingDb::GetFolderLevel(int64_t folderId) {
    sqlite3_stmt* select = Statement(STMT_LEVEL_SELECT);
    if (!select)
        return 0;
    BindInt64(select, 1, folderId);
    StatementReset reset(select);
    return sqlite3_step(select) == SQLITE_ROW ? ColumnInt32(select, 0) : 0;
}
