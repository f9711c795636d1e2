/*
 * One mutex guards the target and the abandoned flag, so that Post, SetTarget and Abandon never
 * interleave; the progress flag and the tick source are kept outside that lock.
 */
#include "engine/state/ListingNotifier.h"

#include <QCoreApplication>

#include <chrono>

// The flag starts set, so that the first progress report is not held back.
CAmListingNotifier::CAmListingNotifier(QObject* target)
    : m_target(target), m_progressConsumed(std::make_shared<std::atomic<bool>>(true)),
      m_tickSource(&CAmListingNotifier::SteadyTick) {}

void CAmListingNotifier::SetTarget(QObject* target) {
    std::lock_guard lock(m_mutex);
    m_target = target;
}

QObject* CAmListingNotifier::Target() const {
    std::lock_guard lock(m_mutex);
    return m_target;
}

bool CAmListingNotifier::Post(QEvent* event) {
    std::unique_lock lock(m_mutex);
    if (m_bAbandoned || m_target == nullptr) {
        lock.unlock();
        delete event;
        return false;
    }
    // Posting under the lock: Abandon and SetTarget(nullptr) wait for a post under way.
    QCoreApplication::postEvent(m_target, event);
    return true;
}

void CAmListingNotifier::Abandon() {
    std::lock_guard lock(m_mutex);
    m_bAbandoned = true;
}

bool CAmListingNotifier::IsAbandoned() const {
    std::lock_guard lock(m_mutex);
    return m_bAbandoned;
}

void CAmListingNotifier::SetTickSource(TickSource source) {
    // Calling an empty std::function throws, so an empty source brings back SteadyTick.
    m_tickSource = source ? std::move(source) : TickSource(&CAmListingNotifier::SteadyTick);
}

uint64_t CAmListingNotifier::SteadyTick() {
    using namespace std::chrono;
    // Only differences between ticks carry meaning, since the steady clock's epoch is unspecified.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
