#pragma once

#include <QStringList>

#include <optional>
#include <set>
#include <sys/types.h>
#include <vector>

// A program run under strace with "-e inject=CALLS:delay_enter=..." sits in each such call for the delay;
// these find that moment, so that a test acts in it.

// The processes below pid, pid's children first.
std::vector<pid_t> DescendantsOf(pid_t pid);

// Waits until a thread of a process below tracer sits in one of the calls (by number); false after
// timeoutMs.
bool WaitForHeldCall(pid_t tracer, const std::set<long>& calls, int timeoutMs);

// setpriv's arguments that run a command as uid:gid with the one extra group given (none without).
QStringList SetprivAsUser(uid_t uid, gid_t gid, std::optional<gid_t> also);
