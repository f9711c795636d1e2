#pragma once

#include "model/ColumnCatalog.h"
#include "model/ColumnCell.h"
#include "model/writer/ListingRow.h"

#include <QList>

#include <array>
#include <cstdint>
#include <vector>

// The row being built and the layout of the pass that builds it: the column cells that carry each
// row to the writer, the folder tree of Explorer mode, the levels and widths the writers lay rows
// out by, and whether this pass only measures widths.
struct CAmRowState {
    std::array<CColumnCell, COLUMN_COUNT> m_cells; // by column id
    // The listed folders as a tree, read before the rows when the listing shows it (Explorer mode).
    std::vector<CAmFolderNode> m_folderTree;
    int32_t m_bMeasuringPass = 0;
    int32_t m_nDisplayedLevels = 0;
    int32_t m_nGroupLevel = 0;
    QList<int32_t> m_pathLevelWidths;
};
