#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A run event: manual-reset (stays set until Reset) or auto-reset (a successful wait clears it and
// releases exactly one waiter). IsSet() is a lock-free poll for the zero-time-out tests in loops.
class CAmEvent {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    CAmEvent(bool manualReset, bool initiallySet);
    CAmEvent(const CAmEvent&) = delete;
    CAmEvent& operator=(const CAmEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to timeoutMs milliseconds; true when the event was (and, for auto-reset, is now consumed) set.
    bool Wait(uint32_t timeoutMs = kInfinite);
    // Lock-free poll; never consumes an auto-reset event.
    bool IsSet() const { return m_set.load(std::memory_order_acquire); }
    bool IsManualReset() const { return m_manual; }

private:
    const bool m_manual;
    std::atomic<bool> m_set;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
};
