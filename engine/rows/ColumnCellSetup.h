#pragma once

struct CAmRowState;
struct ListingOptions;

// Prepares the column cells for one output pass: texts, inline and enable flags from the catalog and
// the options, and the widths. The worker passes resetWidths set; the per-folder listings clear it.
void InitColumnCells(CAmRowState& row, const ListingOptions& options, bool resetWidths);
