#pragma once

#include "listing_db_test_helpers.h"

#include <map>
#include <string>

// Writes the rows that a scan of a folder tree on disk gives (regular files and folders, links not
// followed), through the run's prepared statements: each folder looked up by path and inserted when
// missing, then updated; each file updated, and inserted when it has no row yet.
void WriteTreeRows(ListingDbHarness& h, const std::string& root);

// One refresh run over the tree: prepare, mark stale, write the rows, delete what is stale, then
// parent links, levels, totals, folder filters and counts. Returns the number of levels.
uint32_t RunRefresh(ListingDbHarness& h, const std::string& root);

// Folder row id by path (0 when missing).
int64_t FolderIdOf(ListingDbHarness& h, const QString& path);
