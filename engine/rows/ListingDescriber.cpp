#include "engine/rows/ListingDescriber.h"

#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/OutputPass.h"
#include "engine/rows/Placeholders.h"
#include "engine/rows/RowState.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunSettings.h"

CAmListingDescription DescribeListing(const CAmOutputPass& pass) {
    CAmListingDescription listing;
    listing.m_pOptions = &pass.settings.m_options;
    listing.m_nRunMode = pass.settings.m_nRunMode;
    listing.m_bMeasuringPass = pass.row.m_bMeasuringPass != 0;
    listing.m_columns = pass.row.m_cells;
    listing.m_pathLevelWidths = pass.row.m_pathLevelWidths;
    listing.m_nMaxDisplayDepth = pass.counters.m_nMaxDisplayDepth;
    listing.m_nDisplayedLevels = pass.row.m_nDisplayedLevels;
    if (!pass.settings.m_options.m_strTitle.isEmpty())
        listing.m_strTitle = ExpandPlaceholders(pass.settings, pass.counters);
    listing.m_strListingTime = FormatListingDateTime(pass.settings.m_options, pass.counters.m_ftListingTime);
    listing.m_strSummaryLine = pass.counters.m_strSummary[SUMMARY_LINE];
    listing.m_pFolderTree = &pass.row.m_folderTree;
    return listing;
}

void KeepMeasuredWidths(const CAmOutputPass& pass, const CAmColumnWidths& widths) {
    for (size_t id = 0; id < widths.m_columns.size(); ++id)
        pass.row.m_cells[id].m_nWidth = widths.m_columns[id];
    pass.row.m_pathLevelWidths = widths.m_pathLevels;
}
