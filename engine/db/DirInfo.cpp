#include "engine/db/DirInfo.h"

#include "engine/db/ListingDb.h"
#include "engine/db/RecordStorage.h"
#include "engine/db/SqlValues.h"

#include <QDebug>

#include <sqlite3.h>

#include <utility>

CDirInfo::CDirInfo(CAmListingDb* db, bool writeBack) : m_bWriteBack(writeBack ? 1 : 0) {
    m_pDb = db;
}

CDirInfo CDirInfo::LoadById(int64_t id, CAmListingDb* db) {
    CDirInfo folder(db, false);
    folder.m_nId = id;
    sqlite3_stmt* select = db ? db->Statement(STMT_FOLDER_BY_ID) : nullptr;
    if (select == nullptr)
        return folder;
    if (BindInt64(select, 1, id) == SQLITE_OK && sqlite3_step(select) == SQLITE_ROW)
        ReadFolderRow(folder, select);
    sqlite3_reset(select);
    return folder;
}

namespace {

// The id of a new row of the path; 0 when there is none (the path has its row already, or a failure).
int64_t InsertFolderRow(const QString& path, int64_t parentId, CAmListingDb& db) {
    sqlite3_stmt* insert = db.Statement(STMT_FOLDER_INSERT);
    if (insert == nullptr || BindText(insert, 1, path) != SQLITE_OK ||
        BindId(insert, 2, parentId) != SQLITE_OK)
        return 0;
    return db.StepInsert(insert);
}

} // namespace

CDirInfo CDirInfo::LoadByPath(const QString& path, CAmListingDb* db, int64_t parentId) {
    CDirInfo folder(db, true);
    folder.m_strPath = path;
    sqlite3_stmt* select = db ? db->Statement(STMT_FOLDER_BY_PATH) : nullptr;
    if (select == nullptr)
        return folder;
    // In a run that started without folder rows a path is mostly new: the insert comes first, and the
    // select only when the path has its row already.
    const bool newFirst = db->FoldersStartedEmpty();
    if (newFirst && (folder.m_nId = InsertFolderRow(path, parentId, *db)) != 0) {
        folder.m_nFolderId = parentId;
        return folder;
    }
    if (BindText(select, 1, path) == SQLITE_OK && sqlite3_step(select) == SQLITE_ROW)
        ReadFolderRow(folder, select);
    sqlite3_reset(select);
    if (folder.m_nId == 0 && !newFirst && (folder.m_nId = InsertFolderRow(path, parentId, *db)) != 0)
        folder.m_nFolderId = parentId;
    return folder;
}

CDirInfo& CDirInfo::operator=(const CDirInfo& other) {
    DirInfoFields::operator=(other);
    return *this;
}

CDirInfo::CDirInfo(CDirInfo&& other) noexcept
    : DirInfoFields(std::move(other)), m_bWriteBack(std::exchange(other.m_bWriteBack, uint8_t(0))) {}

CDirInfo& CDirInfo::operator=(CDirInfo&& other) noexcept {
    DirInfoFields::operator=(std::move(other));
    m_bWriteBack = std::exchange(other.m_bWriteBack, uint8_t(0));
    return *this;
}

bool CDirInfo::Store() {
    if (!m_bWriteBack)
        return true;
    if (m_pDb == nullptr || m_nId == 0)
        return false;
    return FlushFolder(*m_pDb, *this);
}
