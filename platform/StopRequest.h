#pragma once

// A process-wide stop request that a signal handler may set (async-signal-safe) and that long waits
// outside a listing run poll, so that SIGINT or SIGTERM ends them.
void RequestProcessStop();
bool ProcessStopRequested();
// Forgets a request (for a process that goes on after handling one).
void ClearProcessStopRequest();
