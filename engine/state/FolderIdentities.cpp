/*
 * Record overwrites any earlier identity for an id; IsFolder answers false for an unknown id, a
 * negative fd, a failed fstat or a non-directory.
 */
#include "engine/state/FolderIdentities.h"

#include <sys/stat.h>

void CAmFolderIdentities::Record(int64_t folderId, dev_t device, ino_t inode) {
    m_identities[folderId] = std::make_pair(device, inode);
}

bool CAmFolderIdentities::IsFolder(int64_t folderId, int fd) const {
    const auto found = m_identities.find(folderId);
    struct stat st {};
    return found != m_identities.end() && fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
           std::make_pair(st.st_dev, st.st_ino) == found->second;
}
