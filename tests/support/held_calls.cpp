/*
 * Finds threads that strace holds inside an injected delay, using only /proc. DescendantsOf walks
 * the children files of every task. WaitForHeldCall polls each descendant thread's syscall line
 * for a wanted call number. It accepts a thread only when it stays in tracing stop with an
 * unchanged line for 300 ms. StillHeld repeats that check later against the recorded line, so a
 * test can tell that its own action happened during the hold.
 */
#include "tests/support/held_calls.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

namespace {

QByteArray ReadProcFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An unreadable file gives an empty line; trimming drops the newline so lines compare exactly.
QByteArray CallOf(pid_t thread) {
    return ReadProcFile(QStringLiteral("/proc/%1/syscall").arg(thread)).trimmed();
}

// Whether the thread is stopped by its tracer ("t" in /proc/TID/stat) in the call.
bool StoppedIn(const CHeldCall& held) {
    const QByteArray stat = ReadProcFile(QStringLiteral("/proc/%1/stat").arg(held.thread));
    // The command name in parentheses may itself contain ')' or blanks, so the state letter is
    // taken two bytes after the last ')'.
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.mid(end + 2, 1) == "t" && CallOf(held.thread) == held.call;
}

// A traced thread stops at every call it makes for an instant; a held one stays stopped in it.
bool StaysStoppedIn(const CHeldCall& held) {
    // Any moment out of the stop, or a changed line, within 300 ms rejects the thread; the brief
    // stop strace makes at every call cannot last that long.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        if (!StoppedIn(held))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

std::vector<pid_t> DescendantsOf(pid_t pid) {
    std::vector<pid_t> found;
    // A stack, not recursion; pid itself is not reported, and each thread's children file is read
    // because it lists only that thread's children.
    std::vector<pid_t> open = {pid};
    while (!open.empty()) {
        const pid_t next = open.back();
        open.pop_back();
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(next));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray children = ReadProcFile(tasks.filePath(task) + QStringLiteral("/children"));
            for (const QByteArray& child : children.split(' '))
                if (const pid_t id = child.trimmed().toInt(); id > 0) {
                    found.push_back(id);
                    open.push_back(id);
                }
        }
    }
    return found;
}

std::optional<CHeldCall> WaitForHeldCall(pid_t tracer, const std::set<long>& calls, int timeoutMs,
                                         const std::optional<CHeldCall>& skipped) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // Only processes below the tracer are scanned, so strace's own threads are never reported.
        for (const pid_t pid : DescendantsOf(tracer)) {
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
            for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const CHeldCall held{task.toInt(), CallOf(task.toInt())};
                bool number = false;
                // A thread that is running shows no leading number, so it is skipped.
                const long nr = held.call.split(' ').value(0).toLong(&number);
                // Both thread and whole line must match, so the same thread held again with other
                // arguments is still found.
                const bool skip = skipped && skipped->thread == held.thread && skipped->call == held.call;
                if (number && calls.count(nr) && !skip && StaysStoppedIn(held))
                    return held;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

bool StillHeld(const CHeldCall& held) {
    // A default CHeldCall has an empty call and never counts as held.
    return !held.call.isEmpty() && StoppedIn(held);
}

QStringList SetprivAsUser(uid_t uid, gid_t gid, std::optional<gid_t> also) {
    // Without an extra group, --clear-groups keeps the command from inheriting the caller's
    // supplementary groups.
    return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
            also ? QStringLiteral("--groups=%1").arg(*also) : QStringLiteral("--clear-groups")};
}
