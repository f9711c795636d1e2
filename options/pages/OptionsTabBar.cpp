#include "options/pages/OptionsTabBar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

CAmOptionsTabBar::CAmOptionsTabBar(QWidget* parent) : QTabBar(parent) {
    setElideMode(Qt::ElideNone);
    setExpanding(false);
}

QSize CAmOptionsTabBar::tabSizeHint(int index) const {
    // A side bar sizes its tabs for upright text; the text here runs across.
    QSize size = QTabBar::tabSizeHint(index);
    if (shape() == RoundedWest || shape() == RoundedEast || shape() == TriangularWest ||
        shape() == TriangularEast)
        size.transpose();
    return size;
}

void CAmOptionsTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // The label as a tab on top draws it: level, left-aligned text in the same rectangle.
        option.shape = QTabBar::RoundedNorth;
        painter.drawControl(QStyle::CE_TabBarTabLabel, option);
    }
}
