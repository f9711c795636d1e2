#pragma once

#include <QScrollArea>

// The scroll area of one option page: it asks for the whole page's size (a plain scroll area caps its
// wish), so that the pane and the window can be given room for every page; it scrolls only when the
// window is smaller than that.
class CAmPageScrollArea : public QScrollArea {
public:
    explicit CAmPageScrollArea(QWidget* page, QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
