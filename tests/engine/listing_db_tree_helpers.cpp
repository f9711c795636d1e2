/*
 * Test helpers that mirror a real directory tree into the listing database and run a full refresh
 * over it. WriteFolder walks the tree depth-first: it writes a folder row, one row per regular
 * file, then the folder's file count and byte total. RunRefresh marks every row stale, writes the
 * tree and deletes stale rows, so only rows for what is on disk remain. It then recomputes parent
 * ids, levels, totals, filters and counts, in that order.
 */
#include "listing_db_tree_helpers.h"

#include "platform/FileNameCodec.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void WriteFolder(ListingDbHarness& h, const fs::path& folder, int topLength) {
    const QString path = DecodeFileName(folder.native());
    int64_t id = FolderIdOf(h, path);
    // Reuses the row already stored for this path, so rerunning over the same tree does not
    // duplicate folders.
    if (id == 0) {
        sqlite3_stmt* insert = h.db.Statement(STMT_FOLDER_INSERT);
        BindText(insert, 1, path);
        id = h.db.StepInsert(insert);
    }
    // A folder that has no id is skipped together with its whole subtree.
    if (id == 0)
        return;

    int32_t files = 0;
    int64_t bytes = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec))
            continue;
        const int64_t size = static_cast<int64_t>(entry.file_size(ec));
        sqlite3_stmt* update = h.db.Statement(STMT_FILE_UPDATE);
        sqlite3_stmt* insert = h.db.Statement(STMT_FILE_INSERT);
        // Both statements get identical bindings, so either one can be stepped.
        for (sqlite3_stmt* statement : {update, insert}) {
            sqlite3_clear_bindings(statement);
            BindInt64(statement, 1, id);
            BindText(statement, 2, DecodeFileName(entry.path().filename().native()));
            BindInt64(statement, 3, size);
            BindText(statement, 7, QStringLiteral("-----"));
        }
        sqlite3_step(update);
        // Updates the existing row first and inserts only when no row changed.
        const bool updated = sqlite3_changes(h.db.Connection()) > 0;
        sqlite3_reset(update);
        if (!updated)
            h.db.StepInsert(insert);
        sqlite3_reset(insert);
        ++files;
        bytes += size;
    }

    sqlite3_stmt* update = h.db.Statement(STMT_FOLDER_UPDATE);
    sqlite3_clear_bindings(update);
    // The count and byte total cover only direct files, not subfolders.
    BindInt64(update, 1, files);
    BindInt64(update, 4, topLength);
    BindInt64(update, 5, 0);
    BindInt64(update, 6, 0);
    BindInt64(update, 7, 0);
    BindInt64(update, 8, 1);
    BindInt64(update, 9, bytes);
    BindText(update, 15, QStringLiteral("-----"));
    BindInt64(update, 26, id);
    sqlite3_step(update);
    sqlite3_reset(update);

    // Recursion runs after this folder's row is complete, and symlinked directories are not
    // followed.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            WriteFolder(h, entry.path(), topLength);
}

} // namespace

int64_t FolderIdOf(ListingDbHarness& h, const QString& path) {
    sqlite3_stmt* select = h.db.Statement(STMT_FOLDER_BY_PATH);
    BindText(select, 1, path);
    // Returns 0 when no row matches the path.
    const int64_t id = sqlite3_step(select) == SQLITE_ROW ? ColumnInt64(select, 0) : 0;
    sqlite3_reset(select);
    return id;
}

void WriteTreeRows(ListingDbHarness& h, const std::string& root) {
    // topLength is the decoded length of the root path, passed unchanged to every folder. For
    // example, "/tmp/a" gives 6.
    WriteFolder(h, fs::path(root), static_cast<int>(DecodeFileName(root).size()));
}

uint32_t RunRefresh(ListingDbHarness& h, const std::string& root) {
    h.Prepare();
    h.db.MarkAllStale();
    WriteTreeRows(h, root);
    h.db.DeleteStale();
    h.db.FixParentIds();
    const uint32_t levels = h.db.ComputeLevels();
    h.db.ComputeFolderTotals();
    h.db.ApplyFolderFilters();
    h.db.ComputeCounts();
    return levels;
}
