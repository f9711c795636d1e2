/*
 * Turns the sorted child-folder row walk into a walk over folder records, so callers use CDirInfo
 * instead of statement columns.
 */
#include "engine/db/ListingDb.h"

#include "engine/db/DirInfo.h"
#include "engine/db/RecordStorage.h"

void CAmListingDb::ForEachChildFolder(int64_t parentId, std::function<void(CDirInfo*)> callback) {
    ForEachChildFolderRow(parentId, [this, &callback](sqlite3_stmt* row) {
        CDirInfo folder(this, false);
        ReadFolderRow(folder, row);
        // The row is already copied into the record, so the callback may start a nested walk that
        // moves the row statement.
        callback(&folder);
    });
}
