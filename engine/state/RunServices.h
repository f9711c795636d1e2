#pragma once

#include "engine/state/FolderIdentities.h"
#include "engine/state/ProblemLog.h"
#include "platform/Event.h"

#include <memory>

class CAmListingDb;
class CAmListingNotifier;
class QObject;

// What a run works with and reports to: its events, the channel to the window that follows it, the
// listing database and the log of what could not be read or done.
struct CAmRunServices {
    // True when the stop event exists and is set; the zero-time-out poll of every long loop.
    bool IsStopRequested() const { return m_hStopEvent && m_hStopEvent->IsSet(); }

    // Run events, created by the worker and handed over before it starts.
    CAmEvent* m_hStartEvent = nullptr;  // auto-reset, initially clear
    CAmEvent* m_hIdleEvent = nullptr;   // manual-reset, initially set
    CAmEvent* m_hStopEvent = nullptr;   // manual-reset, initially clear
    CAmEvent* m_hExitedEvent = nullptr; // auto-reset, initially clear
    QObject* m_pNotifyWindow = nullptr; // receives the listing-done event
    // The channel of the worker that runs on these services: every message of a run goes through it
    // (never straight to m_pNotifyWindow), so that an abandoned worker posts nothing.
    std::shared_ptr<CAmListingNotifier> m_pNotifier;

    std::shared_ptr<CAmListingDb> m_pDb; // the private listing database; lives as long as its owner
    CAmProblemLog m_problems;            // what could not be read or done this run, with its reason
    // The folders the scan listed, where the run writes a listing into each of them.
    CAmFolderIdentities m_folderIdentities;
};
