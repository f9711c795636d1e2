#pragma once

#include "model/ColumnCatalog.h"
#include "model/ColumnCell.h"
#include "model/writer/ListingDescription.h"
#include "model/writer/ListingRow.h"

#include <QList>

#include <array>
#include <cstdint>
#include <vector>

// The row being built and what the pass that builds it lays rows out by: the column cells that carry
// each row to the writer, the folder tree of Explorer mode, the levels, whether this pass only measures
// widths and what the measuring pass's writer measured.
struct CAmRowState {
    std::array<CColumnCell, COLUMN_COUNT> m_cells; // by column id
    // The listed folders as a tree, read before the rows when the listing shows it (Explorer mode).
    std::vector<CAmFolderNode> m_folderTree;
    int32_t m_bMeasuringPass = 0;
    int32_t m_nDisplayedLevels = 0;
    int32_t m_nGroupLevel = 0;
    // What the writer of the measuring pass returned, for the layout of the pass that writes.
    CAmColumnWidths m_measuredWidths;
};
