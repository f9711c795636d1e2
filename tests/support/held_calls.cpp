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

} // namespace

std::vector<pid_t> DescendantsOf(pid_t pid) {
    std::vector<pid_t> found;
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

bool WaitForHeldCall(pid_t tracer, const std::set<long>& calls, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        for (const pid_t pid : DescendantsOf(tracer)) {
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
            for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QByteArray call = ReadProcFile(tasks.filePath(task) + QStringLiteral("/syscall"));
                bool number = false;
                const long nr = call.split(' ').value(0).toLong(&number);
                if (number && calls.count(nr))
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

QStringList SetprivAsUser(uid_t uid, gid_t gid, std::optional<gid_t> also) {
    return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
            also ? QStringLiteral("--groups=%1").arg(*also) : QStringLiteral("--clear-groups")};
}
