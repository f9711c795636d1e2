/*
 * Drives the main window's run display from listing events. The progress bar and state pane are
 * created once in the status bar. The dialog is created on the first indeterminate event, never in
 * a command-line run, and mirrors the bar. Reset and CloseDialog can be called at any time because
 * CloseDialog returns when there is no dialog.
 */
#include "app/window/RunProgress.h"

#include "engine/state/ListingMessages.h"
#include "model/Globals.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

CAmRunProgress::CAmRunProgress(QMainWindow& window, bool commandLineRun, std::function<void()> cancel)
    : QObject(&window), m_window(window), m_bCommandLineRun(commandLineRun), m_cancel(std::move(cancel)) {
    // Status bar: message, progress bar, run-state pane.
    QStatusBar* status = window.statusBar();
    m_pBar = new QProgressBar(status);
    m_pBar->setFixedWidth(100);
    // At rest, a range of 0 to kIdleRange with value 0 shows an empty bar; a range of 0 to 0 would
    // show the busy animation instead.
    m_pBar->setRange(0, kIdleRange);
    m_pBar->setValue(0);
    m_pBar->setTextVisible(false);
    m_pStateIcon = new QLabel(status);
    m_pStateIcon->setFixedWidth(20);
    status->addPermanentWidget(m_pBar);
    status->addPermanentWidget(m_pStateIcon);
}

void CAmRunProgress::ShowBusy() {
    m_pStateIcon->setText(QStringLiteral("\u25CF"));
    m_pStateIcon->setToolTip(Globals().Text(IDS_GENERATING_LISTING));
}

void CAmRunProgress::Reset() {
    // The path of the last report belongs to the run that ended.
    m_window.statusBar()->clearMessage();
    m_pStateIcon->clear();
    m_pStateIcon->setToolTip(QString());
    m_pBar->setRange(0, kIdleRange);
    m_pBar->setValue(0);
    CloseDialog();
}

void CAmRunProgress::CloseDialog() {
    if (!m_pDialog)
        return;
    // The dialog's show timer must not outlive it: a modal print or preview dialog that opens next runs
    // its own event loop, where the deferred delete waits while the timer would still show the dialog.
    m_pDialog->disconnect(this);
    m_pDialog->reset();
    m_pDialog->hide();
    // The delete waits for the event loop; the pointer is cleared at once, so later events neither
    // touch this dialog nor are kept from creating a new one.
    m_pDialog->deleteLater();
    m_pDialog = nullptr;
}

bool CAmRunProgress::HandleEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == ListingEventType(WM_AM_PROGRESS)) {
        auto* progress = static_cast<CAmProgressEvent*>(event);
        const CProgressInfo& info = progress->Info();
        if (info.m_nPointsTotal != 0) {
            // QProgressBar takes int, so a total above INT_MAX scales both bounds by 2^16 and
            // keeps their ratio: a total of 2^33 with 2^32 done becomes 131072 and 65536, half
            // full.
            const bool shift = info.m_nPointsTotal > 2147483647ull;
            m_pBar->setRange(0, static_cast<int>(shift ? info.m_nPointsTotal >> 16 : info.m_nPointsTotal));
            m_pBar->setValue(static_cast<int>(shift ? info.m_nPointsDone >> 16 : info.m_nPointsDone));
        }
        const QString path = info.m_strPath;
        m_window.statusBar()->showMessage(path);
        if (m_pDialog) {
            m_pDialog->setLabelText(path);
            if (info.m_nPointsTotal != 0) {
                // The dialog copies the bar's range and value, so a scaled total looks the same in
                // both.
                m_pDialog->setRange(0, m_pBar->maximum());
                m_pDialog->setValue(m_pBar->value());
            }
        }
        progress->MarkConsumed();
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_INDETERMINATE)) {
        m_pBar->setRange(0, 0); // a moving bar
        if (!m_bCommandLineRun && !m_pDialog) {
            m_pDialog = new QProgressDialog(Globals().Text(IDS_GENERATING_LISTING),
                                            Globals().Text(IDS_PROGRESS_CANCEL), 0, 0, &m_window);
            m_pDialog->setWindowModality(Qt::NonModal);
            // The dialog appears only if the run is still busy after 500 ms.
            m_pDialog->setMinimumDuration(500);
            connect(m_pDialog, &QProgressDialog::canceled, this, [this] { m_cancel(); });
        }
        if (m_pDialog)
            m_pDialog->setRange(0, 0);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_STOP_MARQUEE)) {
        // Only a bar still animating returns to the idle range; a bar showing real progress keeps
        // it.
        if (m_pBar->maximum() == 0)
            m_pBar->setRange(0, kIdleRange);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_DETERMINATE)) {
        m_pBar->setRange(0, 100);
        m_pBar->setValue(0);
        if (m_pDialog)
            m_pDialog->setRange(0, 100);
        return true;
    }
    if (type == ListingEventType(WM_AM_PROGRESS_RESET)) {
        m_pBar->setValue(0);
        return true;
    }
    // Returning false lets the caller handle any other event.
    return false;
}
