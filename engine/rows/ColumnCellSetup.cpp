#include "engine/rows/ColumnCellSetup.h"

#include "engine/rows/RowState.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"

namespace {

bool ColumnEnabled(const ListingOptions& options, int id) {
    switch (id) {
    case COL_NAME:
        return true;
    case COL_COUNT:
        return options.m_bFileCountInDirRow != 0;
    case COL_VOLUME_LABEL:
        return options.m_bVolumeLabelForDrives != 0;
    case COL_VBR:
        return options.m_bDisplayVbr != 0;
    case COL_FOLDER_ID:
    case COL_PARENT_FOLDER_ID:
    case COL_FOLDER_LEVEL:
        return options.m_bIncludeFolderInfo != 0;
    default:
        return options.m_columnOn[static_cast<size_t>(id)] != 0;
    }
}

void SetWidths(CAmRowState& row, const ListingOptions& options) {
    auto& cells = row.m_cells;
    for (const ColumnOptionControl& control : ColumnOptionControls())
        if (control.widthControl != 0)
            cells[static_cast<size_t>(control.columnId)].m_nWidth =
                options.m_columnWidth[static_cast<size_t>(control.columnId)];

    const int32_t nameWidth = options.m_columnWidth[COL_NAME];
    cells[COL_COUNT].m_nWidth = nameWidth;
    cells[COL_VOLUME_LABEL].m_nWidth = nameWidth;

    const int32_t dateWidth = 10 + (options.m_bShowTimeInDates ? options.m_nTimeWidth + 1 : 0);
    for (int id : {COL_CREATION_DATE, COL_LAST_WRITE_DATE, COL_LAST_ACCESS_DATE, COL_DOC_LAST_PRINTED,
                   COL_DOC_CREATED, COL_DOC_LAST_SAVED, COL_YEAR})
        cells[static_cast<size_t>(id)].m_nWidth = dateWidth;

    const struct {
        int id;
        int32_t width;
    } fixed[] = {{COL_ATTRIBUTES, 5},  {COL_CRC32, 8},      {COL_MD5, 32},      {COL_SHA1, 40},
                 {COL_SHA2_256, 64},   {COL_SHA2_512, 128}, {COL_SHA3_256, 64}, {COL_SHA3_512, 128},
                 {COL_WHIRLPOOL, 128}, {COL_VBR, 0},        {COL_FOLDER_ID, 0}, {COL_PARENT_FOLDER_ID, 0},
                 {COL_FOLDER_LEVEL, 0}};
    for (const auto& f : fixed)
        cells[static_cast<size_t>(f.id)].m_nWidth = f.width;
}

} // namespace

void InitColumnCells(CAmRowState& row, const ListingOptions& options, bool resetWidths) {
    const bool autoWidths = options.m_bAutoColumnWidths != 0;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        const CColumnInfo& column = Globals().Column(id);
        CColumnCell& cell = row.m_cells[static_cast<size_t>(id)];
        cell.m_bEnabled = false;
        if (resetWidths && (!autoWidths || row.m_bMeasuringPass))
            cell.m_nWidth = 1;
        cell.m_strText = column.m_strName;
        cell.m_bInline = column.m_bInline;
        cell.m_nType = column.m_nType;
        cell.m_strValue.clear();
        cell.m_nValue = 0;
        cell.m_llValue = 0;
        cell.m_dateValue = OdbcTimestamp{};
        cell.m_ftDate = 0;
        cell.m_bHasValue = false;
        cell.m_strToken = QLatin1Char('[') + column.m_strSqlName + QLatin1Char(']');
    }

    row.m_cells[COL_NUMBER].m_bInline = options.m_bNumberSeparateColumn == 0;
    row.m_cells[COL_PATH].m_bInline = options.m_bPathSeparateColumn == 0;
    row.m_cells[COL_EXTENSION].m_bInline = options.m_bExtensionSeparateColumn == 0;

    for (int id = 0; id < COLUMN_COUNT; ++id)
        row.m_cells[static_cast<size_t>(id)].m_bEnabled = ColumnEnabled(options, id);

    // Measured widths: the measuring pass starts from 1, the writing pass keeps what it found.
    if (autoWidths)
        return;
    SetWidths(row, options);
}
