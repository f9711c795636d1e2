#include "engine/scan/StagingLeftover.h"

#include "platform/FileNameCodec.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <fcntl.h>
#include <unistd.h>

bool RemoveAbandonedStagedFile(const QString& path) {
    const int folderFd = OpenLongPath(EncodeFileName(ParentPath(path)), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool removed = RemoveUnownedFileAt(folderFd, EncodeFileName(PathFileName(path)));
    close(folderFd);
    return removed;
}
