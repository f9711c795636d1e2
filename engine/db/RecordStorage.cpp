/*
 * Moves file and folder records between their in-memory structs and the listing database's
 * prepared statements. FileFieldOf maps each catalog column to a typed pointer into a CFileInfo;
 * ReadField and BindField visit that pointer, so ReadFileRow and BindFileProperties walk the
 * catalog instead of naming each column. FlushFile, StoreFileProperties and FlushFolder write a
 * scanned record through statements held by CAmListingDb, collecting every bind and step result in
 * a WriteStatus. The properties and folder writes first look up or insert the owner, type and
 * volume rows they refer to. Parameter numbers and result positions here must match the texts
 * ListingStatements builds.
 */
#include "engine/db/RecordStorage.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"

#include <sqlite3.h>

#include <algorithm>

#include <stdexcept>
#include <variant>

namespace {

// A flag of a record: stored as 0 or 1, read as 1 for any value but 0.
struct FlagRef {
    // Normalized on both sides: ReadField and BindField turn any non-zero value into 1.
    uint8_t* flag;
};

// The id of an Owners or Types row: stored as NULL while 0.
struct IdRef {
    int64_t* id;
};

// The record field that a catalog column of a file row holds.
using FileField = std::variant<QString*, int32_t*, uint32_t*, int64_t*, uint8_t*, FlagRef, IdRef, float*,
                               QByteArray*, OptionalInt32*>;

// Maps a catalog column id to the CFileInfo field that holds it, as a typed pointer into f that is
// valid only while f lives. An id with no case throws std::out_of_range. A column that gains the
// file flag therefore needs a case here before ReadFileRow or BindFileProperties meets it.
FileField FileFieldOf(CFileInfo& f, int id) {
    switch (id) {
    case COL_NAME:
        return &f.m_strName;
    case COL_SIZE:
        return &f.m_nSize;
    case COL_CREATION_DATE:
        return &f.m_ftCreationDate;
    case COL_LAST_WRITE_DATE:
        return &f.m_ftLastWriteDate;
    case COL_LAST_ACCESS_DATE:
        return &f.m_ftLastAccessDate;
    case COL_TYPE:
        return IdRef{&f.m_nTypeId};
    case COL_ATTRIBUTES:
        return &f.m_strAttributes;
    case COL_OWNER:
        return IdRef{&f.m_nOwnerId};
    case COL_FILE_VERSION:
        return &f.m_version.m_strFileVersion;
    case COL_PRODUCT_VERSION:
        return &f.m_version.m_strProductVersion;
    case COL_PRODUCT_NAME:
        return &f.m_version.m_strProductName;
    case COL_DESCRIPTION:
        return &f.m_version.m_strDescription;
    case COL_COPYRIGHT:
        return &f.m_version.m_strCopyright;
    case COL_COMPANY:
        return &f.m_version.m_strCompany;
    case COL_COMMENTS:
        return &f.m_version.m_strComments;
    case COL_LANGUAGE:
        return &f.m_version.m_strLanguage;
    case COL_DOC_TITLE:
        return &f.m_document.m_strTitle;
    case COL_DOC_SUBJECT:
        return &f.m_document.m_strSubject;
    case COL_DOC_AUTHOR:
        return &f.m_document.m_strAuthor;
    case COL_DOC_KEYWORDS:
        return &f.m_document.m_strKeywords;
    case COL_DOC_COMMENTS:
        return &f.m_document.m_strComments;
    case COL_DOC_TEMPLATE:
        return &f.m_document.m_strTemplate;
    case COL_DOC_LAST_AUTHOR:
        return &f.m_document.m_strLastAuthor;
    case COL_DOC_REVISION:
        return &f.m_document.m_strRevision;
    case COL_DOC_LAST_PRINTED:
        return &f.m_document.m_ftLastPrinted;
    case COL_DOC_CREATED:
        return &f.m_document.m_ftCreated;
    case COL_DOC_LAST_SAVED:
        return &f.m_document.m_ftLastSaved;
    case COL_DOC_PAGE_COUNT:
        return &f.m_document.m_pageCount;
    case COL_DOC_WORD_COUNT:
        return &f.m_document.m_wordCount;
    case COL_DOC_CHAR_COUNT:
        return &f.m_document.m_charCount;
    case COL_DOC_APP_NAME:
        return &f.m_document.m_strAppName;
    case COL_DOC_CATEGORY:
        return &f.m_document.m_strCategory;
    case COL_DOC_SECURITY:
        return &f.m_document.m_security;
    case COL_VIDEO_FORMAT:
        return &f.m_media.m_strVideoFormat;
    case COL_WIDTH:
        return &f.m_media.m_nWidth;
    case COL_HEIGHT:
        return &f.m_media.m_nHeight;
    case COL_BPP:
        return &f.m_media.m_nBPP;
    case COL_FRAMES:
        return &f.m_media.m_nFrames;
    case COL_FPS:
        return &f.m_media.m_nFPS;
    case COL_AUDIO_FORMAT:
        return &f.m_media.m_strAudioFormat;
    case COL_FREQUENCY:
        return &f.m_media.m_nFrequency;
    case COL_BPC:
        return &f.m_media.m_nBPC;
    case COL_CHANNELS:
        return &f.m_media.m_nChannels;
    case COL_LENGTH:
        return &f.m_media.m_nLength;
    case COL_TRACK:
        return &f.m_tags.m_strTrack;
    case COL_ARTIST:
        return &f.m_tags.m_strArtist;
    case COL_ALBUM:
        return &f.m_tags.m_strAlbum;
    case COL_YEAR:
        return &f.m_tags.m_strYear;
    case COL_GENRE:
        return &f.m_tags.m_strGenre;
    case COL_DOC_EDIT_TIME:
        return &f.m_document.m_editTime;
    case COL_DOC_MANAGER:
        return &f.m_document.m_strManager;
    case COL_DOC_COMPANY:
        return &f.m_document.m_strCompany;
    case COL_VIDEO_BITRATE:
        return &f.m_media.m_nVideoRate;
    case COL_AUDIO_BITRATE:
        return &f.m_media.m_nAudioRate;
    case COL_CAMERA:
        return &f.m_media.m_strCamera;
    case COL_HORZ_RESOLUTION:
        return &f.m_media.m_nHorzResolution;
    case COL_BODY_SERIAL:
        return &f.m_media.m_strBodySerial;
    case COL_LENS:
        return &f.m_media.m_strLens;
    case COL_LENS_SERIAL:
        return &f.m_media.m_strLensSerial;
    case COL_APERTURE:
        return &f.m_media.m_fAperture;
    case COL_EXPOSURE:
        return &f.m_media.m_fExposure;
    case COL_FOCAL_LENGTH:
        return &f.m_media.m_fFocalLength;
    case COL_ISO_SPEED:
        return &f.m_media.m_nISOSpeed;
    case COL_VBR:
        return FlagRef{&f.m_media.m_bIsVBR};
    case COL_CRC32:
    case COL_MD5:
    case COL_SHA1:
    case COL_SHA2_256:
    case COL_SHA2_512:
    case COL_SHA3_256:
    case COL_SHA3_512:
    case COL_WHIRLPOOL:
        // The eight checksum columns share one array indexed by DigestKind.
        return &f.m_digests[DigestKindOfColumn(id)];
    case COL_VERT_RESOLUTION:
        return &f.m_media.m_nVertResolution;
    default:
        throw std::out_of_range("column without a file record field");
    }
}

// The columns of a file row between DisplayFolderId and the joined texts, in catalog order.
bool IsFileRowColumn(const CColumnInfo& column, int id) {
    // Covers the Files columns plus the FileProperties columns. It uses the same exclusions as
    // IsFilePropertyColumn but without its m_bBasic test, which ReadFileRow uses to tell the two
    // apart.
    return column.m_bFile && id != COL_DRIVE_VOLUME && id != COL_EXTENSION && id != COL_FOLDER_ID &&
           id != COL_PARENT_FOLDER_ID && id != COL_FOLDER_LEVEL;
}

// The columns of the FileProperties table, in catalog order.
bool IsPropertyColumn(const CColumnInfo& column, int id) {
    // Accepts exactly the columns IsFilePropertyColumn accepts, so BindFileProperties binds the
    // same set that FilePropertiesWriteSql names.
    return IsFileRowColumn(column, id) && !column.m_bBasic;
}

// Reads result column col into the field. The branch is chosen at compile time from the pointer
// type the variant holds.
void ReadField(const FileField& field, sqlite3_stmt* row, int col) {
    std::visit(
        [row, col](auto target) {
            using T = decltype(target);
            // Flags read as 1 for any non-zero value. Unsigned 32-bit fields go through
            // ColumnInt64 so values above INT32_MAX keep their size, and REAL columns narrow from
            // double to float.
            if constexpr (std::is_same_v<T, FlagRef>)
                *target.flag = ColumnInt64(row, col) != 0 ? 1 : 0;
            else if constexpr (std::is_same_v<T, IdRef>)
                *target.id = ColumnInt64(row, col);
            else if constexpr (std::is_same_v<T, QString*>)
                *target = ColumnText(row, col);
            else if constexpr (std::is_same_v<T, QByteArray*>)
                *target = ColumnBlob(row, col);
            else if constexpr (std::is_same_v<T, int64_t*>)
                *target = ColumnInt64(row, col);
            else if constexpr (std::is_same_v<T, int32_t*>)
                *target = ColumnInt32(row, col);
            else if constexpr (std::is_same_v<T, uint32_t*>)
                *target = static_cast<uint32_t>(ColumnInt64(row, col));
            else if constexpr (std::is_same_v<T, uint8_t*>)
                *target = static_cast<uint8_t>(ColumnInt64(row, col));
            else if constexpr (std::is_same_v<T, float*>)
                *target = static_cast<float>(sqlite3_column_double(row, col));
            else if constexpr (std::is_same_v<T, OptionalInt32*>) {
                // A NULL clears the optional instead of setting 0, so an unknown value stays
                // distinct from zero.
                if (ColumnIsNull(row, col))
                    target->Clear();
                else
                    target->Set(ColumnInt32(row, col));
            }
        },
        field);
}

// Binds the field at parameter index and returns SQLite's result code. Every integer type not
// named falls to the last branch and is widened to 64 bits, so an unsigned 32-bit value stays
// positive.
int BindField(const FileField& field, sqlite3_stmt* statement, int index) {
    return std::visit(
        [statement, index](auto target) -> int {
            using T = decltype(target);
            if constexpr (std::is_same_v<T, FlagRef>)
                return BindInt64(statement, index, *target.flag != 0 ? 1 : 0);
            else if constexpr (std::is_same_v<T, IdRef>)
                return BindId(statement, index, *target.id);
            else if constexpr (std::is_same_v<T, QString*>)
                return BindText(statement, index, *target);
            else if constexpr (std::is_same_v<T, QByteArray*>)
                return BindBlob(statement, index, *target);
            else if constexpr (std::is_same_v<T, float*>)
                return sqlite3_bind_double(statement, index, static_cast<double>(*target));
            else if constexpr (std::is_same_v<T, OptionalInt32*>)
                return target->m_bPresent ? BindInt64(statement, index, target->m_nValue)
                                          : BindNull(statement, index);
            else
                return BindInt64(statement, index, static_cast<int64_t>(*target));
        },
        field);
}

// Collects the result codes of one write.
class WriteStatus {
public:
    // m_bOk starts true and can only fall; once false, it stays false for the rest of the write.
    explicit WriteStatus(CAmListingDb& db) : m_db(db) {}
    // Binding: anything but SQLITE_OK fails the write.
    void Bound(int rc) {
        if (rc != SQLITE_OK)
            m_bOk = false;
    }
    // A statement that failed to prepare arrives as null and fails the write instead of being
    // stepped.
    bool Require(sqlite3_stmt* statement) {
        if (statement == nullptr)
            m_bOk = false;
        return statement != nullptr;
    }
    // Steps a bound write to its end and resets it; the number of rows it changed.
    int Step(sqlite3_stmt* statement) {
        if (!Require(statement))
            return 0;
        // sqlite3_changes is read only after SQLITE_DONE and before the reset. The statement is
        // reset on every outcome so the next write can step it again, but its bindings stay.
        const int rc = sqlite3_step(statement);
        const int changed = rc == SQLITE_DONE ? sqlite3_changes(m_db.Connection()) : 0;
        if (rc != SQLITE_DONE)
            m_bOk = false;
        sqlite3_reset(statement);
        return changed;
    }
    void Fail() { m_bOk = false; }
    bool Ok() const { return m_bOk; }

private:
    CAmListingDb& m_db;
    bool m_bOk = true;
};

// Returns false when the database has no options; otherwise the column's on flag, where at()
// throws for an id beyond the array.
bool Shown(const CAmListingDb& db, int id) {
    const ListingOptions* options = db.Options();
    return options && options->m_columnOn.at(static_cast<size_t>(id)) != 0;
}

// Runs a select bound with one text; the Id of its row, or 0 when there is none. False on failure.
bool SelectId(sqlite3_stmt* select, const QString& key, int64_t& id) {
    if (select == nullptr)
        return false;
    // When the bind fails, the step is skipped. On SQLITE_DONE, id is left as it was; callers
    // enter with 0, so "no row" reads as 0.
    bool ok = BindText(select, 1, key) == SQLITE_OK;
    const int rc = ok ? sqlite3_step(select) : SQLITE_ERROR;
    if (rc == SQLITE_ROW)
        id = ColumnInt64(select, 0);
    else if (rc != SQLITE_DONE)
        ok = false;
    // Reset on every outcome so the select can run again for the next key; the next call replaces
    // the bound text.
    sqlite3_reset(select);
    return ok;
}

} // namespace

