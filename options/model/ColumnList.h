#pragma once

#include <QString>

#include <vector>

// The column-order list as a configuration stores it: "id,alignment" per item in display order,
// joined by "|". Item data is alignment << 16 | column id.
namespace ColumnList {

// Item data of every catalog column in catalog order with its catalog alignment.
std::vector<int> DefaultItems();
std::vector<int> ParseItems(const QString& text);
QString Format(const std::vector<int>& items);
// The list refilled in catalog order, then the entries of text moved to the front in their order (an
// entry whose column is not found behind the current position is skipped).
std::vector<int> Apply(const QString& text);

// Compatibility rules for lists of older configurations: the leading columns inserted when the list has
// no column 0, and without "Version" the columns 68, 57 and 52 taken out with the ids above them renumbered.
QString Migrate(const QString& text, bool hasVersion);
QString RemoveColumn(const QString& text, int column);

// The columns offered as sort keys, in id order.
std::vector<int> SortColumns(bool files);

} // namespace ColumnList
