#pragma once

#include <cstdint>
#include <sys/types.h>
#include <unordered_map>
#include <utility>

// The identity (device and inode) of each folder the scan listed, by folder id: what a folder's path
// leads to later may be another folder (one moved away and a link put in its place), and a listing
// written into a folder must go into the folder listed.
class CAmFolderIdentities {
public:
    void Clear() { m_identities.clear(); }
    void Record(int64_t folderId, dev_t device, ino_t inode);
    // Whether the open folder fd is the folder of that id as the scan found it; false when the scan
    // recorded no identity for it.
    bool IsFolder(int64_t folderId, int fd) const;

private:
    std::unordered_map<int64_t, std::pair<dev_t, ino_t>> m_identities;
};