// Reads one row of a file select in delivery order: optional IsFolder, then Id, FolderId and
// DisplayFolderId, the file row columns, the owner and type texts, the skipped extension and drive
// volume, and the three counted flags. With delivered null, every column counts as present.
// Otherwise a non-basic column absent from delivered has no result column, and col does not
// advance. Example: withIsFolder true puts Id at 1 and the first catalog column at 4.
void ReadFileRow(CFileInfo& file, sqlite3_stmt* row, bool withIsFolder, const ColumnSet* delivered) {
    int col = 0;
    if (withIsFolder)
        file.m_bIsFolder = ColumnInt64(row, col++) != 0 ? 1 : 0;
    file.m_nId = ColumnInt64(row, col++);
    file.m_nFolderId = ColumnInt64(row, col++);
    file.m_nDisplayFolderId = ColumnInt64(row, col++);
    // The catalog columns of a file row, in select order (the catalog is fixed for the process), and
    // whether the column is one of the Files table's own, which every file select delivers.
    static const std::vector<std::pair<int, bool>> rowColumns = [] {
        // Built on the first call from Globals().m_columns and kept for the process; the language
        // makes that initialization happen once, even with several threads.
        std::vector<std::pair<int, bool>> columns;
        const std::vector<CColumnInfo>& catalog = Globals().m_columns;
        for (int id = 0; id < COLUMN_COUNT; ++id) {
            const CColumnInfo& column = catalog.at(static_cast<size_t>(id));
            if (IsFileRowColumn(column, id))
                columns.emplace_back(id, column.m_bBasic);
        }
        return columns;
    }();
    const auto has = [delivered](int id) { return !delivered || (*delivered)[static_cast<size_t>(id)]; };
    for (const auto& [id, basic] : rowColumns) {
        if (basic || has(id)) {
            ReadField(FileFieldOf(file, id), row, col);
            // A NULL size, which BindScannedFile stores for a negative size, becomes kUnknownSize
            // rather than whatever ColumnInt64 returns for NULL.
            if (id == COL_SIZE && ColumnIsNull(row, col))
                file.m_nSize = kUnknownSize;
            ++col;
        }
    }
    if (has(COL_OWNER))
        file.m_strOwner = ColumnText(row, col++);
    if (has(COL_TYPE))
        file.m_strType = ColumnText(row, col++);
    // These columns are still counted so that the flags after them are read from the right
    // positions.
    col += (has(COL_EXTENSION) ? 1 : 0) + (has(COL_DRIVE_VOLUME) ? 1 : 0); // computed where shown
    // Only a select that delivers every column carries the three counted flags.
    if (!delivered || std::all_of(delivered->begin(), delivered->end(), [](bool on) { return on; })) {
        file.m_document.m_bDocCounted = ColumnInt64(row, col++) != 0 ? 1 : 0;
        file.m_media.m_bMulCounted = ColumnInt64(row, col++) != 0 ? 1 : 0;
        file.m_version.m_bExeCounted = ColumnInt64(row, col++) != 0 ? 1 : 0;
    }
}

