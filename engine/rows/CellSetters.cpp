/*
 * Writes the cells of a row: each setter stores the display text and, for database or XLSX output,
 * the typed value with its has-value flag. Numeric setters build their text through the size and
 * number formatters. Dates are written as fixed-width blanks when absent. The LeadingInteger
 * parser turns free text into a clamped integer for the integer setters.
 */
#include "engine/rows/CellSetters.h"

#include "documents/DigestFormat.h"
#include "engine/rows/CellFormatting.h"
#include "engine/rows/RowState.h"
#include "model/ListingOptions.h"

#include <limits>

namespace {

bool TypedOutput(const ListingOptions& options) {
    const int type = options.m_nOutputType;
    return type == OUTPUT_DATABASE || type == OUTPUT_XLSX;
}

// at() throws std::out_of_range for an id outside the row's cells.
CColumnCell& CellOf(CAmRowState& row, int id) {
    return row.m_cells.at(static_cast<size_t>(id));
}

QString BytesText(const ListingOptions& options, uint64_t value) {
    return FormatSize(options, value, SizeBytes, 0, false);
}

} // namespace

// In other outputs the typed fields are not touched, so they keep whatever InitColumnCells left.
void SetCellText(CAmRowState& row, const ListingOptions& options, int id, const QString& text) {
    CColumnCell& cell = CellOf(row, id);
    cell.m_strText = text;
    if (TypedOutput(options)) {
        cell.m_strValue = text;
        cell.m_bHasValue = true;
    }
}

void SetCellInt(CAmRowState& row, const ListingOptions& options, int id, const QString& text, int32_t value) {
    CColumnCell& cell = CellOf(row, id);
    cell.m_strText = text;
    if (TypedOutput(options)) {
        cell.m_nValue = value;
        cell.m_bHasValue = true;
    }
}

void SetCell64(CAmRowState& row, const ListingOptions& options, int id, const QString& text, int64_t value) {
    CColumnCell& cell = CellOf(row, id);
    cell.m_strText = text;
    if (TypedOutput(options)) {
        cell.m_llValue = value;
        cell.m_bHasValue = true;
    }
}

void SetCellId(CAmRowState& row, const ListingOptions& options, int id, int64_t value) {
    SetCell64(row, options, id, BytesText(options, static_cast<uint64_t>(value)), value);
}

// When the value is absent, only the text is cleared; the typed value and the flag stay unset.
void SetCellCount(CAmRowState& row, const ListingOptions& options, int id, int32_t value, bool present) {
    if (!present) {
        CellOf(row, id).m_strText.clear();
        return;
    }
    // Going through uint32_t avoids sign extension, so -1 would be formatted as 4294967295.
    SetCellInt(row, options, id, BytesText(options, static_cast<uint64_t>(static_cast<uint32_t>(value))),
               value);
}

// Zero blanks the cell, so in this column 0 cannot be told apart from a missing value.
void SetCellNumber(CAmRowState& row, const ListingOptions& options, int id, int32_t value) {
    if (value == 0) {
        CellOf(row, id).m_strText.clear();
        return;
    }
    SetCellInt(row, options, id, BytesText(options, static_cast<uint64_t>(static_cast<uint32_t>(value))),
               value);
}

void SetCellDecimal(CAmRowState& row, const ListingOptions& options, int id, int32_t value, int decimals,
                    const QString& suffix) {
    if (value == 0) {
        CellOf(row, id).m_strText.clear();
        return;
    }
    SetCellInt(row, options, id, FormatNumber(options, value, decimals, suffix), value);
}

// Empty text leaves has-value false even in typed output, so the value is not stored.
void SetCellTextInt(CAmRowState& row, const ListingOptions& options, int id, const QString& text,
                    int32_t value) {
    CColumnCell& cell = CellOf(row, id);
    cell.m_strText = text;
    if (TypedOutput(options) && !text.isEmpty()) {
        cell.m_nValue = value;
        cell.m_bHasValue = true;
    }
}

void SetDateCell(CAmRowState& row, const ListingOptions& options, int id, FileTime t) {
    const ListingOptions& o = options;
    CColumnCell& cell = CellOf(row, id);
    if (t != 0) {
        cell.m_strText =
            o.m_bShowTimeInDates ? FormatListingDateTime(options, t) : FormatFileTime(t, o.m_strDatePattern);
    } else {
        // Ten blanks, plus the time width and a separator when times are shown, match the date
        // column width that ColumnLayout sets. A negative time width counts as 0.
        cell.m_strText = QString(10, QLatin1Char(' '));
        if (o.m_bShowTimeInDates)
            cell.m_strText += QString(1 + std::max(0, o.m_nTimeWidth), QLatin1Char(' '));
    }
    if (!TypedOutput(options))
        return;
    SystemTime st;
    // A zero time, or a failed UTC conversion, stores the all-99 timestamp with has-value false.
    if (t != 0 && FileTimeToUtcSystemTime(t, st)) {
        cell.m_dateValue =
            OdbcTimestamp{static_cast<int16_t>(st.year), st.month, st.day, st.hour, st.minute, st.second, 0};
        cell.m_ftDate = t;
        cell.m_bHasValue = true;
    } else {
        cell.m_dateValue = OdbcTimestamp{99, 99, 99, 99, 99, 99, 99};
        cell.m_ftDate = 0;
    }
}

void SetDigestCells(CAmRowState& row, const ListingOptions& options, const DigestSet& digests, bool folder) {
    const ListingOptions& o = options;
    if (!o.AnyChecksumColumn())
        return;
    for (int kind = 0; kind < DIGEST_COUNT; ++kind) {
        const int id = kDigestColumns[static_cast<size_t>(kind)];
        // Folder rows get blank checksum cells unless directory hashes are on; the digest kind
        // selects both the column and the length passed to FormatDigest.
        if (folder && !o.m_bDirHashes)
            CellOf(row, id).m_strText.clear();
        else
            SetCellText(row, options, id,
                        FormatDigest(digests[kind], kDigestLengths[static_cast<size_t>(kind)]));
    }
}

// Skips leading blanks, reads one sign, then reads decimal digits and stops at the first
// non-digit. " -42abc" gives -42, and "+" alone gives 0. The running value is clamped at INT32_MAX
// while digits are read, so "99999999999" gives 2147483647 and the negative side stops at
// -2147483647.
int32_t LeadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::numeric_limits<int32_t>::max())
            value = std::numeric_limits<int32_t>::max();
        ++i;
    }
    return static_cast<int32_t>(negative ? -value : value);
}
