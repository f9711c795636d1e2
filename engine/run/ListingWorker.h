#pragma once

#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "platform/Event.h"

#include <atomic>
#include <memory>
#include <thread>

class CAmListingNotifier;

// One worker thread with the run context it owns: its engine (a copy of the options for each run,
// its own listing database), its four run events, of which the stop event is never reset, and its
// channel to the receiver. A worker that does not end in time is abandoned: it keeps its context,
// posts nothing more and ends on its own; the next run starts a new worker.
class CAmListingWorker : public std::enable_shared_from_this<CAmListingWorker> {
public:
    explicit CAmListingWorker(CAmListingPhases phases);
    ~CAmListingWorker();
    CAmListingWorker(const CAmListingWorker&) = delete;
    CAmListingWorker& operator=(const CAmListingWorker&) = delete;

    // Starts the thread, which waits for the start event.
    void Start();

    CAmListingEngine& Engine() { return m_engine; }
    CAmListingNotifier& Notifier() { return *m_pNotifier; }

    CAmEvent& StartEvent() { return m_start; }
    CAmEvent& IdleEvent() { return m_idle; }
    CAmEvent& StopEvent() { return m_stop; }
    CAmEvent& ExitedEvent() { return m_exited; }

    // True once the thread has left its loop.
    bool HasFinished() const { return m_bFinished.load(std::memory_order_acquire); }

    // Asks the thread to stop (stop event, then start event) and waits up to timeoutMs for it to
    // leave its loop; true when it did (the thread is then joined).
    bool Stop(uint32_t timeoutMs);

    // Waits for a thread that has left its loop (or was never started) to end.
    void Join();

    // Gives the thread up: nothing it posts arrives any more, and it is detached to end on its own.
    void Abandon();

private:
    void ThreadMain();

    CAmEvent m_start{false, false};
    CAmEvent m_idle{true, true};
    CAmEvent m_stop{true, false};
    CAmEvent m_exited{false, false};
    std::shared_ptr<CAmListingNotifier> m_pNotifier;
    CAmListingEngine m_engine;
    CAmListingPhases m_phases;
    std::atomic<bool> m_bFinished{false};
    std::thread m_thread;
};
