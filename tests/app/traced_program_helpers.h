#pragma once

#include "tests/app/app_e2e_helpers.h"
#include "tests/support/held_calls.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

// The built program run under strace, which holds (delay_enter) or kills (signal=SIGKILL) it in chosen
// calls, as this process's user or as another; and other users acting in the meantime.

// The arguments that list tree into output as text with nothing in it that changes from run to run (no
// dates, no program line, fixed column widths), so that two complete listings of a tree are equal.
QStringList SteadyTextListing(const QString& tree, const QString& output);

// A user to run a command as: the user id, its own group id, and one extra group or none.
struct CUser {
    uid_t uid = 0;
    std::optional<gid_t> group;
};

// Why the program cannot be run under strace as other users here (not root, no setpriv or strace); empty
// where it can.
QString WhyNoOtherUsers();
// Why the program cannot be run under strace here; empty where it can.
QString WhyNoStrace();

// strace's options that hold calls (a strace list: "renameat,renameat2") for holdMs on entry, or on their
// return where atExit (what they did is done, and not yet seen by the program): each of them, or only the
// when-th of each kind in each thread.
QStringList HoldOptions(const QString& calls, int holdMs, int when = 0, bool atExit = false);

// The lines of a strace log written with -y that show a write-mode open that gave a descriptor of something
// at or below path, or a write through such a descriptor; empty where there is none.
std::string WritesBelow(const QByteArray& log, const QString& path);

// The built program started under strace (straceOptions: its -e options, and -o where its log is wanted)
// as user, standing in folder, its home made the user's.
class CTracedProgram {
public:
    CTracedProgram(const CUser& user, const QStringList& straceOptions, const QStringList& args,
                   const QString& folder);
    ~CTracedProgram();
    CTracedProgram(const CTracedProgram&) = delete;
    CTracedProgram& operator=(const CTracedProgram&) = delete;

    bool Started() const { return m_started; }
    // Waits until the program sits in one of calls (by number), other than skipped.
    std::optional<CHeldCall> WaitForHeld(const std::set<long>& calls, int timeoutMs = 60000,
                                         const std::optional<CHeldCall>& skipped = std::nullopt);
    // strace's process, above the program's.
    pid_t Tracer() const { return static_cast<pid_t>(m_process.processId()); }
    // Waits for the end: crashed where the program (and so strace) was ended by a signal.
    ProgramResult Finish(int timeoutMs = 180000);

private:
    ProgramRunner m_runner;
    QProcess m_process;
    bool m_started = false;
};

// Runs a bash command (with -e) as user in folder; its exit status, its error output in *err.
int RunShellAs(const CUser& user, const QString& folder, const QString& command, QByteArray* err = nullptr);
