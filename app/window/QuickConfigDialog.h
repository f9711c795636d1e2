#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the name of a quick configuration or quick HTML style.
class CQuickConfigDialog : public QDialog {
public:
    explicit CQuickConfigDialog(QWidget* parent);

    QString Name() const;
    QLineEdit* NameEdit() const { return m_pName; }
    QLabel* Explanation() const { return m_pText; }

private:
    QLabel* m_pText;
    QLineEdit* m_pName;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
