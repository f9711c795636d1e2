#pragma once

#include <QString>

// What a path names, for paths of any length (past PATH_MAX too) and names that are not valid UTF-8.
bool IsFolderPath(const QString& path);
// A name of /proc, its links followed: /dev/stdout, /dev/fd/N and /proc/self/fd/N name what the
// process has open, whatever that is; a name there is the kernel's and is taken as it stands.
bool IsProcPath(const QString& path);
// A FIFO, a device or a socket: what the path leads to, its links followed as the kernel follows them.
bool IsSpecialFilePath(const QString& path);
