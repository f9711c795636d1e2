#pragma once

#include "engine/state/ProgressInfo.h"

#include <QEvent>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

// The messages a listing run posts to the window that follows it. Each keeps its message number;
// the Qt event type is that number above QEvent::User.
enum ListingMessage : int {
    WM_AM_LISTING_DONE = 1025,
    WM_AM_PROGRESS = 1027,
    WM_AM_PROGRESS_INDETERMINATE = 1030,
    WM_AM_PROGRESS_STOP_MARQUEE = 1031,
    WM_AM_PROGRESS_DETERMINATE = 1032,
    WM_AM_PROGRESS_RESET = 1034,
};

constexpr QEvent::Type ListingEventType(ListingMessage message) {
    return static_cast<QEvent::Type>(static_cast<int>(QEvent::User) + static_cast<int>(message));
}

// Operation codes of the phase messages (what the progress dialog says is going on).
enum ListingOperation : int {
    OPERATION_NONE = 0,
    OPERATION_COPYING = 2,     // writing the rows
    OPERATION_APPLYING = 4,    // reading file and folder properties
    OPERATION_CALCULATING = 7, // totals, levels and filters in the database
    OPERATION_SEARCHING = 9,   // walking the selection
};

// How a run ended.
enum ListingResult : int {
    LISTING_DONE = 0,    // completed: its output may be opened, shown, printed or mailed
    LISTING_STOPPED = 1, // stopped by the user
    LISTING_FAILED = 2,  // ended by a failure: its output is incomplete or missing
};

// WM_AM_LISTING_DONE: posted once per run, after the worker is idle again. It carries everything the
// receiver acts on, since a new run may start (and replace the engine's output path) before it is handled.
class CAmListingDoneEvent : public QEvent {
public:
    CAmListingDoneEvent(int runMode, ListingResult result, const QString& outputPath)
        : QEvent(ListingEventType(WM_AM_LISTING_DONE)), m_nRunMode(runMode), m_result(result),
          m_strOutputPath(outputPath) {}

    int RunMode() const { return m_nRunMode; }
    ListingResult Result() const { return m_result; }
    bool IsStopped() const { return m_result == LISTING_STOPPED; }
    bool IsFailed() const { return m_result == LISTING_FAILED; }
    const QString& OutputPath() const { return m_strOutputPath; }
    // The first lines of the run's problems: those of the files and folders that could not be read,
    // and the others; how many files and folders could not be read.
    QStringList Problems() const { return m_unreadProblems + m_otherProblems; }
    const QStringList& UnreadProblems() const { return m_unreadProblems; }
    const QStringList& OtherProblems() const { return m_otherProblems; }
    int UnreadCount() const { return m_nUnread; }
    void SetProblems(const QStringList& unreadLines, const QStringList& otherLines, int unread) {
        m_unreadProblems = unreadLines;
        m_otherProblems = otherLines;
        m_nUnread = unread;
    }

private:
    int m_nRunMode;
    ListingResult m_result;
    QString m_strOutputPath;
    QStringList m_unreadProblems;
    QStringList m_otherProblems;
    int m_nUnread = 0;
};

// The phase messages: WM_AM_PROGRESS_INDETERMINATE, _STOP_MARQUEE, _DETERMINATE and _RESET with their
// two parameters (wParam a count, lParam an operation code).
class CAmListingPhaseEvent : public QEvent {
public:
    CAmListingPhaseEvent(ListingMessage message, uint64_t wParam, int lParam)
        : QEvent(ListingEventType(message)), m_message(message), m_nWParam(wParam), m_nLParam(lParam) {}

    ListingMessage Message() const { return m_message; }
    uint64_t WParam() const { return m_nWParam; }
    int LParam() const { return m_nLParam; }

private:
    ListingMessage m_message;
    uint64_t m_nWParam;
    int m_nLParam;
};

// WM_AM_PROGRESS: a copy of the engine's progress record. While one is on its way, further reports
// are dropped; the flag that lets the next one through is set when the receiver calls MarkConsumed,
// and at the latest when the event is destroyed (after delivery, or when its receiver is gone).
class CAmProgressEvent : public QEvent {
public:
    CAmProgressEvent(const CProgressInfo& info, std::shared_ptr<std::atomic<bool>> consumed)
        : QEvent(ListingEventType(WM_AM_PROGRESS)), m_info(info), m_consumed(std::move(consumed)) {}
    ~CAmProgressEvent() override { MarkConsumed(); }

    const CProgressInfo& Info() const { return m_info; }
    void MarkConsumed() {
        if (m_consumed)
            m_consumed->store(true, std::memory_order_release);
    }

private:
    CProgressInfo m_info;
    std::shared_ptr<std::atomic<bool>> m_consumed;
};
