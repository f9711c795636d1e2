#pragma once

#include <QString>

// Opens a file with the desktop's program for it: through the platform's services, or, on a platform
// without them, with xdg-open started directly (never through a shell). False when neither started.
bool OpenWithDesktop(const QString& path);
