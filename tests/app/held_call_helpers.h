#pragma once

#include <QStringList>

#include <optional>
#include <set>
#include <sys/types.h>

// A run of the built program held by strace in one of its calls, so that a test can act while it waits.

// Waits until a thread of a process below tracer sits in one of the calls (held there by strace's
// inject=...:delay_enter or delay_exit); false after timeoutMs.
bool WaitForHeldCall(pid_t tracer, const std::set<long>& calls, int timeoutMs);
// setpriv's arguments that run a command as uid:gid with the one extra group given (none without).
QStringList SetprivAsUser(uid_t uid, gid_t gid, std::optional<gid_t> also);
