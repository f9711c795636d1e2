#pragma once

#include <QString>

// A new file of the private temporary folder (mode 0600) that has no name: only the returned descriptor
// (read and write, close-on-exec) reaches it, and it is gone when that is closed. -1 with errorText set
// when it cannot be made.
int CreateAnonymousTempFile(QString* errorText = nullptr);
