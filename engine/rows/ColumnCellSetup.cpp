/*
 * Resets every cell of a row so its text is its column's name, its typed fields are zero and
 * has-value is false.
 */
#include "engine/rows/ColumnCellSetup.h"

#include "engine/rows/RowState.h"
#include "model/Globals.h"

void InitColumnCells(CAmRowState& row) {
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        CColumnCell& cell = row.m_cells[static_cast<size_t>(id)];
        cell.m_strText = Globals().Column(id).m_strName;
        cell.m_strValue.clear();
        cell.m_nValue = 0;
        cell.m_llValue = 0;
        cell.m_dateValue = OdbcTimestamp{};
        cell.m_ftDate = 0;
        cell.m_bHasValue = false;
    }
}
