#pragma once

#include "engine/run/ListingEngine.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <ostream>

// An engine whose cells are prepared for one pass with the given columns enabled (Name always),
// each cell named by the catalog, aligned by it, shown in column-id order and not inline (Number,
// Path and Extension follow their "separate column" options).
std::unique_ptr<CAmListingEngine> MakeEngine(std::initializer_list<int> columns, int width = 10);
// Re-reads the display names into the cells (what a new pass does).
void ResetCellTexts(CAmListingEngine& engine);
// Empties every cell text, as a row builder leaves the cells it does not fill.
void NewRow(CAmListingEngine& engine);
// Sets the text of a cell.
void SetText(CAmListingEngine& engine, int column, const QString& text);

// Readable QString values in test failures.
void PrintTo(const QString& text, std::ostream* os);
