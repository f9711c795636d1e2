#pragma once

#include <QString>

#include <cstdint>

// Alignment of a column's cells.
enum ColumnAlign : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTER = 2 };

// Value type of a column.
enum ColumnType : int32_t { CT_TEXT = 0, CT_INT32 = 1, CT_INT64 = 2, CT_DATE = 3 };

// Storage kind of a column in the listing database: the value type, or one of these two.
enum ColumnStorage : int32_t {
    STORAGE_BLOB = 5,      // a checksum
    STORAGE_REFERENCE = 6, // an id into the Owners or Types table
};

// One entry of the column catalog: the fixed description of a listing column.
struct CColumnInfo {
    QString m_strName;      // English display name
    bool m_bFile = false;   // has a value in file rows; offered as a file sort key
    bool m_bFolder = false; // has a value in folder rows; offered as a folder sort key
    bool m_bInline = false; // shown with another value by default instead of in a column of its own
    int32_t m_nAlign = ALIGN_LEFT;
    int32_t m_nType = CT_TEXT;
    QString m_strSqlName;  // column name in the listing database and in a database output
    bool m_bBasic = false; // kept in the Files or Folders table, not in FileProperties
    int32_t m_nStorage = CT_TEXT;
    QString m_strBlobSize; // decimal byte length of a checksum BLOB; empty otherwise
};
