/*
 * Replaces mkdir, mkdirat, fchmod and flock for the whole test process, forwarding each to the C
 * library's definition. What they do is kept in namespace-scope globals that InterposedCalls only
 * sets and its destructor resets, so an instance's settings reach every caller in the process
 * until it is destroyed.
 */
#include "tests/shellext/interposed_calls_helpers.h"

#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void(const std::string&)> g_afterMkdir;
int g_fchmodError = 0;
int g_flockError = 0;

// RTLD_NEXT skips this program's own definitions; each wrapper looks its function up once and
// keeps it in a static.
template <typename Function> Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Runs the act set for a folder just made at path.
void AfterMade(const std::string& path) {
    if (!g_afterMkdir)
        return;
    const int saved = errno;
    // The act's own mkdir calls pass through.
    auto act = std::move(g_afterMkdir);
    g_afterMkdir = nullptr;
    act(path);
    g_afterMkdir = std::move(act);
    errno = saved;
}

// The path of name in the folder open at folderFd (or in the current folder).
std::string PathIn(int folderFd, const char* name) {
    if (name[0] == '/' || folderFd == AT_FDCWD)
        return name;
    char folder[PATH_MAX];
    // Resolves the folder descriptor's path through /proc; if readlink fails the folder part is
    // empty, giving "/name".
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(folderFd)).c_str(), folder, sizeof folder - 1);
    return std::string(folder, length > 0 ? static_cast<size_t>(length) : 0) + "/" + name;
}

} // namespace

InterposedCalls::~InterposedCalls() {
    g_afterMkdir = nullptr;
    g_fchmodError = 0;
    g_flockError = 0;
}

void InterposedCalls::AfterMkdir(std::function<void(const std::string&)> act) {
    g_afterMkdir = std::move(act);
}

void InterposedCalls::FailFchmod(int error) {
    g_fchmodError = error;
}

void InterposedCalls::FailFlock(int error) {
    g_flockError = error;
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
    static auto* const real = Real<int(const char*, mode_t)>("mkdir");
    const int result = real(path, mode);
    if (result == 0)
        AfterMade(path);
    return result;
}

extern "C" int mkdirat(int folderFd, const char* path, mode_t mode) noexcept {
    static auto* const real = Real<int(int, const char*, mode_t)>("mkdirat");
    const int result = real(folderFd, path, mode);
    if (result == 0)
        AfterMade(PathIn(folderFd, path));
    return result;
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    static auto* const real = Real<int(int, mode_t)>("fchmod");
    if (g_fchmodError != 0) {
        errno = g_fchmodError;
        return -1;
    }
    return real(fd, mode);
}

extern "C" int flock(int fd, int operation) noexcept {
    static auto* const real = Real<int(int, int)>("flock");
    if (g_flockError != 0) {
        errno = g_flockError;
        return -1;
    }
    return real(fd, operation);
}
