/*
 * Gives tests the Qt application and event loop needed to receive events posted by engine runs,
 * and records those events. CEventRecorder turns each listing event into a RecordedEvent. Phase
 * and Done build the expected events, which are compared with RecordedEvent::operator==; that
 * comparison leaves out progress.
 */
#include "tests/support/worker_helpers.h"

#include "model/Globals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void EnsureTestApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps references to argc and argv, so they are static. The application
        // object is never deleted and lives as long as the test process.
        static int argc = 1;
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
}

bool ProcessEventsUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        // Events are processed for up to 10 ms, then the loop sleeps 1 ms, and pred is checked
        // again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // One last pass delivers events already posted when pred became true.
    QCoreApplication::processEvents();
    return true;
}

bool CEventRecorder::event(QEvent* e) {
    // The type is stored as an offset from QEvent::User, the form compared with WM_AM_PROGRESS and
    // WM_AM_LISTING_DONE.
    const int type = static_cast<int>(e->type()) - static_cast<int>(QEvent::User);
    RecordedEvent r;
    r.message = type;
    if (auto* done = dynamic_cast<CAmListingDoneEvent*>(e)) {
        r.wParam = static_cast<uint64_t>(done->RunMode());
        r.result = done->Result();
        r.outputPath = done->OutputPath();
    } else if (auto* phase = dynamic_cast<CAmListingPhaseEvent*>(e)) {
        r.wParam = phase->WParam();
        r.lParam = phase->LParam();
    } else if (auto* progress = dynamic_cast<CAmProgressEvent*>(e)) {
        r.progress = progress->Info();
        progress->MarkConsumed();
    } else {
        // Other event types go to QObject and are not recorded.
        return QObject::event(e);
    }
    events.push_back(r);
    return true;
}

std::vector<RecordedEvent> CEventRecorder::PhaseAndDoneEvents() const {
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& r : events)
        if (r.message != WM_AM_PROGRESS)
            out.push_back(r);
    return out;
}

int CEventRecorder::DoneCount() const {
    int n = 0;
    for (const RecordedEvent& r : events)
        n += r.message == WM_AM_LISTING_DONE;
    return n;
}

RecordedEvent Phase(ListingMessage message, uint64_t wParam, int lParam) {
    RecordedEvent r;
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    return r;
}

RecordedEvent Done(int runMode, ListingResult result, const QString& path) {
    RecordedEvent r;
    r.message = WM_AM_LISTING_DONE;
    r.wParam = static_cast<uint64_t>(runMode);
    r.result = result;
    r.outputPath = path;
    return r;
}
