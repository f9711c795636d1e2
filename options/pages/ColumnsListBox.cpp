/*
 * Shows the column-order list. Each item's label is the column name looked up from the low 16 bits
 * of its data, and the whole data value is kept in Qt::UserRole. Items therefore returns exactly
 * the values SetItems was given, in row order after any moves.
 */
#include "options/pages/ColumnsListBox.h"

#include "model/Globals.h"
#include "options/model/ColumnList.h"

namespace {

QString ColumnName(int data) {
    // The low 16 bits are the column id, and the alignment in the high bits plays no part in the
    // label. Example: 0x20003 is labelled with column 3's name, and an id beyond the catalog is
    // labelled with its number.
    const int id = data & 0xFFFF;
    const auto& columns = Globals().m_columns;
    return id < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(id)].m_strName
                                                 : QString::number(id);
}

} // namespace

CAmColumnsListBox::CAmColumnsListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void CAmColumnsListBox::FillColumns() {
    SetItems(ColumnList::DefaultItems());
}

void CAmColumnsListBox::SetItems(const std::vector<int>& items) {
    clear();
    for (int data : items) {
        auto* item = new QListWidgetItem(ColumnName(data), this);
        item->setData(Qt::UserRole, data);
    }
}

std::vector<int> CAmColumnsListBox::Items() const {
    std::vector<int> items;
    for (int row = 0; row < count(); ++row)
        items.push_back(ItemData(row));
    return items;
}

int CAmColumnsListBox::ItemData(int row) const {
    const QListWidgetItem* it = item(row);
    // A row outside the list gives -1.
    return it ? it->data(Qt::UserRole).toInt() : -1;
}

void CAmColumnsListBox::SetItemData(int row, int data) {
    if (QListWidgetItem* it = item(row))
        it->setData(Qt::UserRole, data);
}

void CAmColumnsListBox::MoveItem(int from, int to, bool select) {
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    // takeItem removes the item without deleting it, so the same item goes back in at the new row
    // with its data.
    QListWidgetItem* it = takeItem(from);
    insertItem(to, it);
    if (select)
        setCurrentRow(to);
}
