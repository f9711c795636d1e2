/*
 * Gives a caller a read-write file in the private temporary folder that no name reaches. It
 * prefers O_TMPFILE and falls back to a named file that is unlinked at once; errors go to
 * errorText when given.
 */
#include "platform/AnonymousTempFile.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int CreateAnonymousTempFile(QString* errorText) {
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Cannot create the temporary folder.");
        return -1;
    }
    const std::string bytes = EncodeFileName(folder);
    int fd = open(bytes.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a new name, removed at once.
    std::string name = EncodeFileName(JoinPath(folder, QStringLiteral("spool-"))) + "XXXXXX";
    // mkostemp replaces the trailing "XXXXXX" in name with a unique suffix and opens the file.
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return -1;
    }
    // Once unlinked, the file lives only as long as the descriptor does.
    unlink(name.c_str());
    return fd;
}
