/*
 * Runs MediaInfoLib in a separate helper process and collects its answers for the rest of the
 * program. One shared instance holds the child's pid and the socket, and every public call takes
 * one mutex, so files are described one at a time. Describe starts the helper on demand, sends the
 * descriptor with a link path, and reads the reply with ReadAnswerLocked, which polls in short
 * slices against a deadline and the stop request. Any outcome but Read kills and reaps the helper
 * and clears the values, so the next Describe starts a fresh one.
 */
#include "media/MediaInfoProcess.h"

#include "media/MediaInfoHelper.h"
#include "model/ReadContext.h"
#include "platform/DescriptorPassing.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// Bounds of an answer: one value line, and the whole answer.
constexpr size_t kMaxLine = 64 * 1024;
constexpr size_t kMaxAnswer = 1024 * 1024;
// Stop requests and the deadline are checked at least this often while the helper is silent.
constexpr int kPollSliceMs = 50;

// Reverses the helper's escaping: "\\n" gives LF, "\\r" gives CR, and a backslash before any other
// character yields that character. "a\\\\b" gives "a\b", and a lone trailing backslash is kept.
QString Unescaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

CAmMediaInfoProcess& CAmMediaInfoProcess::Shared() {
    // Never destroyed: a worker abandoned at exit may still hold it.
    static auto* process = new CAmMediaInfoProcess;
    return *process;
}

// Shutdown takes the mutex, so destruction waits for a Describe still in progress.
CAmMediaInfoProcess::~CAmMediaInfoProcess() {
    Shutdown();
}

void CAmMediaInfoProcess::SetProgram(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_program = path;
}

void CAmMediaInfoProcess::SetTimeLimit(int milliseconds) {
    std::lock_guard lock(m_mutex);
    m_timeLimitMs = milliseconds;
}

pid_t CAmMediaInfoProcess::Pid() {
    std::lock_guard lock(m_mutex);
    return m_pid;
}

void CAmMediaInfoProcess::Shutdown() {
    std::lock_guard lock(m_mutex);
    KillLocked();
}

// Requires m_mutex. Closing the socket first ends the helper's pending read, and SIGKILL plus
// waitpid, retried on EINTR, leave no unreaped child behind.
void CAmMediaInfoProcess::KillLocked() {
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

// Both ends are close-on-exec, so neither leaks into other spawned programs. The parent closes the
// child's end after spawning, so when the helper dies its read returns 0 instead of blocking until
// the deadline. posix_spawn reports failure through its return value, not errno.
bool CAmMediaInfoProcess::StartLocked() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const std::string program = m_program.isEmpty() ? std::string("/proc/self/exe")
                                                    : std::string(m_program.toLocal8Bit().constData());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's end of the pair becomes its descriptor 3 (dup2 clears close-on-exec there).
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    std::string name = "ambrelon";
    std::string flag = kMediaInfoHelperSwitch;
    std::string descriptor = "3";
    char* argv[] = {name.data(), flag.data(), descriptor.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (failed != 0) {
        close(pair[0]);
        return false;
    }
    m_pid = pid;
    m_socket = pair[0];
    return true;
}

// Examples: "Song.MP3" gives "mediainfo.MP3"; "a.tar.gz" gives "mediainfo.gz"; ".profile" and
// "x.tab le" give plain "mediainfo". The longest result, 26 characters, fits the helper's
// 32-character limit for link names.
std::string CAmMediaInfoProcess::LinkPath(const QString& fileName) {
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return std::string();
    std::string name = "mediainfo";
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? fileName.mid(dot + 1) : QString();
    const bool plain = !extension.isEmpty() && extension.size() <= 16 &&
                       std::all_of(extension.begin(), extension.end(), [](QChar c) {
                           return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_');
                       });
    if (plain)
        name += '.' + extension.toStdString();
    return EncodeFileName(JoinPath(folder, QString::fromLatin1(name)));
}

CAmMediaInfoProcess::Outcome CAmMediaInfoProcess::Describe(int fd, const QString& fileName,
                                                           const CAmReadContext& context,
                                                           QHash<QString, QString>& values) {
    std::lock_guard lock(m_mutex);
    if (context.IsStopRequested())
        return Stopped;
    const std::string link = LinkPath(fileName);
    // A helper is started only when none runs; one kept from an earlier file is reused.
    if (m_pid <= 0 && !StartLocked())
        return Failed;
    // A send can fail because the kept helper died after its last answer, so one fresh helper gets
    // a single retry.
    if (!SendDescriptor(m_socket, fd, link)) {
        KillLocked(); // a helper that died between two files
        if (!StartLocked() || !SendDescriptor(m_socket, fd, link)) {
            KillLocked();
            return Failed;
        }
    }
    const Outcome outcome = ReadAnswerLocked(context, values);
    // A helper that timed out, stopped early or answered badly may still be working on this file,
    // so it is killed to keep its late output out of the next answer. Values that were parsed
    // before the failure are dropped.
    if (outcome != Read) {
        KillLocked();
        values.clear();
    }
    return outcome;
}

// Lines are parsed as they arrive and inserted at once. "END" counts only as the very last byte
// received: bytes after it mean Failed. A line needs a non-empty key before its first '='. A
// partial line is carried to the next read, and beyond 64 KiB it fails, as does a total over 1
// MiB.
CAmMediaInfoProcess::Outcome CAmMediaInfoProcess::ReadAnswerLocked(const CAmReadContext& context,
                                                                   QHash<QString, QString>& values) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs);
    std::string pending;
    size_t total = 0;
    char buffer[8192];
    for (;;) {
        if (context.IsStopRequested())
            return Stopped;
        if (std::chrono::steady_clock::now() >= deadline)
            return Failed;
        pollfd p{m_socket, POLLIN, 0};
        const int ready = poll(&p, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR)
            return Failed;
        if (ready <= 0)
            continue;
        // The socket is blocking, but poll has just reported data or end of file, so this read
        // returns at once.
        const ssize_t n = read(m_socket, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Failed; // the helper died
        total += static_cast<size_t>(n);
        if (total > kMaxAnswer)
            return Failed;
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = pending.substr(start, end - start);
            if (line == "END")
                return end + 1 == pending.size() ? Read : Failed;
            const size_t equals = line.find('=');
            if (equals == std::string::npos || equals == 0)
                return Failed; // not an answer of ours
            values.insert(QString::fromUtf8(line.data(), static_cast<qsizetype>(equals)),
                          Unescaped(line.substr(equals + 1)));
        }
        pending.erase(0, start);
        if (pending.size() > kMaxLine)
            return Failed;
    }
}
