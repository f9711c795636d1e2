#pragma once

#include <QString>

// The process's private temporary folder (mode 0700, created on first use below $TMPDIR or /tmp, named by
// MakeTempFolderName); empty when it cannot be created. It is locked for the life of
// the process and removed, with what the program put in it, when the process ends.
QString PrivateTempFolder();

// Removes the private temporary folder and its contents now (also called at exit).
void RemovePrivateTempFolder();

// Removes the private temporary folders below $TMPDIR (or /tmp) that a killed program left behind: those
// whose name IsTempFolderName takes, of mode 0700, that belong to this user and to no running program
// (nobody holds their lock); their contents are removed without following a link. Returns how many.
int RemoveAbandonedTempFolders();

// A file made by CreateOpenTempFile: its path and the descriptor it was made with (read and write,
// close-on-exec), which its owner closes; -1 (and an empty path) when none was made.
struct CreatedTempFile {
    QString path;
    int fd = -1;
};

// Creates a new file exclusively (mode 0600) in folder (the private folder when empty), named
// prefix + random + suffix, and keeps it open: whoever writes it goes through fd, never through the name,
// which another user who may write in folder could have replaced meanwhile. A link of the chosen name is
// never followed (another name is tried). On failure fd is -1 with errorText set.
CreatedTempFile CreateOpenTempFile(const QString& prefix, const QString& suffix,
                                   const QString& folder = QString(), QString* errorText = nullptr);

// CreateOpenTempFile, closed at once: for a file that its maker alone writes. Returns its path, or an
// empty text with errorText set.
QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder = QString(),
                       QString* errorText = nullptr);