// Reads a folder select row by fixed positions. Positions 0-30 follow the Folders table's column
// order, with VolumeId at 24 between Whirlpool and SHA2-256 as the table declares them. Positions
// 31 on hold the owner, volume and type texts. Any change to the folder select's columns must be
// made here too.
void ReadFolderRow(CDirInfo& d, sqlite3_stmt* row) {
    d.m_nId = ColumnInt64(row, 0);
    d.m_nFolderId = ColumnInt64(row, 1);
    d.m_nDisplayFolderId = ColumnInt64(row, 2);
    d.m_strPath = ColumnText(row, 3);
    d.m_nFileCount = ColumnInt32(row, 4);
    d.m_nTotalFileCount = ColumnInt64(row, 5);
    d.m_nDirCount = ColumnInt32(row, 6);
    d.m_nTopDirLength = ColumnInt32(row, 7);
    d.m_nDirDrawed = ColumnInt32(row, 8);
    d.m_nFileDrawed = ColumnInt32(row, 9);
    d.m_nLevel = ColumnInt32(row, 10);
    d.m_bMatchesFilter = static_cast<uint8_t>(ColumnInt64(row, 11));
    d.m_nSize = ColumnInt64(row, 12);
    d.m_nTotalSize = ColumnInt64(row, 13);
    d.m_ftCreationDate = ColumnInt64(row, 14);
    d.m_ftLastWriteDate = ColumnInt64(row, 15);
    d.m_ftLastAccessDate = ColumnInt64(row, 16);
    d.m_nTypeId = ColumnInt64(row, 17);
    d.m_strAttributes = ColumnText(row, 18);
    d.m_nOwnerId = ColumnInt64(row, 19);
    d.m_digests[DIGEST_CRC32] = ColumnBlob(row, 20);
    d.m_digests[DIGEST_MD5] = ColumnBlob(row, 21);
    d.m_digests[DIGEST_SHA1] = ColumnBlob(row, 22);
    d.m_digests[DIGEST_WHIRLPOOL] = ColumnBlob(row, 23);
    d.m_volume.m_nVolumeId = ColumnInt64(row, 24);
    d.m_digests[DIGEST_SHA256] = ColumnBlob(row, 25);
    d.m_digests[DIGEST_SHA512] = ColumnBlob(row, 26);
    d.m_digests[DIGEST_SHA3_256] = ColumnBlob(row, 27);
    d.m_digests[DIGEST_SHA3_512] = ColumnBlob(row, 28);
    d.m_nMulLength = ColumnInt64(row, 29);
    d.m_nTotalLength = ColumnInt64(row, 30);
    d.m_strOwner = ColumnText(row, 31);
    d.m_volume.m_strLabel = ColumnText(row, 32);
    d.m_volume.m_strSerial = ColumnText(row, 33);
    d.m_volume.m_strFileSystem = ColumnText(row, 34);
    d.m_strType = ColumnText(row, 35);
    // 36 and 37: the display parent and the level again, under their column names.
    d.m_volume.m_strRootPath = ColumnText(row, 38);
}

