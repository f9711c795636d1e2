#pragma once

#include <functional>
#include <vector>

// Waits until every condition holds (each tells whether one thread has ended) while dispatching the
// calling thread's events in 10 ms slices, so that threads posting to it cannot block against it.
// True when all hold, false after more than timeoutMs (20 s by default).
bool WaitForHandlesPumping(const std::vector<std::function<bool()>>& ended, int timeoutMs = 20000);
