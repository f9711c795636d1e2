/*
 * Gathers what a listing writer needs to begin a listing from an output pass: options, run mode,
 * column layout, title, times, built-in texts and the folder tree. KeepMeasuredWidths is the other
 * half of auto column widths: the measuring pass stores the writer's widths in the row state, and
 * DescribeListing in the writing pass lays out its columns from them.
 */
#include "engine/rows/ListingDescriber.h"

#include "engine/rows/CellFormatting.h"
#include "engine/rows/ColumnLayout.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/OutputPass.h"
#include "engine/rows/Placeholders.h"
#include "engine/rows/RowState.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunSettings.h"
#include "model/Globals.h"

CAmListingDescription DescribeListing(const CAmOutputPass& pass) {
    CAmListingDescription listing;
    listing.m_pOptions = &pass.settings.m_options;
    listing.m_nRunMode = pass.settings.m_nRunMode;
    listing.m_bMeasuringPass = pass.row.m_bMeasuringPass != 0;
    const ListingOptions& o = pass.settings.m_options;
    const CAmColumnWidths& measured = pass.row.m_measuredWidths;
    listing.m_columns = LayOutColumns(o, listing.m_bMeasuringPass, measured);
    // Path level widths are taken from the measurement only in the writing pass of auto widths;
    // otherwise they keep the description's default.
    if (o.m_bAutoColumnWidths && !listing.m_bMeasuringPass)
        listing.m_pathLevelWidths = measured.m_pathLevels;
    listing.m_nMaxDisplayDepth = pass.counters.m_nMaxDisplayDepth;
    listing.m_nDisplayedLevels = pass.row.m_nDisplayedLevels;
    // The title is expanded only when one is set, since expansion may query the disks of the
    // selection.
    if (!pass.settings.m_options.m_strTitle.isEmpty())
        listing.m_strTitle = ExpandPlaceholders(pass.settings, pass.counters);
    listing.m_strListingTime = FormatListingDateTime(pass.settings.m_options, pass.counters.m_ftListingTime);
    listing.m_strSummaryLine = pass.counters.m_strSummary[SUMMARY_LINE];
    listing.m_strGeneratedOn = Globals().Text(IDS_GENERATED_ON);
    listing.m_strBy = Globals().Text(IDS_BY);
    listing.m_strPreviewTruncated = Globals().Text(IDS_PREVIEW_TRUNCATED);
    listing.m_nScreenDpi = Globals().m_nScreenDpi;
    // The description points into the row state, so the tree must stay unchanged while the writer
    // uses it.
    listing.m_pFolderTree = &pass.row.m_folderTree;
    return listing;
}

void KeepMeasuredWidths(const CAmOutputPass& pass, const CAmColumnWidths& widths) {
    // Allowed through a const pass because the pass holds the row state by reference; the const
    // reaches only the reference.
    pass.row.m_measuredWidths = widths;
}