// Binds name, size, three times and attributes at first to first+5, the layout FileRowsAddSql
// gives row r (first = 2+6r) and the single-file writes give at 2. A negative size is stored as
// NULL. Every bind is tried even after one fails, and the result is false if any failed.
bool BindScannedFile(sqlite3_stmt* s, int first, const CFileInfo& file) {
    bool ok = BindTextUncopied(s, first, file.m_strName) == SQLITE_OK;
    ok = (file.m_nSize < 0 ? BindNull(s, first + 1) : BindInt64(s, first + 1, file.m_nSize)) == SQLITE_OK &&
         ok;
    ok = BindInt64(s, first + 2, file.m_ftCreationDate) == SQLITE_OK && ok;
    ok = BindInt64(s, first + 3, file.m_ftLastWriteDate) == SQLITE_OK && ok;
    ok = BindInt64(s, first + 4, file.m_ftLastAccessDate) == SQLITE_OK && ok;
    return BindTextUncopied(s, first + 5, file.m_strAttributes) == SQLITE_OK && ok;
}

// Returns false for a folder row that STMT_FOLDER_INSERT created with only its path and parent,
// because these columns stay NULL until a folder update fills them.
bool FolderRowHoldsScanValues(sqlite3_stmt* row) {
    // FileCount, TopDirLength, DirDrawed, FileDrawed, Level, MatchesFilter, Size, the three times and
    // Attributes, as ReadFolderRow reads them.
    for (const int column : {4, 7, 8, 9, 10, 11, 12, 14, 15, 16, 18})
        if (ColumnIsNull(row, column))
            return false;
    return true;
}

