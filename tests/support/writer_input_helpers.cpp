/*
 * Builds the CWriterInput listings that writer tests use without an engine. MakeInput loads the
 * global column catalog if it is empty, then SetUpColumns fills the options and the layout from
 * the catalog, and ResetCellTexts copies the catalog names into the titles and cells.
 * DescribeForTest turns the input into a description that points back into the input, and
 * RowOfCells makes a row that points at the input's cells, so the input must outlive both. NewRow
 * and SetText then change what a writer reads through those pointers.
 */
#include "tests/support/writer_input.h"

#include "model/Globals.h"

std::unique_ptr<CWriterInput> MakeInput(std::initializer_list<int> columns, int width) {
    // SetUpColumns and ResetCellTexts read Globals().Column for every id, so the catalog has to be
    // loaded before either runs.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    auto input = std::make_unique<CWriterInput>();
    SetUpColumns(input->m_options, input->m_layout, columns, width);
    ResetCellTexts(*input);
    return input;
}

void SetUpColumns(ListingOptions& o, std::array<CAmListingColumn, COLUMN_COUNT>& layout,
                  std::initializer_list<int> columns, int width) {
    // Name is switched on even for an empty list, so MakeInput({}) gives a listing that shows only
    // Name.
    o.m_columnOn[COL_NAME] = 1;
    for (int id : columns)
        o.m_columnOn[static_cast<size_t>(id)] = 1;
    o.m_strCsvSeparator = QStringLiteral(",");
    o.m_strDatePattern = QStringLiteral("%Y-%m-%d");
    o.m_strTimePattern = QStringLiteral("%H:%M");
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        CAmListingColumn& column = layout[static_cast<size_t>(id)];
        // The layout's enabled flag mirrors m_columnOn as it was just set, so the options and the
        // layout agree on which columns show.
        column.m_bEnabled = o.m_columnOn[static_cast<size_t>(id)] != 0;
        column.m_nWidth = width;
        column.m_nType = Globals().Column(id).m_nType;
        column.m_strSqlName = Globals().Column(id).m_strSqlName;
        o.m_columnAlign[static_cast<size_t>(id)] = Globals().Column(id).m_nAlign;
    }
}

void ResetCellTexts(CWriterInput& input) {
    const ListingOptions& o = input.m_options;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        CAmListingColumn& column = input.m_layout[static_cast<size_t>(id)];
        column.m_strTitle = Globals().Column(id).m_strName;
        column.m_bInline = Globals().Column(id).m_bInline;
        input.m_cells[static_cast<size_t>(id)].m_strText = column.m_strTitle;
    }
    // These three flags follow the options at call time, so a test that changes a separate-column
    // option must call ResetCellTexts again afterwards.
    input.m_layout[COL_NUMBER].m_bInline = !o.m_bNumberSeparateColumn;
    input.m_layout[COL_PATH].m_bInline = !o.m_bPathSeparateColumn;
    input.m_layout[COL_EXTENSION].m_bInline = !o.m_bExtensionSeparateColumn;
}

CAmListingDescription DescribeForTest(CWriterInput& input) {
    CAmListingDescription listing;
    // The description holds pointers to the input's options and folder tree, not copies of them.
    listing.m_pOptions = &input.m_options;
    listing.m_nRunMode = input.m_nRunMode;
    listing.m_bMeasuringPass = input.m_bMeasuringPass;
    listing.m_columns = input.m_layout;
    listing.m_pathLevelWidths = input.m_pathLevelWidths;
    listing.m_nMaxDisplayDepth = input.m_nMaxDisplayDepth;
    listing.m_nDisplayedLevels = input.m_nDisplayedLevels;
    listing.m_strTitle = input.m_options.m_strTitle;
    listing.m_strListingTime = input.m_strListingTime;
    listing.m_strSummaryLine = input.m_strSummaryLine;
    listing.m_strGeneratedOn = Globals().Text(IDS_GENERATED_ON);
    listing.m_strBy = Globals().Text(IDS_BY);
    listing.m_strPreviewTruncated = Globals().Text(IDS_PREVIEW_TRUNCATED);
    listing.m_nScreenDpi = Globals().m_nScreenDpi;
    listing.m_pFolderTree = &input.m_folderTree;
    return listing;
}

void NewRow(CWriterInput& input) {
    for (CColumnCell& cell : input.m_cells)
        cell.m_strText.clear();
}

void SetText(CWriterInput& input, int column, const QString& text) {
    input.m_cells[static_cast<size_t>(column)].m_strText = text;
}

CAmListingRow RowOfCells(CWriterInput& input, CAmListingRow::Kind kind) {
    CAmListingRow row;
    row.m_kind = kind;
    // The row points at the input's cell array, so a later SetText changes what a writer that
    // already holds this row will read.
    row.m_pCells = input.m_cells.data();
    return row;
}

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
