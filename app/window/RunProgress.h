#pragma once

#include <QObject>

#include <functional>

class QEvent;
class QLabel;
class QMainWindow;
class QProgressBar;
class QProgressDialog;

// What the main window shows of a run: the status bar's progress bar and run-state pane, the path being
// read, and (not for a command-line save) the progress dialog with its Cancel button.
class CAmRunProgress : public QObject {
public:
    // cancel: what the dialog's Cancel button does.
    CAmRunProgress(QMainWindow& window, bool commandLineRun, std::function<void()> cancel);

    // A run's progress event shown; false for any other event.
    bool HandleEvent(QEvent* event);
    // The run-state pane shows a run under way.
    void ShowBusy();
    // The idle state: the bar at rest, the pane and the status message empty, the dialog closed.
    void Reset();
    // Closes the progress dialog (before a listing is printed or mailed).
    void CloseDialog();

    QProgressBar* Bar() const { return m_pBar; }
    QProgressDialog* Dialog() const { return m_pDialog; }

private:
    // The range of the bar when no run is under way.
    static constexpr int kIdleRange = 14;

    QMainWindow& m_window;
    bool m_bCommandLineRun;
    std::function<void()> m_cancel;
    QProgressBar* m_pBar = nullptr;
    QLabel* m_pStateIcon = nullptr;
    QProgressDialog* m_pDialog = nullptr;
};