// Writes one scanned file's Files row, then its CRC32 when that column is shown. Returns false on
// a missing statement, a missing folder row, or any failed bind or step.
bool FlushFile(CAmListingDb& db, const CFileInfo& file) {
    WriteStatus status(db);
    const auto bindFile = [&](sqlite3_stmt* s) {
        status.Bound(BindInt64(s, 1, file.m_nFolderId));
        if (!BindScannedFile(s, 2, file))
            status.Fail();
    };
    // A run that started without file rows tries a plain insert first; a name already written in this
    // run (overlapping selections, a name twice in an archive) goes on to the upsert like any other.
    // The plain insert's folder is checked here: the scan writes without foreign-key checks.
    bool written = false;
    if (db.FilesStartedEmpty()) {
        sqlite3_stmt* add = db.Statement(STMT_FILE_ADD);
        // Returns false without writing when the folder has no row. The upsert path makes the same
        // check inside its own statement.
        if (!status.Require(add) || !db.FolderHasRow(file.m_nFolderId))
            return false;
        bindFile(add);
        // Stepped by hand rather than through WriteStatus::Step, because a unique-name conflict is
        // expected here and must not fail the write. Resetting and clearing leave the statement
        // ready for the next file.
        const int rc = sqlite3_step(add);
        sqlite3_reset(add);
        sqlite3_clear_bindings(add);
        written = rc == SQLITE_DONE;
        if (!written && rc != SQLITE_CONSTRAINT_UNIQUE)
            status.Fail(); // the write failed
    }
    // Runs when the plain insert was not tried or hit the name conflict; a file the folder already
    // holds gets its scanned values updated.
    if (!written && status.Ok()) {
        sqlite3_stmt* write = db.Statement(STMT_FILE_WRITE);
        if (!status.Require(write))
            return false;
        bindFile(write);
        // The upsert writes nothing only when the folder has no row.
        if (status.Step(write) == 0)
            status.Fail();
        sqlite3_clear_bindings(write);
    }

    const QByteArray& crc = file.m_digests[DIGEST_CRC32];
    // The checksum is written only when its column is shown and it holds exactly 4 bytes; any
    // other length leaves the stored value unchanged.
    if (status.Ok() && Shown(db, COL_CRC32) && crc.size() == 4) {
        const auto bindCrc = [&](sqlite3_stmt* s) {
            status.Bound(BindBlob(s, 1, crc));
            status.Bound(BindInt64(s, 2, file.m_nFolderId));
            status.Bound(BindText(s, 3, file.m_strName));
        };
        sqlite3_stmt* crcUpdate = db.Statement(STMT_CRC32_UPDATE);
        sqlite3_stmt* crcInsert = db.Statement(STMT_CRC32_INSERT);
        if (!status.Require(crcUpdate) || !status.Require(crcInsert))
            return false;
        bindCrc(crcUpdate);
        // The update changes 0 rows when the file has no properties row yet. Only then, and only
        // if the update did not fail, the insert creates one holding the Id and the checksum, its
        // select finding the Files row written above.
        if (status.Step(crcUpdate) == 0 && status.Ok()) {
            bindCrc(crcInsert);
            status.Step(crcInsert);
        }
    }
    return status.Ok();
}

