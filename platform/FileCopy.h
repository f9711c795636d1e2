#pragma once

// Which side of a copy of a file's data failed; Room: no room could be reserved, nothing was written.
enum class CopyFailure { None, Read, Write, Room };

// Copies the data of the open file from, from its start, to the open file to at its position, over short
// and interrupted reads and writes. On failure errno tells why (ENOSPC for a write that took nothing).
CopyFailure CopyFileData(int from, int to);

// Writes the data of the open file from over the file open at to, as ">" would leave it: a regular file
// gets room for all of it first (so that a full disk fails before anything is written over, where the
// file system reserves room: copy-on-write file systems reserve none), is written from its start and cut
// to the new length, or after a failure at what was written; one open for appending is emptied first.
// Anything else (a FIFO, a device) is written as it stands. from is never changed.
CopyFailure WriteOver(int from, int to);
