#pragma once

#include <QString>

// Whether a path lies on one of the kernel's pseudo file systems (proc, sysfs, debugfs, cgroup and their
// kind), by the type of the file system that holds the entry, what it links to, or its folder, whatever
// folder that file system is mounted on. Their files are interfaces, not data: sizes of 0 for what reads
// without end
// (/proc/self/pagemap), reads that fail or change state. False when the path cannot be examined.
bool IsOnPseudoFileSystem(const QString& path);
