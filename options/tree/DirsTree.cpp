/*
 * A tree view that owns its folder model and state delegate as children. It reads subfolders only
 * when an item is expanded. A press or double click on an item's state picture, or Space on the
 * current item, goes to ClickItem. ClickItem decides whether subfolders follow, lets the model
 * change the states, repaints, and calls m_optionChanged. Every other input is left to QTreeView.
 */
#include "options/tree/DirsTree.h"

#include "options/tree/CheckStateDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>

CAmDirsTree::CAmDirsTree(QWidget* parent)
    : QTreeView(parent), m_model(new CAmDirsTreeModel(this)), m_delegate(new CAmCheckStateDelegate(this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    // Subfolders are read lazily on expansion. A failed read leaves the dummy child, so expanding
    // again retries.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (QStandardItem* item = m_model->itemFromIndex(index))
            m_model->ExpandItem(item);
    });
}

// index is written only when the result is true.
bool CAmDirsTree::OnStatePicture(const QPoint& pos, QModelIndex* index) const {
    const QModelIndex at = indexAt(pos);
    if (!at.isValid() || !CAmCheckStateDelegate::IndicatorRect(visualRect(at)).contains(pos))
        return false;
    *index = at;
    return true;
}

void CAmDirsTree::ClickItem(const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
    QStandardItem* item = m_model->itemFromIndex(index);
    if (!item)
        return;
    // With the option on, a plain click takes subfolders and a Ctrl click does not. Shift always
    // takes them, even with Ctrl.
    const bool withSubfolders =
        (m_withSubdirs && !(modifiers & Qt::ControlModifier)) || (modifiers & Qt::ShiftModifier);
    m_model->Click(item, withSubfolders);
    // The whole viewport is repainted because ancestors and descendants may change along with the
    // item.
    viewport()->update();
    if (m_optionChanged)
        m_optionChanged();
}

void CAmDirsTree::mousePressEvent(QMouseEvent* event) {
    QModelIndex index;
    if (event->button() == Qt::LeftButton && OnStatePicture(event->position().toPoint(), &index)) {
        ClickItem(index, event->modifiers());
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

// A double click on the picture counts as a further click, so its two clicks toggle the state
// twice.
void CAmDirsTree::mouseDoubleClickEvent(QMouseEvent* event) {
    QModelIndex index;
    if (event->button() == Qt::LeftButton && OnStatePicture(event->position().toPoint(), &index)) {
        ClickItem(index, event->modifiers());
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void CAmDirsTree::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        ClickItem(currentIndex(), event->modifiers());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