// Binds each property column at the parameter numbered by its catalog id, as
// FilePropertiesWriteSql numbers them, and the three counted flags at 83-85. The Id at 86 is left
// to the caller. Every bind is tried; the result is false if any failed or write is null.
bool BindFileProperties(const CFileInfo& file, sqlite3_stmt* write) {
    if (write == nullptr)
        return false;
    // The fields are only read here.
    CFileInfo& f = const_cast<CFileInfo&>(file);
    bool ok = true;
    const std::vector<CColumnInfo>& catalog = Globals().m_columns;
    for (int id = 0; id < COLUMN_COUNT; ++id)
        if (IsPropertyColumn(catalog.at(static_cast<size_t>(id)), id))
            ok = BindField(FileFieldOf(f, id), write, id) == SQLITE_OK && ok;
    ok = BindInt64(write, 83, file.m_document.m_bDocCounted ? 1 : 0) == SQLITE_OK && ok;
    ok = BindInt64(write, 84, file.m_media.m_bMulCounted ? 1 : 0) == SQLITE_OK && ok;
    ok = BindInt64(write, 85, file.m_version.m_bExeCounted ? 1 : 0) == SQLITE_OK && ok;
    return ok;
}

bool StoreFileProperties(CAmListingDb& db, CFileInfo& file) {
    WriteStatus status(db);
    // Owner and type ids are resolved first, so the IdRef fields bound below hold them. A failed
    // lookup fails the result, but the properties are still written, replacing the whole row.
    if (!LookupOrInsertName(db, Shown(db, COL_OWNER), file.m_nOwnerId, file.m_strOwner,
                            db.Statement(STMT_OWNER_SELECT), db.Statement(STMT_OWNER_INSERT)))
        status.Fail();
    if (!LookupOrInsertName(db, Shown(db, COL_TYPE), file.m_nTypeId, file.m_strType,
                            db.Statement(STMT_TYPE_SELECT), db.Statement(STMT_TYPE_INSERT)))
        status.Fail();
    sqlite3_stmt* write = db.Statement(STMT_FILE_PROPERTIES_WRITE);
    if (!status.Require(write))
        return false;
    if (!BindFileProperties(file, write))
        status.Fail();
    status.Bound(BindInt64(write, 86, file.m_nId));
    status.Step(write);
    return status.Ok();
}

