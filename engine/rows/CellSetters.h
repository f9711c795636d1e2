#pragma once

#include "model/DigestSet.h"
#include "platform/FileTime.h"

#include <QString>

#include <cstdint>

struct CAmRowState;
struct ListingOptions;

// The setters of the row builders: each writes the text of the cell of a column id and, for the
// database and XLSX outputs only, its typed value and has-value flag.
void SetCellText(CAmRowState& row, const ListingOptions& options, int id, const QString& text);
void SetCellInt(CAmRowState& row, const ListingOptions& options, int id, const QString& text, int32_t value);
void SetCell64(CAmRowState& row, const ListingOptions& options, int id, const QString& text, int64_t value);
// The value in bytes without unit suffix.
void SetCellId(CAmRowState& row, const ListingOptions& options, int id, int64_t value);
// Empty when not present.
void SetCellCount(CAmRowState& row, const ListingOptions& options, int id, int32_t value, bool present);
// Empty for 0.
void SetCellNumber(CAmRowState& row, const ListingOptions& options, int id, int32_t value);
// value / 10^decimals with the suffix; empty for 0.
void SetCellDecimal(CAmRowState& row, const ListingOptions& options, int id, int32_t value, int decimals,
                    const QString& suffix);
// The typed value only when the text is not empty.
void SetCellTextInt(CAmRowState& row, const ListingOptions& options, int id, const QString& text,
                    int32_t value);
// A date by the date (and time) patterns; blanks for 0.
void SetDateCell(CAmRowState& row, const ListingOptions& options, int id, FileTime t);
// The eight checksum cells; for a folder only with "Count hashes for directories".
void SetDigestCells(CAmRowState& row, const ListingOptions& options, const DigestSet& digests, bool folder);

// The leading integer of a text (blanks and a sign allowed), 0 when there is none.
int32_t LeadingInteger(const QString& text);
