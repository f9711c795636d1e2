#pragma once

#include <fcntl.h>
#include <string>
#include <sys/types.h>

// A file or folder belongs to a running process while that process holds an exclusive flock on it: the
// kernel drops the lock however the process ends, so a leftover that nobody holds locked is nobody's.

// Opens name in folderFd (AT_FDCWD for a path) to be locked: for writing where it may be, since NFS
// emulates flock with a write lock, else for reading. flags are added (O_NOFOLLOW not to follow a link).
int OpenToLock(int folderFd, const char* name, int flags = O_NOFOLLOW);

// Opens path (no link followed) and locks it; the descriptor, or -1 when another process holds the lock or
// path no longer names what was opened. Where the file system has no locks, it is returned unlocked.
int TakeOwnerLock(const std::string& path);

// Removes path, this user's regular file or folder with its contents (no link followed), or the regular
// file name in the open folder folderFd, where nobody holds its lock. True when it was removed.
bool RemoveUnowned(const std::string& path);
bool RemoveUnownedFileAt(int folderFd, const std::string& name);
// The same for a regular file of this user's or of owner's.
bool RemoveUnownedFileAt(int folderFd, const std::string& name, uid_t owner);

// Whether name in folderFd (AT_FDCWD for a path; no link followed) is still the file open at fd.
bool NamesOpenFile(int folderFd, const std::string& name, int fd);