// Resolves the owner, volume and type ids, then writes the folder's scanned values and the
// options' properties into its existing row by Id. Returns false if any step fails or no row has
// that Id.
bool FlushFolder(CAmListingDb& db, CDirInfo& d) {
    WriteStatus status(db);
    if (!LookupOrInsertName(db, Shown(db, COL_OWNER), d.m_nOwnerId, d.m_strOwner,
                            db.Statement(STMT_OWNER_SELECT), db.Statement(STMT_OWNER_INSERT)))
        status.Fail();
    if (!LookupOrInsertVolume(db, d.m_volume))
        status.Fail();
    if (!LookupOrInsertName(db, Shown(db, COL_TYPE), d.m_nTypeId, d.m_strType, db.Statement(STMT_TYPE_SELECT),
                            db.Statement(STMT_TYPE_INSERT)))
        status.Fail();

    sqlite3_stmt* s = db.Statement(STMT_FOLDER_UPDATE);
    if (!status.Require(s))
        return false;
    // Cleared first so that a parameter not bound below is NULL rather than the previous folder's
    // value.
    sqlite3_clear_bindings(s);
    status.Bound(BindInt64(s, 1, d.m_nFileCount));
    status.Bound(BindInt64(s, 4, d.m_nTopDirLength));
    status.Bound(BindInt64(s, 5, d.m_nDirDrawed));
    status.Bound(BindInt64(s, 6, d.m_nFileDrawed));
    status.Bound(BindInt64(s, 7, d.m_nLevel));
    status.Bound(BindInt64(s, 8, d.m_bMatchesFilter));
    status.Bound(BindInt64(s, 9, d.m_nSize));
    status.Bound(BindInt64(s, 11, d.m_ftCreationDate));
    status.Bound(BindInt64(s, 12, d.m_ftLastWriteDate));
    status.Bound(BindInt64(s, 13, d.m_ftLastAccessDate));
    status.Bound(BindText(s, 15, d.m_strAttributes));
    status.Bound(BindInt64(s, 26, d.m_nId));

    // Options are derived through StatementOptionsOf, with default ListingOptions when the
    // database has none. The optional binds below follow the conditions FolderUpdateSql uses to
    // write their assignments.
    const ListingStatementOptions shown =
        CAmListingDb::StatementOptionsOf(db.Options() ? *db.Options() : ListingOptions{});
    if (shown.showType)
        status.Bound(BindId(s, 14, d.m_nTypeId));
    if (shown.showOwner)
        status.Bound(BindId(s, 16, d.m_nOwnerId));
    // Each kind's entry is the number FolderUpdateSql gives that kind's assignment, e.g. ?20 for
    // Whirlpool. The parameters follow the table's column order, not DigestKind's.
    const int digestParameter[DIGEST_COUNT] = {17, 18, 19, 22, 23, 24, 25, 20}; // by DigestKind
    for (int kind = 0; kind < DIGEST_COUNT; ++kind)
        if (shown.showDigest[static_cast<size_t>(kind)])
            status.Bound(BindBlob(s, digestParameter[kind], d.m_digests[kind]));
    if (shown.showDriveVolume || shown.showFileVersion || shown.showType || shown.showVolumeLabel)
        status.Bound(BindId(s, 21, d.m_volume.m_nVolumeId));
    // A folder without its row is not written.
    if (status.Step(s) != 1)
        status.Fail();
    return status.Ok();
}

