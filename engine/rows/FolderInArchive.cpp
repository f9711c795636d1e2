/*
 * Walks from the folder's path up through its parents to the nearest part that exists on disk, and
 * reports whether that part is a regular file of a known archive type.
 */
#include "engine/rows/FolderInArchive.h"

#include "model/Utilities.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <sys/stat.h>

bool IsFolderInArchive(const QString& folderPath) {
    for (QString path = folderPath; !path.isEmpty(); path = ParentPath(path)) {
        struct stat st {};
        if (StatLongPath(EncodeFileName(path), st, false))
            return S_ISREG(st.st_mode) && GetArchiveType(path) != 0;
        // Only "not there" errors let the walk go up a level; any other stat failure ends it with
        // false.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
    }
    return false;
}
