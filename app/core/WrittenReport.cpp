#include "app/core/WrittenReport.h"

#include "platform/FileNameCodec.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_fd = -1;

// The descriptor a variable's value names: decimal digits alone; -1 for anything else.
int ParseDescriptor(const char* value) {
    if (!value || !*value)
        return -1;
    long fd = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9' || fd > 1000000)
            return -1;
        fd = fd * 10 + (*c - '0');
    }
    return static_cast<int>(fd);
}

// Writes every byte; a reader that has gone costs the record, never the program (SIGPIPE is held back from
// this thread for the write and taken back where it came).
void WriteRecord(int fd, const std::string& record) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    size_t done = 0;
    bool broken = false;
    while (done < record.size()) {
        const ssize_t put = write(fd, record.data() + done, record.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            broken = put < 0 && errno == EPIPE;
            break;
        }
        done += static_cast<size_t>(put);
    }
    if (broken) {
        const timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Whether the record fits into the pipe at fd without waiting for its reader, who may read only once the
// program has ended (a name that long, beyond the pipe's 64 KiB, is not said); true for a file.
bool Fits(int fd, size_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return true;
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    int queued = 0;
    return capacity > 0 && ioctl(fd, FIONREAD, &queued) == 0 && queued >= 0 &&
           size <= static_cast<size_t>(capacity - queued);
}

void Tell(const std::string& record) {
    if (g_fd < 0)
        return;
    if (Fits(g_fd, record.size()))
        WriteRecord(g_fd, record);
    close(g_fd);
    g_fd = -1;
}

} // namespace

namespace WrittenReport {

void TakeFromEnvironment() {
    const int fd = ParseDescriptor(std::getenv(kVariable));
    unsetenv(kVariable);
    // Never a standard stream: those carry listings and messages.
    if (fd <= STDERR_FILENO)
        return;
    struct stat st {};
    const int flags = fcntl(fd, F_GETFL);
    const int descriptorFlags = fcntl(fd, F_GETFD);
    if (flags < 0 || descriptorFlags < 0 || fstat(fd, &st) != 0)
        return;
    const int access = flags & O_ACCMODE;
    if ((access != O_WRONLY && access != O_RDWR) || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)))
        return;
    if (fcntl(fd, F_SETFD, descriptorFlags | FD_CLOEXEC) != 0)
        return;
    g_fd = fd;
}

bool IsAt(const QString& path) {
    struct stat taken {};
    struct stat named {};
    return g_fd >= 0 && fstat(g_fd, &taken) == 0 && StatLongPath(EncodeFileName(path), named) &&
           SameObject(taken, named);
}

void TellFile(const QString& name) {
    std::string record = "file";
    record += '\0';
    record += EncodeFileName(name);
    record += '\0';
    Tell(record);
}

void TellTable() {
    std::string record = "table";
    record += '\0';
    Tell(record);
}

} // namespace WrittenReport
