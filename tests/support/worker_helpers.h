#pragma once

#include "engine/state/ListingMessages.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

// The Qt application object the posted events need, and a filled column catalog.
void EnsureTestApplication();

// Processes posted events until pred holds or timeoutMs passes; returns pred().
bool ProcessEventsUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// One event received from a run.
struct RecordedEvent {
    int message = 0; // ListingMessage
    uint64_t wParam = 0;
    int lParam = 0;
    ListingResult result = LISTING_DONE; // WM_AM_LISTING_DONE
    QString outputPath;                  // WM_AM_LISTING_DONE
    CProgressInfo progress;              // WM_AM_PROGRESS
    bool operator==(const RecordedEvent& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam && result == o.result &&
               outputPath == o.outputPath;
    }
};

// Stands where the main frame would: records every run event it receives.
class CEventRecorder : public QObject {
public:
    bool event(QEvent* e) override;

    std::vector<RecordedEvent> events;
    // The events without the progress reports.
    std::vector<RecordedEvent> PhaseAndDoneEvents() const;
    int DoneCount() const;
};

RecordedEvent Phase(ListingMessage message, uint64_t wParam, int lParam);
RecordedEvent Done(int runMode, ListingResult result, const QString& path);
