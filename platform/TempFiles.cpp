#include "platform/TempFiles.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kFolderPrefix[] = "ambrelon-";

std::string TempBase() {
    const char* base = getenv("TMPDIR");
    return (base && *base) ? base : "/tmp";
}

// The private folder of this process, and the descriptor whose lock marks it as in use.
std::string g_folderBytes;
int g_lockFd = -1;

void RemoveAtExit() {
    RemovePrivateTempFolder();
}

QString MakePrivateFolder() {
    // A run that starts meanwhile may take the new folder for a leftover before it is locked: the lock
    // then fails, and another name is tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string tmpl = TempBase() + "/" + kFolderPrefix + "XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return QString();
        // The lock lives as long as the process: a folder nobody holds locked was left behind.
        const int fd = TakeOwnerLock(tmpl);
        if (fd < 0)
            continue;
        g_lockFd = fd;
        g_folderBytes = tmpl;
        std::atexit(RemoveAtExit);
        return DecodeFileName(tmpl);
    }
    return QString();
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

} // namespace

QString PrivateTempFolder() {
    static std::once_flag once;
    static QString folder;
    std::call_once(once, [] { folder = MakePrivateFolder(); });
    return folder;
}

void RemovePrivateTempFolder() {
    if (g_folderBytes.empty())
        return;
    RemoveTree(g_folderBytes);
    g_folderBytes.clear();
    if (g_lockFd >= 0)
        close(g_lockFd);
    g_lockFd = -1;
}

int RemoveAbandonedTempFolders() {
    const std::string base = TempBase();
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kFolderPrefix, 0) != 0 || name.size() != sizeof(kFolderPrefix) - 1 + 6)
            continue;
        const std::string path = base + "/" + name;
        if (path == g_folderBytes)
            continue;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0)
            continue;
        if (RemoveUnowned(path))
            ++removed;
    }
    closedir(dir);
    return removed;
}

QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder,
                       QString* errorText) {
    const QString dir = folder.isEmpty() ? PrivateTempFolder() : folder;
    if (dir.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Cannot create the temporary folder.");
        return QString();
    }
    std::string tmpl = EncodeFileName(JoinPath(dir, prefix)) + "XXXXXX" + EncodeFileName(suffix);
    const int fd = mkostemps(tmpl.data(), static_cast<int>(EncodeFileName(suffix).size()), O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return QString();
    }
    close(fd);
    return DecodeFileName(tmpl);
}
