/*
 * Builds the column layout for one output pass from the global column catalog and the listing
 * options. Each column takes its title, type, SQL name and inline flag from the catalog, and its
 * enabled state from the options. Three columns are inline unless the options ask for separate
 * columns. The widths come from one of three sources: the options and fixed lengths, 1 during the
 * measuring pass of auto widths, or the measured widths in the writing pass.
 */
#include "engine/rows/ColumnLayout.h"

#include "model/Globals.h"
#include "model/ListingOptions.h"

namespace {

// Name is always shown; count, volume label, VBR and the three folder columns follow their own
// options and ignore m_columnOn.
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

// The widths without "Auto column widths": the options' where a column has a width control, fixed ones
// where its values have one length, 1 elsewhere.
void SetWidths(ColumnLayout& columns, const ListingOptions& options) {
    for (CAmListingColumn& column : columns)
        column.m_nWidth = 1;
    // Only columns with a width control take a width from the options; every other column keeps 1
    // unless a later step sets it.
    for (const ColumnOptionControl& control : ColumnOptionControls())
        if (control.widthControl != 0)
            columns[static_cast<size_t>(control.columnId)].m_nWidth =
                options.m_columnWidth[static_cast<size_t>(control.columnId)];

    // Count and volume label share the name column's width.
    const int32_t nameWidth = options.m_columnWidth[COL_NAME];
    columns[COL_COUNT].m_nWidth = nameWidth;
    columns[COL_VOLUME_LABEL].m_nWidth = nameWidth;

    // With times shown and a time width of 8, a date column is 10 + 8 + 1 = 19 wide, the same
    // width SetDateCell pads to.
    const int32_t dateWidth = 10 + (options.m_bShowTimeInDates ? options.m_nTimeWidth + 1 : 0);
    for (int id : {COL_CREATION_DATE, COL_LAST_WRITE_DATE, COL_LAST_ACCESS_DATE, COL_DOC_LAST_PRINTED,
                   COL_DOC_CREATED, COL_DOC_LAST_SAVED, COL_YEAR})
        columns[static_cast<size_t>(id)].m_nWidth = dateWidth;

    // Applied last, so these fixed widths override any option width. The checksum widths are the
    // hex digit counts of each digest, for example CRC32's 32 bits make 8 digits.
    const struct {
        int id;
        int32_t width;
    } fixed[] = {{COL_ATTRIBUTES, 5},  {COL_CRC32, 8},      {COL_MD5, 32},      {COL_SHA1, 40},
                 {COL_SHA2_256, 64},   {COL_SHA2_512, 128}, {COL_SHA3_256, 64}, {COL_SHA3_512, 128},
                 {COL_WHIRLPOOL, 128}, {COL_VBR, 0},        {COL_FOLDER_ID, 0}, {COL_PARENT_FOLDER_ID, 0},
                 {COL_FOLDER_LEVEL, 0}};
    for (const auto& f : fixed)
        columns[static_cast<size_t>(f.id)].m_nWidth = f.width;
}

} // namespace

ColumnLayout LayOutColumns(const ListingOptions& options, bool measuringPass,
                           const CAmColumnWidths& measured) {
    ColumnLayout columns;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        const CColumnInfo& info = Globals().Column(id);
        CAmListingColumn& column = columns[static_cast<size_t>(id)];
        column.m_strTitle = info.m_strName;
        column.m_bEnabled = ColumnEnabled(options, id);
        column.m_bInline = info.m_bInline;
        column.m_nType = info.m_nType;
        column.m_strSqlName = info.m_strSqlName;
    }
    columns[COL_NUMBER].m_bInline = options.m_bNumberSeparateColumn == 0;
    columns[COL_PATH].m_bInline = options.m_bPathSeparateColumn == 0;
    columns[COL_EXTENSION].m_bInline = options.m_bExtensionSeparateColumn == 0;

    // With auto widths off, widths come from SetWidths. With auto widths on, the measuring pass
    // starts every column at 1, and the writing pass copies the measured widths one column id at a
    // time.
    if (!options.m_bAutoColumnWidths)
        SetWidths(columns, options);
    else if (measuringPass)
        for (CAmListingColumn& column : columns)
            column.m_nWidth = 1;
    else
        for (int id = 0; id < COLUMN_COUNT; ++id)
            columns[static_cast<size_t>(id)].m_nWidth = measured.m_columns[static_cast<size_t>(id)];
    return columns;
}
