/*
 * Keeps one process-wide stop flag that a signal handler sets, waits poll, and a process that goes
 * on clears.
 */
#include "platform/StopRequest.h"

#include <atomic>

namespace {

std::atomic<int> g_stopRequested{0};
// Only a lock-free atomic may be touched from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

} // namespace

void RequestProcessStop() {
    g_stopRequested.store(1, std::memory_order_relaxed);
}

bool ProcessStopRequested() {
    return g_stopRequested.load(std::memory_order_relaxed) != 0;
}

void ClearProcessStopRequest() {
    g_stopRequested.store(0, std::memory_order_relaxed);
}
