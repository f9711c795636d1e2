/*
 * Polls the conditions every 10 ms until all hold or the deadline passes, dispatching the thread's
 * events between polls.
 */
#include "app/core/WaitPumping.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>

bool WaitForHandlesPumping(const std::vector<std::function<bool()>>& ended, int timeoutMs) {
    const auto allEnded = [&] {
        return std::all_of(ended.begin(), ended.end(), [](const auto& e) { return e(); });
    };
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Tested before the deadline, so conditions met at expiry still return true; an empty list
        // returns true at once.
        if (allEnded())
            return true;
        if (deadline.hasExpired())
            return false;
        // Without an application object it only sleeps.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}
