#pragma once

#include <string>

// Marks a file or folder as belonging to a running process: an exclusive flock on a descriptor that the
// owner keeps open while it runs. The kernel drops the lock when the process ends, however it ends (a
// process id would be reused), so a leftover that nobody holds locked belongs to no running process.

// Opens path (no symbolic link followed) and takes its lock. The descriptor, to be closed when the mark is
// no longer needed; -1 when another process holds the lock (one that is removing the leftover) or path
// no longer names what was opened. Where the file system has no locks, the descriptor is returned
// unlocked: nothing then ever takes the object for a leftover.
int TakeOwnerLock(const std::string& path);

// Removes path, a regular file or a folder with its contents (no link followed), when it belongs to this
// user and nobody holds its lock. True when it was removed.
bool RemoveUnowned(const std::string& path);

// The same for the regular file name in the open folder folderFd (for folders past PATH_MAX).
bool RemoveUnownedFileAt(int folderFd, const std::string& name);

// Whether name in the open folder folderFd (not followed if a link) is the file open at fd, which still
// has a name: it was not removed or replaced meanwhile.
bool NamesOpenFile(int folderFd, const std::string& name, int fd);
