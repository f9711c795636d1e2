#pragma once

#include "platform/StagedFile.h"

#include <QString>

// The output file of a save, staged apart from it and put in its place only when the run completed
// (CAmStagedFile): a stopped or failed run leaves no half-written listing, and an older listing of that
// name stays as it was. An output that is a symbolic link is written through, as a shell's redirection would:
// the file the kernel opens through it gets the listing, the link stays; a link that the kernel does not
// follow for this user is refused. A FIFO or a device, and a file that can be written where nothing can be
// made beside it, are written in place.
class CAmStagedOutput {
public:
    // Opens target as ">" would and makes the file the listing is written into. False with errorText set (in
    // the user's language) when target is a folder, leads to a folder that does not exist, is a link that is
    // not followed, or can neither be created nor written in place.
    bool Begin(const QString& target, QString* errorText);
    // The open file the listing goes into (CAmStagedFile::Descriptor).
    int Descriptor() const { return m_file.Descriptor(); }
    // The target is written in place: a stop leaves it cut short.
    bool InPlace() const { return m_file.InPlace(); }
    // The file the listing replaces: the end of the output's links.
    const QString& Target() const { return m_file.Target(); }

    // Begin failed because the process was asked to stop while a FIFO waited for its reader.
    bool Stopped() const { return m_file.LastFailure() == CAmStagedFile::Failure::Stopped; }

    // Puts the listing in the target's place; false with errorText set on failure (the staged file is
    // then gone, unless the text says where it was kept).
    bool Commit(QString* errorText);
    // Drops the staged file.
    void Discard() { m_file.Discard(); }

private:
    QString FailureText() const;

    CAmStagedFile m_file;
    bool m_bThroughLink = false;
};
