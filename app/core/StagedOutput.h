#pragma once

#include "platform/StagedFile.h"

#include <QString>

// The output file of a command-line save, written under a temporary name beside it and renamed over it
// only when the run completed (CAmStagedFile): a stopped or failed run leaves no half-written listing, and
// an older listing of that name stays as it was. An output that is a symbolic link is written through, as
// a shell's redirection would: the file it leads to (resolved once, here) gets the listing, the link stays.
class CAmStagedOutput {
public:
    // Removes the temporary files of target that killed runs left, then creates this run's beside it.
    // False with errorText set (in the user's language) when target is a folder, leads to a folder that
    // does not exist, or no file can be created in its folder.
    bool Begin(const QString& target, QString* errorText);
    const QString& TemporaryPath() const { return m_file.TemporaryPath(); }
    // The open temporary file the run writes through (kept until Commit or Discard).
    int Descriptor() const { return m_file.Descriptor(); }
    // The file the listing replaces: the end of the output's links.
    const QString& Target() const { return m_file.Target(); }

    // Renames the temporary file over the target; false with errorText set on failure (the temporary file
    // is then removed).
    bool Commit(QString* errorText);
    // Removes the temporary file.
    void Discard() { m_file.Discard(); }

private:
    QString FailureText() const;

    CAmStagedFile m_file;
    bool m_bThroughLink = false;
};
