#pragma once

struct CAmRowState;

// Empties the cells of the row state for one output pass: each text is its column's display name, no
// typed value is set.
void InitColumnCells(CAmRowState& row);
