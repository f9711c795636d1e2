#pragma once

#include "engine/db/SelectLists.h"
#include "model/ColumnInfo.h"

#include <QString>

#include <array>
#include <vector>

// The statements that every listing run prepares, by index into CAmListingDb's statement holders.
enum ListingStatement : int {
    STMT_FILE_WRITE,              // ?1 folder id, ?2 name, ?3 size, ?4-?6 times, ?7 attributes: inserted,
                                  // or the row the folder holds under that name updated
    STMT_FILE_ADD,                // the same parameters: inserted; fails when the folder holds the name
    STMT_FILE_PROPERTIES_WRITE,   // ?<column id> per property column, ?83-?85 counted flags, ?86 Id
    STMT_CRC32_UPDATE,            // ?1 CRC-32 blob, ?2 folder id, ?3 file name
    STMT_CRC32_INSERT,            // the same parameters
    STMT_FOLDER_INSERT,           // ?1 path, ?2 parent folder id or NULL
    STMT_FOLDER_UPDATE,           // fixed parameter numbers ?1-?26 (see FolderUpdateSql)
    STMT_OWNER_SELECT,            // ?1 owner name
    STMT_OWNER_INSERT,            // ?1 owner name
    STMT_TYPE_SELECT,             // ?1 type name
    STMT_TYPE_INSERT,             // ?1 type name
    STMT_VOLUME_SELECT,           // ?1 root path
    STMT_VOLUME_INSERT,           // ?1 root path, ?2 label, ?3 serial, ?4 file system
    STMT_FOLDER_BY_ID,            // ?1 folder id
    STMT_FOLDER_BY_PATH,          // ?1 path
    STMT_FLAT_FOLDERS,            // listed folders in folder sort order
    STMT_FOLDER_FILES,            // ?1 folder id: its own files in Id order, without IsFolder
    STMT_FOLDER_ENTRIES,          // ?1 folder id: files and folders listed under it, with IsFolder
    STMT_FEW_FOLDER_ENTRIES,      // the same rows in the same order, the names compared through the
                                  // collation instead of byte keys: cheaper for a folder of a few entries
    STMT_FOLDER_ENTRIES_UNSORTED, // the same rows unsorted, the files first, for a sort of their own
    STMT_ALL_ENTRIES,             // every file and every folder but the top ones, with IsFolder
    STMT_CHILD_DIGESTS,           // ?1 folder id
    STMT_DIR_DRAWED_INCREMENT,    // ?1 folder id
    STMT_FILE_DRAWED_INCREMENT,   // ?1 folder id
    STMT_LEVEL_SELECT,            // ?1 folder id
    STMT_FILE_PROPERTIES_DELETE,  // ?1 folder id, ?2 file name
    STMT_FILE_DELETE,             // ?1 folder id, ?2 file name
    STMT_FOLDER_EXISTS,           // ?1 path; a row when the folder was written in this run
    STMT_FOLDER_ID_EXISTS,        // ?1 folder id; a row when the folder has one
    STMT_COUNT
};

// What of the run's options shapes the statement texts.
struct ListingStatementOptions {
    // Column options (by catalog column id) that add assignments to the folder update.
    bool showType = false;
    bool showOwner = false;
    bool showDriveVolume = false;     // "Drive volume label" (59)
    bool showFileVersion = false;     // "File version" (12), the volume serial of folder rows
    bool showVolumeLabel = false;     // "Volume label for drives" (56)
    std::array<bool, 8> showDigest{}; // by DigestKind: the checksum column options
    // Enabled flags of this run's checksum cells, by DigestKind (the child-digest select).
    std::array<bool, 8> digestCellEnabled{};
    // Sort keys: catalog column ids, 999 for "not sorted".
    std::array<int, 3> folderSortKeys{999, 999, 999};
    std::array<bool, 3> folderDescending{};
    std::array<int, 3> fileSortKeys{999, 999, 999};
    std::array<bool, 3> fileDescending{};
    bool subdirectories = false;        // "Subdirectories"
    bool subdirectoriesInFront = false; // "Subdirectories in front of files"
    // Folders grouped from a level on: files may be listed under a folder other than their own.
    bool groupFolders = false;
    // What the output's reading statements deliver: the shown columns and the sort keys.
    ColumnSet outputColumns = AllColumns();
};

// The checksum columns in the order of the child checksum lists: CRC32, MD5, SHA1, Whirlpool,
// SHA2_256, SHA2_512, SHA3_256, SHA3_512.
inline constexpr std::array<int, 8> kChildDigestColumns = {20, 21, 22, 58, 74, 75, 80, 81};

// ORDER BY text of the folder rows (the chosen keys, then the path).
QString FolderOrder(const std::vector<CColumnInfo>& catalog, const ListingStatementOptions& options);
// ORDER BY text of the mixed file and folder entries: the chosen keys, then the whole name, then with
// byPath the path of the entry's folder (a select made with SORT_KEY_PATH); textKeys for a select made
// with SORT_KEYS_AS_TEXT.
QString EntryOrder(const std::vector<CColumnInfo>& catalog, const ListingStatementOptions& options,
                   bool byPath = false, bool textKeys = false);

// The SQL text of each statement of the run, indexed by ListingStatement.
// True when the folder update of a run with these options writes property columns (type, owner, a
// volume, checksums) besides what the scan finds of a folder.
bool FolderUpdateWritesProperties(const ListingStatementOptions& options);

// Several new Files rows of one folder in one statement: ?1 the folder id, then per row its name, size,
// three times and attributes (row r from ?(2+6r) on). A row whose name the folder holds already is left
// out without failing the statement (the caller writes it again as an update).
QString FileRowsAddSql(const std::vector<CColumnInfo>& catalog, int rows);

std::array<QString, STMT_COUNT> ListingStatementTexts(const std::vector<CColumnInfo>& catalog,
                                                      const ListingStatementOptions& options);
