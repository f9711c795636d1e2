/*
 * Wraps one page in a frameless, resizable scroll area whose size hint is the page's own hint plus
 * twice the frame width.
 */
#include "options/pages/PageScrollArea.h"

CAmPageScrollArea::CAmPageScrollArea(QWidget* page, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(page);
}

QSize CAmPageScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    const QSize page = widget() ? widget()->sizeHint() : QSize();
    return page + QSize(frame, frame);
}
