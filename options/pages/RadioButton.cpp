/*
 * Arrow keys move focus along the button's group without checking anything. The group is its
 * QButtonGroup's buttons if it has one, else the parent's direct auto-exclusive radio children.
 * Disabled or hidden members are skipped, movement stops at either end without wrapping, and all
 * other keys go to QRadioButton.
 */
#include "options/pages/RadioButton.h"

#include <QButtonGroup>
#include <QKeyEvent>

CAmRadioButton::CAmRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

void CAmRadioButton::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        QRadioButton::keyPressEvent(event);
        return;
    }
    // The members of the group (its button group, else the exclusive siblings), in their order.
    QList<QAbstractButton*> members;
    if (group()) {
        members = group()->buttons();
    } else if (parentWidget()) {
        for (QAbstractButton* b :
             parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (b->autoExclusive() && qobject_cast<QRadioButton*>(b))
                members << b;
        }
    }
    const qsizetype at = members.indexOf(this);
    // A button found in no group leaves the arrow key to its parent.
    if (at < 0) {
        event->ignore();
        return;
    }
    // There is no wrap. With three members and focus on the last, Down starts at index 3 and the
    // loop never runs, yet the key is still accepted.
    for (qsizetype i = at + step; i >= 0 && i < members.size(); i += step) {
        QAbstractButton* next = members.at(i);
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    event->accept();
}
