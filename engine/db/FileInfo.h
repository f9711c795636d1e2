#pragma once

#include "model/DigestSet.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"
#include "platform/FileTime.h"

#include <QString>

#include <cstdint>

class CAmListingDb;

// The size of a file that was listed but could not be examined: stored as NULL, shown as an empty cell.
constexpr int64_t kUnknownSize = -1;

// The data of a file record.
struct FileInfoFields {
    QString m_strName;
    int64_t m_nSize = 0;
    FileTime m_ftCreationDate = 0;
    FileTime m_ftLastWriteDate = 0;
    FileTime m_ftLastAccessDate = 0;
    QString m_strAttributes;
    uint8_t m_bIsFolder = 0; // a folder row of a mixed listing: never stored, no properties read
    CVersionInfo m_version;
    DigestSet m_digests;
    QString m_strOwner;
    int64_t m_nOwnerId = 0;
    QString m_strType;
    int64_t m_nTypeId = 0;
    DocumentProperties m_document;
    CMultimediaInfo m_media;
    CMusicTagInfo m_tags;
    int64_t m_nFolderId = 0;
    int64_t m_nDisplayFolderId = 0;
    int64_t m_nId = 0;
    CAmListingDb* m_pDb = nullptr; // not owned
};

// The record of one file of a listing (or, with m_bIsFolder set, of a folder row in a listing that
// mixes folders and files). A record made for writing is stored in the listing database by Store(),
// whose result tells whether every write succeeded; nothing is written otherwise.
//
// A copy carries the data but does not write back; assigning data to a record keeps its own
// write-back; a moved-from record no longer writes back.
class CFileInfo : public FileInfoFields {
public:
    CFileInfo() = default;
    // An empty record; with writeBack set Store() writes it back (ReadFileRow fills it from a row).
    CFileInfo(CAmListingDb* db, bool writeBack);
    // An entry found by the scan: its name and folder; stored as a Files row (no Id yet).
    CFileInfo(const QString& name, int64_t folderId, CAmListingDb* db);

    CFileInfo(const CFileInfo& other) : FileInfoFields(other) {}
    CFileInfo& operator=(const CFileInfo& other);
    CFileInfo(CFileInfo&& other) noexcept;
    CFileInfo& operator=(CFileInfo&& other) noexcept;

    // Writes the record back now: a record of the scan (Id 0) its Files row and an archive CRC-32;
    // a record read back (Id set) its owner and type ids and its whole FileProperties row. Nothing
    // for a record without write-back or of a folder row. False when a statement was missing or a
    // write failed.
    bool Store();

    uint8_t m_bWriteBack = 0;
};
