#pragma once

#include "model/ColumnCatalog.h"
#include "model/ColumnInfo.h"

#include <QString>

#include <array>
#include <vector>

// The catalog columns a reading statement delivers: the Files table's own columns always, and of the
// stored properties and looked-up names those in the set. The others are left out of the select, and
// a reader of its rows skips them (ReadFileRow).
using ColumnSet = std::array<bool, COLUMN_COUNT>;
ColumnSet AllColumns();

// Builders of the select lists and sort terms from which the listing database's reading statements
// are made. Besides the columns that the row readers read by position, each file select list ends with
// columns named after the catalog's "Parent folder id" and (when delivered) "Folder level" (the display
// folder's id and level, as the rows show them), so that these two sort keys name a result column.

// The select of a folder row, without WHERE and ORDER BY.
QString FolderSelectList(const std::vector<CColumnInfo>& catalog);
// The select of a file row, with or without a leading IsFolder column, without WHERE and ORDER BY.
// Byte keys of the name and extension sorts that can follow the other columns (NameKey, ExtensionKey,
// in this order), then the path of the entry's folder (PathKey, the parent of a folder row); the
// output's compound selects sort by them. With SORT_KEYS_AS_TEXT, NameKey and ExtensionKey are the texts
// themselves, sorted through the collation at each comparison: cheaper than the byte keys for a few rows.
enum SortKeyColumn : unsigned {
    SORT_KEY_NAME = 1,
    SORT_KEY_EXTENSION = 2,
    SORT_KEY_PATH = 4,
    SORT_KEYS_AS_TEXT = 8
};
QString FileSelectList(const std::vector<CColumnInfo>& catalog, bool withIsFolder,
                       const ColumnSet& read = AllColumns(), unsigned sortKeys = 0);
// Folder rows in the column layout of FileSelectList with the IsFolder column.
QString FolderRowsAsFilesSelectList(const std::vector<CColumnInfo>& catalog,
                                    const ColumnSet& read = AllColumns(), unsigned sortKeys = 0);

// One ORDER BY term; 999 is "not sorted" (by Id). Throw std::out_of_range for an id outside the
// catalog.
QString FolderSortKey(const std::vector<CColumnInfo>& catalog, int id, bool descending);
// textKeys: the name and extension terms of a select made with SORT_KEYS_AS_TEXT.
QString FileSortKey(const std::vector<CColumnInfo>& catalog, int id, bool descending, bool textKeys = false);