bool LookupOrInsertName(CAmListingDb& db, bool enabled, int64_t& id, const QString& text,
                        sqlite3_stmt* select, sqlite3_stmt* insert) {
    // Returns true without a lookup when the column is off, the id is already known or the text is
    // empty; an empty text therefore leaves id at 0.
    if (!enabled || id != 0 || text.isEmpty())
        return true;
    // Otherwise takes the id of the existing row, or of a new one. A name absent from the table
    // makes the select leave id 0; the insert then runs, and id takes StepInsert's result, where 0
    // means failure.
    if (!SelectId(select, text, id))
        return false;
    if (id != 0)
        return true;
    if (insert == nullptr || BindText(insert, 1, text) != SQLITE_OK)
        return false;
    id = db.StepInsert(insert);
    return id != 0;
}

bool LookupOrInsertVolume(CAmListingDb& db, CVolumeInfo& volume) {
    const ListingStatementOptions shown =
        CAmListingDb::StatementOptionsOf(db.Options() ? *db.Options() : ListingOptions{});
    // Follows the same pattern as LookupOrInsertName, keyed on the root path. It is skipped unless
    // one of the four options that add VolumeId to the folder update is on, and also when the id
    // is known or the root path is empty.
    if (!(shown.showDriveVolume || shown.showFileVersion || shown.showType || shown.showVolumeLabel) ||
        volume.m_nVolumeId != 0 || volume.m_strRootPath.isEmpty())
        return true;
    if (!SelectId(db.Statement(STMT_VOLUME_SELECT), volume.m_strRootPath, volume.m_nVolumeId))
        return false;
    if (volume.m_nVolumeId != 0)
        return true;
    sqlite3_stmt* insert = db.Statement(STMT_VOLUME_INSERT);
    if (insert == nullptr)
        return false;
    // A new volume row gets the label, serial and file system along with its path; the row is not
    // written if any bind fails.
    bool ok = BindText(insert, 1, volume.m_strRootPath) == SQLITE_OK;
    ok = BindText(insert, 2, volume.m_strLabel) == SQLITE_OK && ok;
    ok = BindText(insert, 3, volume.m_strSerial) == SQLITE_OK && ok;
    ok = BindText(insert, 4, volume.m_strFileSystem) == SQLITE_OK && ok;
    if (!ok)
        return false;
    volume.m_nVolumeId = db.StepInsert(insert);
    return volume.m_nVolumeId != 0;
}
