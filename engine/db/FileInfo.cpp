/*
 * Builds file records and writes them back: Store() picks the write by whether the record already
 * has an Id, and the copy and move members decide which record still writes.
 */
#include "engine/db/FileInfo.h"

#include "engine/db/ListingDb.h"
#include "engine/db/RecordStorage.h"

#include <QDebug>

#include <utility>

CFileInfo::CFileInfo(CAmListingDb* db, bool writeBack) : m_bWriteBack(writeBack ? 1 : 0) {
    m_pDb = db;
}

CFileInfo::CFileInfo(const QString& name, int64_t folderId, CAmListingDb* db) : m_bWriteBack(1) {
    m_strName = name;
    m_nFolderId = folderId;
    m_pDb = db;
}

CFileInfo& CFileInfo::operator=(const CFileInfo& other) {
    FileInfoFields::operator=(other);
    return *this;
}

CFileInfo::CFileInfo(CFileInfo&& other) noexcept
    : FileInfoFields(std::move(other)), m_bWriteBack(std::exchange(other.m_bWriteBack, uint8_t(0))) {}

CFileInfo& CFileInfo::operator=(CFileInfo&& other) noexcept {
    FileInfoFields::operator=(std::move(other));
    m_bWriteBack = std::exchange(other.m_bWriteBack, uint8_t(0));
    return *this;
}

bool CFileInfo::Store() {
    // A record without write-back, or a folder row, has nothing to store, and this counts as
    // success.
    if (!m_bWriteBack || m_bIsFolder)
        return true;
    if (m_pDb == nullptr)
        return false;
    return m_nId == 0 ? FlushFile(*m_pDb, *this) : StoreFileProperties(*m_pDb, *this);
}
