#pragma once

#include <QString>

// The output file of a command-line save, written under a temporary name beside it and renamed over it
// only when the run completed: a stopped or failed run leaves no half-written listing, and an older
// listing of that name stays as it was. The temporary file is locked while the run lives, so that a later
// run removes it only when this one was killed before it could.
class CAmStagedOutput {
public:
    CAmStagedOutput() = default;
    ~CAmStagedOutput();
    CAmStagedOutput(const CAmStagedOutput&) = delete;
    CAmStagedOutput& operator=(const CAmStagedOutput&) = delete;

    // Removes the temporary files of target that killed runs left, then creates this run's beside it.
    // False with errorText set when target is a folder, or no file can be created in its folder.
    bool Begin(const QString& target, QString* errorText);
    const QString& TemporaryPath() const { return m_strTemp; }
    const QString& Target() const { return m_strTarget; }

    // Renames the temporary file over the target; false with errorText set on failure (the temporary file
    // is then removed).
    bool Commit(QString* errorText);
    // Removes the temporary file.
    void Discard();

private:
    void ReleaseLock();

    QString m_strTarget;
    QString m_strTemp;
    int m_nLockFd = -1;
};
