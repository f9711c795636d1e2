#pragma once

// Which side of a copy of a file's data failed.
enum class CopyFailure { None, Read, Write };

// Copies the data of the open file from, from its start, to the open file to at its position, over short
// and interrupted reads and writes. On failure errno tells why (ENOSPC for a write that took nothing).
CopyFailure CopyFileData(int from, int to);
