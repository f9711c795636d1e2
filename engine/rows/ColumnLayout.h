#pragma once

#include "model/ColumnCatalog.h"
#include "model/writer/ListingColumn.h"
#include "model/writer/ListingDescription.h"

#include <array>

struct ListingOptions;

using ColumnLayout = std::array<CAmListingColumn, COLUMN_COUNT>;

// The layout of the columns for one output pass: titles, types and which columns are shown from the
// catalog and the options. The widths are the options' (and fixed ones), or with "Auto column widths" 1
// in the pass that measures and what it measured in the pass that writes.
ColumnLayout LayOutColumns(const ListingOptions& options, bool measuringPass,
                           const CAmColumnWidths& measured);
