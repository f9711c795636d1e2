#pragma once

#include <QString>

// The output file of a command-line save, written under a temporary name beside it and renamed over it
// only when the run completed: a stopped or failed run leaves no half-written listing, and an older
// listing of that name stays as it was.
class CAmStagedOutput {
public:
    CAmStagedOutput() = default;
    ~CAmStagedOutput();
    CAmStagedOutput(const CAmStagedOutput&) = delete;
    CAmStagedOutput& operator=(const CAmStagedOutput&) = delete;

    // Creates the temporary file beside target. False with errorText set when target is a folder, or no
    // file can be created in its folder.
    bool Begin(const QString& target, QString* errorText);
    const QString& TemporaryPath() const { return m_strTemp; }
    const QString& Target() const { return m_strTarget; }

    // Renames the temporary file over the target; false with errorText set on failure (the temporary file
    // is then removed).
    bool Commit(QString* errorText);
    // Removes the temporary file.
    void Discard();

private:
    QString m_strTarget;
    QString m_strTemp;
};
