/*
 * Finds the owner of a path: stat without following a final link gives the user id, and getpwuid_r
 * turns the id into a user name, with the decimal id as the fallback. When a path cannot be
 * examined, GetOwnerName looks for a .zip, .rar or .pk3 segment and asks for the archive file's
 * owner instead. A single cached uid and name pair, guarded by a mutex and shared by the whole
 * process, spares repeated lookups for one owner.
 */
#include "engine/properties/OwnerName.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <QStringList>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The user id of a path, without following a final symbolic link; paths beyond PATH_MAX go through their
// parent folder.
std::optional<uid_t> OwnerId(const QString& path) {
    const std::string bytes = EncodeFileName(path);
    struct stat st {};
    // Short paths are examined directly. A longer one opens its parent folder with O_PATH and runs
    // fstatat on the final name, so no path handed to the kernel reaches PATH_MAX.
    if (bytes.size() < PATH_MAX) {
        if (!StatLongPath(bytes, st, false))
            return std::nullopt;
        return st.st_uid;
    }
    const int dir = OpenLongPath(EncodeFileName(ParentPath(path)), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return std::nullopt;
    const int rc = fstatat(dir, EncodeFileName(PathFileName(path)).c_str(), &st, AT_SYMLINK_NOFOLLOW);
    // The descriptor is closed before rc is checked, so it is released on both outcomes.
    close(dir);
    if (rc != 0)
        return std::nullopt;
    return st.st_uid;
}

QString UserName(uid_t uid) {
    // sysconf may return -1 when it has no limit, and then 16384 bytes are used. On ERANGE the
    // buffer doubles until it reaches 1 MiB.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // No entry, or an entry with an empty name, gives the number instead, for example "1000".
    if (result && result->pw_name && *result->pw_name)
        return DecodeFileName(result->pw_name);
    return QString::number(uid);
}

// The last lookup, for the whole process.
std::mutex g_cacheMutex;
std::optional<uid_t> g_cachedUid;
QString g_cachedName;

} // namespace

QString GetOwnerName(const QString& path) {
    std::optional<uid_t> uid = OwnerId(path);
    if (!uid) {
        // An entry inside an archive: the archive file's owner.
        const QString lower = path.toLower();
        // Each extension with its slash is 4 characters plus the dot, so left(at + 4) ends just
        // after the extension: "/x/a.zip/b" has at = 4 and gives "/x/a.zip". A match at position 0
        // is skipped.
        for (const char* ext : {".zip/", ".rar/", ".pk3/"}) {
            const qsizetype at = lower.indexOf(QLatin1String(ext));
            if (at > 0) {
                uid = OwnerId(path.left(at + 4));
                if (uid)
                    break;
            }
        }
    }
    if (!uid)
        return {};
    // The lock is held across UserName, so concurrent callers wait for each other. Only the last
    // uid is kept: alternating owners look up every time.
    std::lock_guard lock(g_cacheMutex);
    if (g_cachedUid == uid && !g_cachedName.isEmpty())
        return g_cachedName;
    g_cachedUid = uid;
    g_cachedName = UserName(*uid);
    return g_cachedName;
}
