#pragma once

#include <QString>

// The process's private temporary folder (mode 0700, created on first use below $TMPDIR or /tmp);
// empty when it cannot be created.
QString PrivateTempFolder();

// Creates a new file exclusively (mode 0600) in folder (the private folder when empty), named
// prefix + random + suffix. Returns its path, or an empty text with errorText set.
QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder = QString(),
                       QString* errorText = nullptr);
