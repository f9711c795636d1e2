#pragma once

#include "app/core/UpdateCheck.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

// Offers a newer version: its name and the list of changes, Yes (6) or No (7).
class CUpdateDialog : public QDialog {
public:
    enum Answer { Yes = CAmUpdateCheck::kAnswerYes, No = CAmUpdateCheck::kAnswerNo };

    CUpdateDialog(const QString& version, const QString& changes, QWidget* parent);

    QLabel* NewVersion() const { return m_pNewVersion; }
    QPlainTextEdit* Changes() const { return m_pChanges; }

private:
    QLabel* m_pNewVersion;
    QPlainTextEdit* m_pChanges;
};

// Lets the check ask with this dialog over the window and open the download page in the browser.
void ShowUpdateCheckInWindow(CAmUpdateCheck& check, QWidget* window);
