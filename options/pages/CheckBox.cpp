/*
 * Maps the box's Qt check state to the stored option number and back, and reorders the three-state
 * click cycle so that it follows that numbering.
 */
#include "options/pages/CheckBox.h"

CAmCheckBox::CAmCheckBox(const QString& text, bool threeState, QWidget* parent) : QCheckBox(text, parent) {
    setTristate(threeState);
}

int CAmCheckBox::Value() const {
    switch (checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void CAmCheckBox::SetValue(int value) {
    Qt::CheckState state = Qt::Unchecked;
    // Any value other than 1 or 2 falls through to clear, and so does 2 on a two-state box:
    // SetValue(2) on a plain check box shows it clear. The state is set only when it differs from
    // the current one.
    if (value == 1)
        state = Qt::Checked;
    else if (value == 2 && isTristate())
        state = Qt::PartiallyChecked;
    if (checkState() != state)
        setCheckState(state);
}

void CAmCheckBox::nextCheckState() {
    if (!isTristate()) {
        QCheckBox::nextCheckState();
        return;
    }
    // Qt cycles clear, indeterminate, set; the stored order is clear, set, indeterminate.
    switch (checkState()) {
    // Example: a three-state box at set (value 1) goes to indeterminate (2) on a click, then to
    // clear (0), then back to set.
    case Qt::Unchecked:
        setCheckState(Qt::Checked);
        break;
    case Qt::Checked:
        setCheckState(Qt::PartiallyChecked);
        break;
    default:
        setCheckState(Qt::Unchecked);
        break;
    }
}
