#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <set>
#include <sys/types.h>
#include <vector>

// A program run under strace with "-e inject=CALLS:delay_enter=..." sits in each such call for the delay;
// these find that moment, so that a test acts in it, and tell afterwards whether it still sat there.

// The processes below pid, pid's children first.
std::vector<pid_t> DescendantsOf(pid_t pid);

// One thread sitting in a call: its id and the call with its arguments as /proc/TID/syscall shows them.
struct CHeldCall {
    pid_t thread = 0;
    QByteArray call;
};

// Waits until a thread of a process below tracer sits in one of the calls (by number), other than the
// held call skipped: stopped by its tracer in the call for a while, not for the instant that a tracer
// stops each call; nothing after timeoutMs.
std::optional<CHeldCall> WaitForHeldCall(pid_t tracer, const std::set<long>& calls, int timeoutMs,
                                         const std::optional<CHeldCall>& skipped = std::nullopt);

// Whether the thread is still stopped in the same call with the same arguments: what a test did since
// it found the call held was done while it was held.
bool StillHeld(const CHeldCall& held);

// setpriv's arguments that run a command as uid:gid with the one extra group given (none without).
QStringList SetprivAsUser(uid_t uid, gid_t gid, std::optional<gid_t> also);
