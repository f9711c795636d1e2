#pragma once

#include <QString>

#include <cstdint>

// One column of a listing's layout, the same for every row: its title, its width and whether and how it
// is shown. The texts and values of a row are the row's cells.
struct CAmListingColumn {
    QString m_strTitle;   // the display name, for the header
    int32_t m_nWidth = 0; // characters, for the fixed-width writer and the workbook
    bool m_bEnabled = false;
    bool m_bInline = false; // shown inside the Name column, not in a column of its own
    int32_t m_nType = 0;    // the catalog's value type
    QString m_strSqlName;   // the name of its database column

    // True when the column is shown in a column of its own (not inline in the Name column).
    bool IsShown() const { return m_bEnabled && !m_bInline; }
};
