#pragma once

#include <QTabBar>

// The options pane's tab bar: a column of tabs beside the pages, each title written across as in a
// list. Scroll arrows show only when the pane is made lower than the column.
class CAmOptionsTabBar : public QTabBar {
public:
    explicit CAmOptionsTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};
