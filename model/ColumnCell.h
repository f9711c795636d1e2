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

// One cell of the row being built: its text and typed values, filled by the row builder and handed to
// the writer with the row. The layout of its column (title, width, whether shown) is the listing's.
struct CColumnCell {
    // The display name until the first row, then the formatted text of the current row.
    QString m_strText;
    // Typed values of the current row (database and XLSX outputs only).
    int32_t m_nValue = 0;
    QString m_strValue;
    int64_t m_llValue = 0;
    OdbcTimestamp m_dateValue;
    FileTime m_ftDate = 0;
    bool m_bHasValue = false;
};
