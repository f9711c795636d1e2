#pragma once

#include <QListWidget>

#include <vector>

// The list of the column-order page: every column once, in display order; each item's data is
// (alignment << 16) | column id.
class CAmColumnsListBox : public QListWidget {
public:
    explicit CAmColumnsListBox(QWidget* parent = nullptr);

    // Every catalog column in id order with its catalog alignment.
    void FillColumns();
    // The items given as item data, in this order.
    void SetItems(const std::vector<int>& items);
    std::vector<int> Items() const;
    int ItemData(int row) const;
    void SetItemData(int row, int data);
    // Moves one item; nothing when the indexes are equal or either is outside the list.
    void MoveItem(int from, int to, bool select);
};
