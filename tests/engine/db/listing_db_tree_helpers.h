#pragma once

#include "tests/engine/db/listing_db_test_helpers.h"

#include <map>
#include <set>
#include <string>

// The order in which a folder's entries are written: as the file system lists them, or by name (byte
// order) up or down, standing for file systems that list in other orders.
enum class RowOrder { Disk, ByName, ByNameReversed };

// Writes the rows that a scan of a folder tree on disk gives (regular files and folders, links not
// followed), through the run's prepared statements: each folder looked up by path and inserted when
// missing, then updated; each file updated, and inserted when it has no row yet.
void WriteTreeRows(ListingDbHarness& h, const std::string& root, RowOrder order = RowOrder::Disk);

// One refresh run over the tree: prepare, mark stale, write the rows, delete what is stale, then
// parent links, levels, totals, folder filters and counts. Returns the number of levels.
uint32_t RunRefresh(ListingDbHarness& h, const std::string& root, RowOrder order = RowOrder::Disk);

// The Files rows and the files on disk, as paths relative to root.
std::set<std::string> StoredFiles(CAmListingDb& db, const std::string& root);
std::set<std::string> FilesOnDisk(const std::string& root);
// Every folder row's totals, own file count and level agree with find; the root's total with du.
void ExpectTotalsMatchFind(CAmListingDb& db, const std::string& root);
// Stores a MulLength and the read-once flags for a file as the property pass would; the file's Id.
int64_t WriteProperties(CAmListingDb& db, const QString& folder, const QString& name, int64_t length);

// Folder row id by path (0 when missing).
int64_t FolderIdOf(ListingDbHarness& h, const QString& path);
