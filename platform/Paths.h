#pragma once

#include <QString>

// POSIX paths: '/' is the one separator and the one key that ends in it; backslash is an ordinary character.
QString JoinPath(const QString& folder, const QString& name);
// Parent folder ("/a/b" -> "/a", "/a" -> "/", "/" -> ""); a relative name without '/' gives "".
QString ParentPath(const QString& path);
// Last component ("/a/b" -> "b", "/" -> "").
QString PathFileName(const QString& path);
bool IsAbsolutePath(const QString& path);
// Removes trailing separators except for the root itself.
QString StripTrailingSeparators(const QString& path);
// True when path equals folder or lies below it (a folder-boundary prefix, case-sensitive).
bool IsPathInside(const QString& path, const QString& folder);
// Identity on absolute paths, empty on relative ones (long paths are opened component by component).
QString ToLongPath(const QString& path);
