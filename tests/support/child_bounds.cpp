/*
 * Forks a child that runs the work under limits on core dumps, CPU time and address space, and
 * reads its result back through a pipe. The child writes one decimal line with the rise of its
 * resident high-water mark, then the bytes the work returned. The parent reads the pipe to end of
 * file, reaps the child and fills BoundedRun from the wait status. The run counts as finished only
 * when the child exited 0 and sent a non-empty first line. The child leaves through _exit with 3
 * when the work threw, 4 when a pipe write failed and 5 when the limits could not be set.
 */
#include "tests/support/child_bounds.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A "Key: N kB" line of /proc/self/status, in KiB; -1 when missing.
long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    // An unreadable file fails the first getline and gives -1; std::stol skips the blanks after
    // the colon and stops at " kB", so "VmRSS:    2048 kB" gives 2048.
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        // A zero-byte or failed write ends the child with code 4, which the parent sees as not
        // finished.
        if (n <= 0)
            _exit(4);
        data += n;
        size -= size_t(n);
    }
}

[[noreturn]] void RunChild(int fd, const std::function<QByteArray()>& work, int cpuSeconds, long extraMiB) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Past the soft limit the child gets SIGXCPU; the hard limit one second higher ends it if that
    // signal is caught or ignored.
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
    const long sizeKiB = StatusKiB("VmSize");
    // Current VmSize plus the extra, in bytes: VmSize 100000 KiB with extraMiB 64 gives (100000 +
    // 65536) * 1024; the -1 case is rejected on the next line before this limit is applied.
    const rlimit space{rlim_t(sizeKiB + extraMiB * 1024) * 1024, rlim_t(sizeKiB + extraMiB * 1024) * 1024};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0 || sizeKiB < 0 || setrlimit(RLIMIT_AS, &space) != 0)
        _exit(5);
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs); // the peak starts again from the resident size now
        std::fclose(refs);
    }
    // Taken after the peak reset, so VmHWM minus this is how far the work alone raised the
    // resident peak.
    const long before = StatusKiB("VmRSS");
    QByteArray report;
    try {
        report = work();
    } catch (...) {
        _exit(3);
    }
    const std::string rise = std::to_string(StatusKiB("VmHWM") - before) + "\n";
    WriteAll(fd, rise.data(), rise.size());
    WriteAll(fd, report.constData(), size_t(report.size()));
    _exit(0);
}

} // namespace

BoundedRun RunBoundedInChild(const std::function<QByteArray()>& work, int cpuSeconds, long extraMiB) {
    BoundedRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        RunChild(fds[1], work, cpuSeconds, extraMiB);
    }
    // The parent must drop its write end, or read would never see end of file and the loop would
    // block after the child exits.
    close(fds[1]);
    QByteArray output;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // On a failed wait, run keeps its defaults: not finished, exitCode -1.
    if (waitpid(pid, &status, 0) != pid)
        return run;
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    const qsizetype line = output.indexOf('\n');
    // A child ended by a signal keeps exitCode -1, so it never counts as finished even if it wrote
    // a full line.
    if (run.exitCode == 0 && line > 0) {
        run.finished = true;
        run.peakRiseKiB = output.left(line).toLong();
        run.report = output.mid(line + 1);
    }
    return run;
}
