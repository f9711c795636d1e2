#pragma once

#include "engine/db/SelectLists.h"

#include <QString>

#include <cstdint>

struct sqlite3_stmt;
class CAmListingDb;
class CDirInfo;
class CFileInfo;
struct CVolumeInfo;

// Reading and writing of file and folder records through the run's prepared statements. The
// writers return false when a statement they need is not prepared or a step failed; they write
// nothing then or leave the rows as the failed step left them.

// Fills the record from a row of a file select (with a leading IsFolder column when withIsFolder).
// With delivered, the row is one of a select made with that set (FileSelectList): the stored properties
// and looked-up names outside the set are not in the row, and the record keeps what it holds for them.
void ReadFileRow(CFileInfo& file, sqlite3_stmt* row, bool withIsFolder, const ColumnSet* delivered = nullptr);
// Fills the record from a row of the folder select.
void ReadFolderRow(CDirInfo& folder, sqlite3_stmt* row);
// True when a row of the folder select holds every value that the scan writes (the folder update's
// columns but the property columns): a record read from it and written back unchanged leaves it as it
// is. A folder the scan inserted but did not finish holds NULLs there.
bool FolderRowHoldsScanValues(sqlite3_stmt* row);

// A record of the scan: its Files row (updated, else inserted) and, when the CRC32 column is shown
// and the record holds a 4-byte CRC-32 (from an archive's directory), that checksum.
bool FlushFile(CAmListingDb& db, const CFileInfo& file);
// Binds what the scan writes of a file (name, size, the three times, attributes) to the six parameters
// from first on. The texts are bound without a copy: the record must outlive the step, and the bindings
// be cleared before it goes. False when a binding failed.
bool BindScannedFile(sqlite3_stmt* statement, int first, const CFileInfo& file);
// A record read back for the property pass: owner and type ids, then its whole FileProperties row.
bool StoreFileProperties(CAmListingDb& db, CFileInfo& file);
// Binds every stored property of the file to the FileProperties write (parameter number = column id,
// ?83-?85 the read-once flags); the caller binds ?86.
bool BindFileProperties(const CFileInfo& file, sqlite3_stmt* write);
// A folder record: owner, volume and type ids, then its Folders row.
bool FlushFolder(CAmListingDb& db, CDirInfo& folder);

// Finds or creates the Owners or Types row of text when enabled, id is 0 and text is not empty.
bool LookupOrInsertName(CAmListingDb& db, bool enabled, int64_t& id, const QString& text,
                        sqlite3_stmt* select, sqlite3_stmt* insert);
// Finds or creates the Volumes row of the volume's root path when a column that shows the volume is on.
bool LookupOrInsertVolume(CAmListingDb& db, CVolumeInfo& volume);
