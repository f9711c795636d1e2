#pragma once

#include <QCheckBox>

// A check box or three-state box of an option page. Its value is the stored number: 0 clear, 1 set and,
// for a three-state box, 2 indeterminate; a click on a three-state box cycles clear, set, indeterminate.
class CAmCheckBox : public QCheckBox {
public:
    CAmCheckBox(const QString& text, bool threeState, QWidget* parent = nullptr);

    int Value() const;
    // A value outside the box's range shows as clear.
    void SetValue(int value);

protected:
    void nextCheckState() override;
};
