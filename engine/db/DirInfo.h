#pragma once

#include "engine/db/VolumeInfo.h"
#include "model/DigestSet.h"
#include "platform/FileTime.h"

#include <QString>

#include <cstdint>

class CAmListingDb;

// The data of a folder record.
struct DirInfoFields {
    int64_t m_nId = 0;
    int64_t m_nFolderId = 0;
    int64_t m_nDisplayFolderId = 0;
    QString m_strPath;
    int64_t m_nSize = 0;
    int64_t m_nTotalSize = 0;
    int32_t m_nFileCount = 0;
    int64_t m_nTotalFileCount = 0;
    int64_t m_nMulLength = 0;
    int64_t m_nTotalLength = 0;
    int32_t m_nDirCount = 0;
    int32_t m_nTopDirLength = 0;
    int32_t m_nDirDrawed = 0;
    int32_t m_nFileDrawed = 0;
    int32_t m_nLevel = 0;
    int32_t m_bMatchesFilter = 1;
    FileTime m_ftCreationDate = 0;
    FileTime m_ftLastAccessDate = 0;
    FileTime m_ftLastWriteDate = 0;
    QString m_strAttributes;
    CVolumeInfo m_volume;
    QString m_strOwner;
    int64_t m_nOwnerId = 0;
    DigestSet m_digests;
    QString m_strType;
    int64_t m_nTypeId = 0;
    CAmListingDb* m_pDb = nullptr; // not owned
};

// The record of one folder of a listing. Created empty, loaded by id (never written back), or
// loaded by path with its row inserted when missing (written back). A record made for writing is
// stored by Store(), whose result tells whether the write succeeded; nothing is written otherwise.
//
// A copy carries the data but does not write back; assigning data to a record keeps its own
// write-back; a moved-from record no longer writes back.
class CDirInfo : public DirInfoFields {
public:
    // An empty record (MatchesFilter 1).
    explicit CDirInfo(CAmListingDb* db = nullptr, bool writeBack = false);
    // The folder with this id, or an empty record with only the id when there is no such row.
    static CDirInfo LoadById(int64_t id, CAmListingDb* db);
    // The folder with this path (the stored row's spelling), its row inserted when missing, with the
    // parent link when parentId is not 0. Id stays 0 when the row could neither be found nor inserted.
    static CDirInfo LoadByPath(const QString& path, CAmListingDb* db, int64_t parentId = 0);

    CDirInfo(const CDirInfo& other) : DirInfoFields(other) {}
    CDirInfo& operator=(const CDirInfo& other);
    CDirInfo(CDirInfo&& other) noexcept;
    CDirInfo& operator=(CDirInfo&& other) noexcept;

    // Writes the folder's row back now (owner, volume and type ids first); nothing for a record
    // without write-back. False when the folder has no row or a write failed.
    bool Store();

    uint8_t m_bWriteBack = 0;
};
