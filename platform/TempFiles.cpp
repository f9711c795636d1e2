#include "platform/TempFiles.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderRemoval.h"
#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Names tried when a new folder's name is taken.
constexpr int kNameAttempts = 100;
// New folders that a starting run took for leftovers (before our lock) before we give up.
constexpr int kLockAttempts = 8;

QString MakePrivateFolder() {
    // A run that starts meanwhile may take the new folder for a leftover before it is locked: the lock
    // then fails, and another name is tried.
    for (int attempt = 0, locks = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = TempBase() + "/" + MakeTempFolderName();
        if (mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        // The lock lives as long as the process: a folder nobody holds locked was left behind.
        const int fd = TakeOwnerLock(path);
        if (fd < 0) {
            if (++locks == kLockAttempts)
                return QString();
            continue;
        }
        fchmod(fd, 0700); // whatever the umask: the cleanup takes only folders of exactly this mode
        g_lockFd = fd;
        g_folderBytes = path;
        std::atexit(RemoveAtExit);
        return DecodeFileName(path);
    }
    return QString();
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
    if (g_lockFd >= 0 && RemoveFolderContents(g_lockFd))
        rmdir(g_folderBytes.c_str());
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
        if (!IsTempFolderName(name))
            continue;
        const std::string path = base + "/" + name;
        if (path == g_folderBytes)
            continue;
        // Only a folder such as this program makes: this user's, private, not a link.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 07777) != 0700 ||
            st.st_uid != geteuid())
            continue;
        if (RemoveUnowned(path))
            ++removed;
    }
    closedir(dir);
    return removed;
}

CreatedTempFile CreateOpenTempFile(const QString& prefix, const QString& suffix, const QString& folder,
                                   QString* errorText) {
    const QString dir = folder.isEmpty() ? PrivateTempFolder() : folder;
    if (dir.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Cannot create the temporary folder.");
        return {};
    }
    // mkostemps creates with O_EXCL: an existing name, a link among them, is never opened.
    std::string tmpl = EncodeFileName(JoinPath(dir, prefix)) + "XXXXXX" + EncodeFileName(suffix);
    const int fd = mkostemps(tmpl.data(), static_cast<int>(EncodeFileName(suffix).size()), O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return {};
    }
    return {DecodeFileName(tmpl), fd};
}

QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder,
                       QString* errorText) {
    const CreatedTempFile file = CreateOpenTempFile(prefix, suffix, folder, errorText);
    if (file.fd >= 0)
        close(file.fd);
    return file.path;
}
