/*
 * Checks a launch's inputs, writes the selection file into a new SelectionFolder and starts the
 * program on it without waiting. Start keeps a fixed order: the folder list and configuration, the
 * program's existence and execute right, then the folder, the file and its bytes, and last the
 * spawn. Every failure after the folder is made calls Remove, so nothing is left behind.
 * SelectionBytes builds the file's lines, and IsSelectable refuses the paths that would break
 * them.
 */
#include "shellext/SelectionLaunch.h"

#include "shellext/SelectionFolder.h"
#include "shellext/state/HandedFolder.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SystemReason(const std::string& path, int error) {
    return "\n" + path + ": " + std::strerror(error);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried; a short write goes on from where it stopped,
        // and a zero or negative result ends with false.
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
    // Folders "/a" and "/b" give the mark followed by "3|/a\n3|/b\n".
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
    // Takes the first reason that applies: stat's errno (such as ENOENT), EISDIR for a folder,
    // access's errno where it is not executable, else 0.
    const int missing = stat(program.c_str(), &st) != 0      ? errno
                        : S_ISDIR(st.st_mode)                ? EISDIR
                        : access(program.c_str(), X_OK) != 0 ? errno
                                                             : 0;
    if (missing != 0) {
        error = "Error finding ambrelon" + SystemReason(program, missing);
        return false;
    }

    SelectionFolder folder;
    if (!folder.Make(error))
        return false;
    std::string name;
    const int fd = folder.NewFile(name);
    const std::string path = folder.Path() + "/" + name;
    if (fd < 0) {
        // The name is the last one NewFile tried, so the message still names a path.
        error = "Error creating temp file." + SystemReason(path, errno);
        folder.Remove();
        return false;
    }
    const bool written = WriteAll(fd, SelectionBytes(folders));
    // Saved before close, which may change errno: the reason given is the write's where writing
    // failed, else the close's.
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        const int reason = written ? errno : writeError;
        error = "Error saving temp file." + SystemReason(path, reason);
        folder.Remove();
        return false;
    }

    // The program gets the folder as its descriptor 3 and holds it (and its lock) while it runs: the folder
    // is abandoned, to be removed, only once the program has ended. It reads the selection through that
    // descriptor, so that whatever stands at the folder's name by then makes no difference.
    const std::string selection = std::string(kHandedFolderPath) + "/" + name;
    const char* argv[] = {program.c_str(), "-l", selection.c_str(), "-o", configuration.c_str(), "-r",
                          nullptr};
    // Maps the folder's descriptor to kHandedFolderDescriptor in the child, which the path in
    // selection goes through.
    const gint sourceFds[] = {folder.Descriptor()};
    const gint targetFds[] = {kHandedFolderDescriptor};
    GError* spawnError = nullptr;
    // Not reaped here: GLib starts the program from an intermediate child that ends at once.
    if (!g_spawn_async_with_pipes_and_fds(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, -1, -1,
                                          -1, sourceFds, targetFds, 1, nullptr, nullptr, nullptr, nullptr,
                                          &spawnError)) {
        error = "Error executing ambrelon\n" + program + ": " + spawnError->message;
        g_error_free(spawnError);
        folder.Remove();
        return false;
    }
    // On return the SelectionFolder's destructor closes this process's descriptors; the folder
    // stays, held by the program.
    return true;
}
