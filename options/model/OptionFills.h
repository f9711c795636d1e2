#pragma once

// The fill functions of the option table: each computes what one collected control value stores in the
// listing option (or document field) it feeds. Values stored as they are need none: their rows name the
// field.

#include "model/ListingOptions.h"
#include "options/model/DocumentOptions.h"
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"

namespace OptionFills {

using D = CAmDocumentOptions;
using S = CAmOptionState;

template <int Column> void FillShown(ListingOptions& o, D&, const S&, int v) {
    o.m_columnOn[Column] = v;
}
template <int Column> void FillWidth(ListingOptions& o, D&, const S&, int v) {
    o.m_columnWidth[Column] = v;
}
// The Name width: the engine also takes it for the Count and Volume label columns.
inline void FillNameWidth(ListingOptions& o, D&, const S&, int v) {
    o.m_columnWidth[COL_NAME] = v;
}
template <int Tag> void FillTagFlag(ListingOptions& o, D&, const S&, int v) {
    o.m_storedMusicOn[Tag] = v;
}
template <int Tag> void FillTagWidth(ListingOptions& o, D&, const S&, int v) {
    o.m_storedMusicWidth[Tag] = v;
}

// Display
void FillTitle(ListingOptions& o, D&, const S& s, int);

// Format and sorting
void FillDateFormat(ListingOptions& o, D&, const S&, int v);
void FillTimeFormat(ListingOptions& o, D&, const S& s, int v);
void FillThousandSeparator(ListingOptions& o, D&, const S&, int v);
void FillDecimalSeparator(ListingOptions& o, D&, const S&, int v);
// A sort list's index becomes the column id of its item ("Not sorted" for none).
int SortKeyForIndex(bool files, int index);
template <int Key> void FillFileSort(ListingOptions& o, D&, const S&, int v) {
    o.m_nFileSort[Key] = SortKeyForIndex(true, v);
}
template <int Key> void FillFileDescending(ListingOptions& o, D&, const S&, int v) {
    o.m_bFileSortDesc[Key] = v;
}
template <int Key> void FillFolderSort(ListingOptions& o, D&, const S&, int v) {
    o.m_nDirSort[Key] = SortKeyForIndex(false, v);
}
template <int Key> void FillFolderDescending(ListingOptions& o, D&, const S&, int v) {
    o.m_bDirSortDesc[Key] = v;
}

// Output type
// A CSV separator can separate fields: one character, not a double quote (which quotes them) nor a line
// break (which ends the row).
bool IsCsvSeparator(const QString& text);
// The separator, a tab when the Tab box is checked; ";" for a text that cannot separate fields.
void FillCsvSeparator(ListingOptions& o, D&, const S& s, int);

// HTML
void FillHtmlBackground(ListingOptions& o, D&, const S& s, int);
void FillHtmlFrameColor(ListingOptions& o, D&, const S& s, int);
void FillHtmlFrameWidth(ListingOptions& o, D&, const S& s, int);
void FillHtmlElementStyle(ListingOptions& o, const S& s, int key);
template <int Key> void FillHtmlElement(ListingOptions& o, D&, const S& s, int) {
    FillHtmlElementStyle(o, s, Key);
}

// Filters: the file filter and the directory filter share one shape.
FileTime LocalFileTimeOfSeconds(qint64 seconds);
// A filter's date: the picker's seconds as a local file time.
template <FilterOptions ListingOptions::*Filter, FileTime FilterOptions::*Field, int Id>
void FillFilterDate(ListingOptions& o, D&, const S& s, int) {
    (o.*Filter).*Field = LocalFileTimeOfSeconds(S::ParseInteger(s.Value(Id)));
}
// A filter's field that takes the collected value as it is.
constexpr FilterField InFilter(FilterOptions ListingOptions::*filter, int FilterOptions::*field) {
    return FilterField{filter, field, nullptr};
}
constexpr FilterField InFilter(FilterOptions ListingOptions::*filter, QString FilterOptions::*field) {
    return FilterField{filter, nullptr, field};
}

// Attribute conditions in the pages' order: archive, compressed, hidden, system, read-only.
void SetAttribute(FilterOptions& filter, int which, int v);
template <int Which> void FillFileAttribute(ListingOptions& o, D&, const S&, int v) {
    SetAttribute(o.m_fileFilter, Which, v);
}
template <int Which> void FillDirAttribute(ListingOptions& o, D&, const S&, int v) {
    SetAttribute(o.m_dirFilter, Which, v);
}

// Column order: display ids by position and alignments by column.
void FillColumnOrder(ListingOptions& o, D&, const S& s, int);

} // namespace OptionFills
