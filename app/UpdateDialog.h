#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

// Offers a newer version: its name and the list of changes, Yes (6) or No (7).
class CUpdateDialog : public QDialog {
public:
    enum Answer { Yes = 6, No = 7 };

    CUpdateDialog(const QString& version, const QString& changes, QWidget* parent);

    QLabel* NewVersion() const { return m_pNewVersion; }
    QPlainTextEdit* Changes() const { return m_pChanges; }

private:
    QLabel* m_pNewVersion;
    QPlainTextEdit* m_pChanges;
};
