#pragma once

// Which side of a copy of a file's data failed; Room: no room could be reserved, and nothing was written;
// Unchanged: the file could not be emptied and is as it was.
enum class CopyFailure { None, Read, Write, Room, Unchanged };

// Copies the data of the open file from, from its start, to the open file to at its position, over short
// and interrupted reads and writes. On failure errno tells why (ENOSPC for a write that took nothing).
CopyFailure CopyFileData(int from, int to);

// Writes the data of the open file from over the file open at to, as ">" would: a regular file is emptied
// (where it cannot be, it is left as it was: Unchanged), then given room where the file system reserves any
// (a full disk then fails before anything is written; Room), then written from its start; after a failure it
// holds what was written. Anything else (a FIFO, a device) is written as it stands.
CopyFailure WriteOver(int from, int to);
