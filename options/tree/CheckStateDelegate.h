#pragma once

#include <QStyledItemDelegate>

// Draws an item's check state (one of four) in front of its text.
class CAmCheckStateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the state picture of an item drawn in itemRect lies (the hit test uses it too).
    static QRect IndicatorRect(const QRect& itemRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
