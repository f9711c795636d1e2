/*
 * Builds test engines that use their own column layout for writer tests, and fills or reads their
 * row cells. MakeEngine sets up the columns and then resets the cell texts. DescribeForTest uses
 * the engine's description but substitutes the test's layout when m_bOwnLayout is set.
 */
#include "tests/support/writer_helpers.h"

#include "model/Globals.h"

std::unique_ptr<CTestEngine> MakeEngine(std::initializer_list<int> columns, int width) {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    auto engine = std::make_unique<CTestEngine>();
    engine->m_bOwnLayout = true;
    SetUpColumns(engine->m_settings.m_options, engine->m_layout, columns, width);
    ResetCellTexts(*engine);
    return engine;
}

void ResetCellTexts(CTestEngine& engine) {
    const ListingOptions& o = engine.m_settings.m_options;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        CAmListingColumn& column = engine.m_layout[static_cast<size_t>(id)];
        column.m_strTitle = Globals().Column(id).m_strName;
        column.m_bInline = Globals().Column(id).m_bInline;
        // Each cell starts with its column's title, so a cell the test leaves unfilled shows the
        // title.
        engine.m_row.m_cells[static_cast<size_t>(id)].m_strText = column.m_strTitle;
    }
    // These run after the loop so that the options override the catalog's inline flags for the
    // number, path and extension columns.
    engine.m_layout[COL_NUMBER].m_bInline = !o.m_bNumberSeparateColumn;
    engine.m_layout[COL_PATH].m_bInline = !o.m_bPathSeparateColumn;
    engine.m_layout[COL_EXTENSION].m_bInline = !o.m_bExtensionSeparateColumn;
}

CAmListingDescription DescribeForTest(CTestEngine& engine) {
    CAmListingDescription listing = DescribeListing(engine.OutputPass());
    if (!engine.m_bOwnLayout)
        return listing;
    // The columns and path level widths come from the test's layout instead of the engine's
    // description.
    listing.m_columns = engine.m_layout;
    listing.m_pathLevelWidths = engine.m_pathLevelWidths;
    return listing;
}

void SetText(CAmListingEngine& engine, int column, const QString& text) {
    engine.m_row.m_cells[static_cast<size_t>(column)].m_strText = text;
}

void NewRow(CAmListingEngine& engine) {
    for (CColumnCell& cell : engine.m_row.m_cells)
        cell.m_strText.clear();
}

CAmListingRow RowOfCells(CAmListingEngine& engine, CAmListingRow::Kind kind) {
    CAmListingRow row;
    row.m_kind = kind;
    // The row points into the engine's cells without copying them, so it is valid only while the
    // engine lives and it sees later SetText calls.
    row.m_pCells = engine.m_row.m_cells.data();
    return row;
}
