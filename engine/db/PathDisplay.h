#pragma once

#include <QString>

// The displayed form of a folder path by the "Path:" display mode (0-6).
QString DisplayPath(int mode, int rootPrefixLength, const QString& path, bool endWithSeparator);
