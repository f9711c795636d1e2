/*
 * Probes whether a path can be listed and returns 0 or an errno: network keys are enumerated by
 * CMorNetFind, and absolute paths are looked up with statx or, when too long for it, opened with
 * O_PATH.
 */
#include "engine/scan/PreparePath.h"

#include "engine/scan/MorNetFind.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/StartFolder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int CheckPath(const QString& path) {
    const std::string bytes = EncodeFileName(path);
    int base = AT_FDCWD;
    std::string rest;
    const bool below = StartFolder::Resolve(bytes, base, rest);
    // statx takes paths shorter than PATH_MAX only, so longer ones go through OpenLongPath; when
    // Resolve answers true, the lookup is made relative to base with rest.
    if ((below ? rest : bytes).size() < PATH_MAX) {
        struct statx sx {};
        return statx(base, (below ? rest : bytes).c_str(), 0, STATX_TYPE, &sx) == 0 ? 0 : errno;
    }
    const int fd = OpenLongPath(bytes, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

} // namespace

int PreparePathThreadProc(const QString& path) {
    if (CMorNetFind::IsNetworkKey(path)) {
        CMorNetFind find;
        return find.FindNetFile(path) ? 0 : ENOENT;
    }
    if (!IsAbsolutePath(path))
        return ENOENT;
    const int result = CheckPath(path);
    if (result == ENOTDIR || result == ENAMETOOLONG)
        return CheckPath(ParentPath(path)); // a file name or an over-long last part: its folder
    return result;
}
