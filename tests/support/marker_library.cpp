// A library for the tests that only shows it was loaded: its constructor appends a line to the file that
// AM_MARKER_FILE names. A connection string that makes a driver load it leaves that file behind.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void MarkLoaded() {
    const char* path = std::getenv("AM_MARKER_FILE");
    if (!path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char kLine[] = "loaded\n";
    (void)!write(fd, kLine, sizeof kLine - 1);
    close(fd);
}

} // namespace
