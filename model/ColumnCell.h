#pragma once

#include "platform/FileTime.h"

#include <QString>

#include <cstdint>

// A date as the database writer binds it (the layout of an ODBC timestamp).
struct OdbcTimestamp {
    int16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint32_t fraction = 0; // nanoseconds
};

// One column of a run: its state while rows are built and handed to the writer.
struct CColumnCell {
    bool m_bEnabled = false;
    // The display name until the first row, then the formatted text of the current row.
    QString m_strText;
    int32_t m_nWidth = 0; // characters, for the fixed-width writer
    bool m_bInline = false;
    // Typed values of the current row (database and XLSX outputs only).
    int32_t m_nValue = 0;
    QString m_strValue;
    int64_t m_llValue = 0;
    OdbcTimestamp m_dateValue;
    FileTime m_ftDate = 0;
    int32_t m_nType = 0; // the catalog's value type
    QString m_strToken;  // "[" + SQL name + "]"
    bool m_bHasValue = false;

    // True when the column is shown in a column of its own (not inline in the Name column).
    bool IsShown() const { return m_bEnabled && !m_bInline; }
};
