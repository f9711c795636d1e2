#pragma once

#include <QString>

// Checks that a path can be listed (and triggers an automount on the way): 0 when ready, else the
// errno value. A path that names a file is ready when its folder is. Runs on a thread of its own.
int PreparePathThreadProc(const QString& path);
