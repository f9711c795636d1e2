#include "engine/ListingWorker.h"

#include "engine/ListingDb.h"
#include "engine/ListingNotifier.h"
#include "engine/ListingRun.h"

#include <sqlite3.h>

CAmListingWorker::CAmListingWorker(CAmListingPhases phases)
    : m_pNotifier(std::make_shared<CAmListingNotifier>()), m_phases(std::move(phases)) {
    m_engine.m_hStartEvent = &m_start;
    m_engine.m_hIdleEvent = &m_idle;
    m_engine.m_hStopEvent = &m_stop;
    m_engine.m_hExitedEvent = &m_exited;
    m_engine.m_pNotifier = m_pNotifier;
    // Each worker has a database of its own: an abandoned worker may still be using its old one.
    m_engine.m_pDb = std::make_shared<CAmListingDb>();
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
    try {
        RunListingThread(m_engine, m_phases);
    } catch (...) {
        m_exited.Set();
    }
    m_bFinished.store(true, std::memory_order_release);
}

bool CAmListingWorker::Stop(uint32_t timeoutMs) {
    m_stop.Set();
    // Long SQL (totals, filters) polls no stop event: cut the statement under way short. The
    // connection stays open: this worker owns it and is alive here.
    if (m_engine.m_pDb && m_engine.m_pDb->Connection())
        sqlite3_interrupt(m_engine.m_pDb->Connection());
    m_start.Set();
    if (!m_exited.Wait(timeoutMs))
        return false;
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
