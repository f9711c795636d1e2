/*
 * Passes straight to RemoveUnownedFileAt, which makes every check and the removal.
 */
#include "engine/scan/StagingLeftover.h"

#include "platform/OwnerLock.h"

bool RemoveAbandonedStagedFile(int folderFd, const std::string& name) {
    return RemoveUnownedFileAt(folderFd, name);
}
