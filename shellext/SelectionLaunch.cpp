#include "shellext/SelectionLaunch.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SystemReason(const std::string& path, int error) {
    return "\n" + path + ": " + std::strerror(error);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder for selection files, without a trailing "/": $XDG_RUNTIME_DIR when it is set (it is the
// user's own), else a private folder (mode 0700) made once per process in $TMPDIR or /tmp.
bool SelectionFolder(std::string& folder, std::string& error) {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = runtime;
        return true;
    }
    static std::string s_private;
    if (s_private.empty() || !IsFolder(s_private)) {
        const char* tmp = g_getenv("TMPDIR");
        std::string tmpl = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/ambrelon-ext-XXXXXX";
        if (!g_mkdtemp_full(tmpl.data(), 0700)) {
            error = "Error obtaining temp dir name." + SystemReason(tmpl, errno);
            return false;
        }
        s_private = tmpl;
    }
    folder = s_private;
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

bool SelectionLaunch::IsSelectable(const std::string& folder) {
    return !folder.empty() && folder.front() == '/' && folder.find_first_of("\r\n") == std::string::npos &&
           folder.find('\0') == std::string::npos;
}

std::string SelectionLaunch::SelectionBytes(const std::vector<std::string>& folders) {
    std::string bytes = "\xEF\xBB\xBF";
    for (const std::string& folder : folders)
        bytes += "3|" + folder + '\n';
    return bytes;
}

bool SelectionLaunch::Start(std::string& error) const {
    if (folders.empty() || configuration.empty()) {
        error = "Nothing to list.";
        return false;
    }
    for (const std::string& folder : folders) {
        if (!IsSelectable(folder)) {
            error = "Error saving temp file.\nA folder name holds a line end.";
            return false;
        }
    }
    struct stat st {};
    const int missing = stat(program.c_str(), &st) != 0      ? errno
                        : S_ISDIR(st.st_mode)                ? EISDIR
                        : access(program.c_str(), X_OK) != 0 ? errno
                                                             : 0;
    if (missing != 0) {
        error = "Error finding ambrelon" + SystemReason(program, missing);
        return false;
    }

    std::string folder;
    if (!SelectionFolder(folder, error))
        return false;
    std::string path = folder + (folder.back() == '/' ? "" : "/") + "ambrelon-XXXXXX.ams";
    const int fd = g_mkstemp_full(path.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "Error creating temp file." + SystemReason(path, errno);
        return false;
    }
    const bool written = WriteAll(fd, SelectionBytes(folders));
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        const int reason = written ? errno : writeError;
        g_unlink(path.c_str());
        error = "Error saving temp file." + SystemReason(path, reason);
        return false;
    }

    const char* argv[] = {program.c_str(), "-l", path.c_str(), "-o", configuration.c_str(), "-r", nullptr};
    GError* spawnError = nullptr;
    // Not reaped here: GLib starts the program from an intermediate child that ends at once.
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &spawnError)) {
        error = "Error executing ambrelon\n" + program + ": " + spawnError->message;
        g_error_free(spawnError);
        g_unlink(path.c_str());
        return false;
    }
    return true;
}
