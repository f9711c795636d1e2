#include "engine/db/ListingDb.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/RecordStorage.h"

#include <QDebug>

// The record walks over the row walks: one record per row; with write-back it is stored after the
// callback, before the next step.

namespace {

template <typename Record> void StoreRecord(Record& record, const QString& name) {
    if (!record.Store())
        qWarning("The record of \"%s\" could not be stored", qUtf8Printable(name));
}

} // namespace

void CAmListingDb::ForEachChildFolder(int64_t parentId, std::function<void(CDirInfo*)> callback) {
    ForEachChildFolderRow(parentId, [this, &callback](sqlite3_stmt* row) {
        CDirInfo folder(this, false);
        ReadFolderRow(folder, row);
        callback(&folder);
    });
}

void CAmListingDb::ForEachFolder(std::function<void(CDirInfo*)> callback) {
    ForEachFolderRow([this, &callback](sqlite3_stmt* row) {
        CDirInfo folder(this, false);
        ReadFolderRow(folder, row);
        callback(&folder);
    });
}

void CAmListingDb::ForEachFolderBottomUp(std::function<void(CDirInfo*)> callback) {
    ForEachFolderRowBottomUp([this, &callback](sqlite3_stmt* row) {
        CDirInfo folder(this, true);
        ReadFolderRow(folder, row);
        callback(&folder);
        StoreRecord(folder, folder.m_strPath);
    });
}

void CAmListingDb::ForEachFile(sqlite3_stmt* statement, bool writeBack,
                               std::function<void(CFileInfo*)> callback) {
    ForEachFileRow(statement, [this, writeBack, &callback](sqlite3_stmt* row) {
        CFileInfo file(this, writeBack);
        // Records written back come from the files-of-a-folder statement, which reads every column;
        // the others from the output's entry statements.
        ReadFileRow(file, row, !writeBack, writeBack ? nullptr : &m_outputColumns);
        callback(&file);
        if (writeBack)
            StoreRecord(file, file.m_strName);
    });
}
