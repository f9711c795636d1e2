#pragma once

#include <QRadioButton>

// A radio button that the arrow keys only focus: moving through its group checks nothing, so no option
// changes until a button is clicked or Space is pressed on it.
class CAmRadioButton : public QRadioButton {
public:
    explicit CAmRadioButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
