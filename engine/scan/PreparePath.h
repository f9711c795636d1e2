#pragma once

#include <QString>
#include <functional>

// Exit code of a path check that did not finish in time.
constexpr int kPreparePathTimedOut = 1023;

// Checks that a path can be listed (and triggers an automount on the way): 0 when ready, else the
// errno value. A path that names a file is ready when its folder is. Runs on a thread of its own.
int PreparePathThreadProc(const QString& path);

// Runs work on a watchdog thread and waits up to timeoutMs for its result. A thread that does not
// finish in time (a hung network mount) is abandoned, never killed (it owns everything it uses), and
// kPreparePathTimedOut returned.
int RunWithWatchdog(std::function<int()> work, int timeoutMs);
