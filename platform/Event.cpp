/*
 * Implements the event with a flag that is changed only under a mutex, plus a condition variable
 * that waiters sleep on until the flag is true. An auto-reset waiter clears the flag itself after
 * it wakes.
 */
#include "platform/Event.h"

#include <chrono>

CAmEvent::CAmEvent(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

void CAmEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set.store(true, std::memory_order_release);
    }
    // The flag was stored under the lock, so a waiter cannot miss this wake. Notifying after the
    // lock is released lets the woken thread take the mutex at once.
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CAmEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set.store(false, std::memory_order_release);
}

bool CAmEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_set.load(std::memory_order_acquire); };
    bool ok;
    if (timeoutMs == kInfinite) {
        m_cv.wait(lock, ready);
        ok = true;
    } else {
        ok = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // Cleared while the lock is still held, so only one waiter consumes an auto-reset set.
    if (ok && !m_manual)
        m_set.store(false, std::memory_order_release);
    return ok;
}
