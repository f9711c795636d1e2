/*
 * Draws a 13-pixel state box at the left of each item and lets the base delegate draw the rest to
 * its right. The state comes from CheckStateRole. IndicatorRect is the single source of the box's
 * place, shared by painting and by the tree's hit test. sizeHint widens each item by the box and
 * its margins.
 */
#include "options/tree/CheckStateDelegate.h"

#include "options/tree/DirsTreeModel.h"

#include <QPainter>

namespace {

constexpr int kBox = 13;
constexpr int kMargin = 2;

} // namespace

// The box is centered vertically. For an item at top 10 with height 20, the box's top is 10 + (20
// - 13) / 2 = 13, its left is the item's left + 2, and it is 13 by 13.
QRect CAmCheckStateDelegate::IndicatorRect(const QRect& itemRect) {
    return QRect(itemRect.left() + kMargin, itemRect.top() + (itemRect.height() - kBox) / 2, kBox, kBox);
}

void CAmCheckStateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect box = IndicatorRect(option.rect);
    const int state = index.data(CAmDirsTreeModel::CheckStateRole).toInt();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setBrush(option.palette.color(QPalette::Base));
    // Shrunk by one pixel so that the outline stays inside the 13-pixel box.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    // A 3-pixel inset leaves a 7 by 7 area for the mark.
    const QRect inner = box.adjusted(3, 3, -3, -3);
    switch (state) {
    case CHECK_ALL: // a tick over a filled box: everything below
        painter->fillRect(inner, option.palette.color(QPalette::Highlight));
        painter->setPen(QPen(option.palette.color(QPalette::HighlightedText), 1.5));
        painter->drawLine(inner.left(), inner.center().y(), inner.center().x(), inner.bottom());
        painter->drawLine(inner.center().x(), inner.bottom(), inner.right(), inner.top());
        break;
    case CHECK_SELF: // a tick alone: the folder itself
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1.5));
        painter->drawLine(inner.left(), inner.center().y(), inner.center().x(), inner.bottom());
        painter->drawLine(inner.center().x(), inner.bottom(), inner.right(), inner.top());
        break;
    case CHECK_PARTIAL: // a small square: something below is selected
        painter->fillRect(inner.adjusted(1, 1, -1, -1), option.palette.color(QPalette::Mid));
        break;
    // CHECK_NONE and any other value draw the empty box only.
    default:
        break;
    }
    // Restored before the base paint so that pen, brush and antialiasing do not carry over into
    // the text.
    painter->restore();

    QStyleOptionViewItem rest(option);
    // The text starts at box.right() + 1 + 2, that is 17 pixels right of the item's left.
    rest.rect.setLeft(box.right() + 1 + kMargin);
    QStyledItemDelegate::paint(painter, rest, index);
}

QSize CAmCheckStateDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Widened by 13 + 2 * 2 = 17 pixels, and at least 15 pixels high so the box fits.
    size.rwidth() += kBox + 2 * kMargin;
    size.setHeight(qMax(size.height(), kBox + 2));
    return size;
}
