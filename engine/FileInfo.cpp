/*
 * Gives a file record write-back on destruction: a record that is not yet stored is written to its
 * listing database when destroyed, through the same Store a caller can make earlier, unless
 * write-back is off or the record is a folder.
 */
#include "engine/FileInfo.h"

#include "engine/ListingDb.h"
#include "engine/RecordStorage.h"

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

CFileInfo::~CFileInfo() {
    if (m_bStored || !m_bWriteBack || m_bIsFolder)
        return;
    try {
        if (!Store())
            qWarning("File record \"%s\" could not be stored", qUtf8Printable(m_strName));
    } catch (...) {
        // A destructor never lets an exception out; the record is lost for this run.
    }
}

// The target keeps its own write-back setting and counts as not stored, so it is written again
// when destroyed.
CFileInfo& CFileInfo::operator=(const CFileInfo& other) {
    FileInfoFields::operator=(other);
    m_bStored = false;
    return *this;
}

// The source gives up its write-back, so only the record moved into stores the data.
CFileInfo::CFileInfo(CFileInfo&& other) noexcept
    : FileInfoFields(std::move(other)), m_bWriteBack(std::exchange(other.m_bWriteBack, uint8_t(0))),
      m_bStored(other.m_bStored) {}

CFileInfo& CFileInfo::operator=(CFileInfo&& other) noexcept {
    FileInfoFields::operator=(std::move(other));
    m_bWriteBack = std::exchange(other.m_bWriteBack, uint8_t(0));
    m_bStored = other.m_bStored;
    return *this;
}

bool CFileInfo::Store() {
    if (!m_bWriteBack || m_bIsFolder)
        return true;
    // The record is marked stored before the database check, so the destructor does not retry a
    // record whose store failed. A record with id 0 goes through FlushFile, and one with an id
    // through StoreFileProperties.
    m_bStored = true;
    if (m_pDb == nullptr)
        return false;
    return m_nId == 0 ? FlushFile(*m_pDb, *this) : StoreFileProperties(*m_pDb, *this);
}
