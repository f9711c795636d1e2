#include "engine/run/ListingWorker.h"

#include "platform/GivenUpRun.h"

#include <algorithm>
#include <chrono>

#include "engine/db/ListingDb.h"
#include "engine/run/ListingRun.h"
#include "engine/state/ListingNotifier.h"

#include <sqlite3.h>

CAmListingWorker::CAmListingWorker(CAmListingPhases phases)
    : m_pNotifier(std::make_shared<CAmListingNotifier>()), m_phases(std::move(phases)) {
    m_engine.m_services.m_hStartEvent = &m_start;
    m_engine.m_services.m_hIdleEvent = &m_idle;
    m_engine.m_services.m_hStopEvent = &m_stop;
    m_engine.m_services.m_hExitedEvent = &m_exited;
    m_engine.m_services.m_pNotifier = m_pNotifier;
    // Each worker has a database of its own: an abandoned worker may still be using its old one.
    m_engine.m_services.m_pDb = std::make_shared<CAmListingDb>();
}

CAmListingWorker::~CAmListingWorker() {
    if (!m_thread.joinable())
        return;
    // The last owner may be the thread itself, once it was given up.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void CAmListingWorker::Start() {
    // The thread holds the worker alive for as long as it runs, abandoned or not.
    m_thread = std::thread([self = shared_from_this()] { self->ThreadMain(); });
}

void CAmListingWorker::ThreadMain() {
    // Once given up, this thread writes no file and no row (the writers ask; see GivenUpRun).
    GivenUpRun::SetThreadTest([notifier = m_pNotifier] { return notifier->IsAbandoned(); });
    try {
        RunListingThread(m_engine, m_phases);
    } catch (...) {
        m_exited.Set();
    }
    m_bFinished.store(true, std::memory_order_release);
}

bool CAmListingWorker::Stop(uint32_t timeoutMs) {
    m_stop.Set();
    m_start.Set();
    // Long SQL (totals, filters) polls no stop event: cut the statement under way short. An interrupt
    // reaches only a statement already running, so repeat it until the worker has left. The
    // connection stays open meanwhile: this worker object owns it.
    using clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == CAmEvent::kInfinite;
    const auto deadline = clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    for (;;) {
        if (m_engine.m_services.m_pDb && m_engine.m_services.m_pDb->Connection())
            sqlite3_interrupt(m_engine.m_services.m_pDb->Connection());
        uint32_t slice = 50;
        if (!forever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0)
                return false;
            slice = static_cast<uint32_t>(std::min<int64_t>(left, slice));
        }
        if (m_exited.Wait(slice))
            break;
    }
    Join();
    return true;
}

void CAmListingWorker::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CAmListingWorker::Abandon() {
    m_pNotifier->Abandon();
    m_idle.Set();
    m_exited.Set();
    if (m_thread.joinable())
        m_thread.detach();
}
