/*
 * Wraps a CAmStagedFile opened in link-following mode and turns its failures into text for the
 * user through StagingFailureText.
 */
#include "app/core/StagedOutput.h"

#include "model/StagingFailureText.h"

QString CAmStagedOutput::FailureText() const {
    return StagingFailureText(m_file, m_bThroughLink);
}

bool CAmStagedOutput::Begin(const QString& target, QString* errorText) {
    const bool begun = m_file.Begin(target, CAmStagedFile::Mode::FollowLinks);
    // Target differs from the requested path when that path was a link resolved to its end. The
    // failure text uses this flag.
    m_bThroughLink = m_file.Target() != target;
    if (!begun && errorText)
        *errorText = FailureText();
    return begun;
}

bool CAmStagedOutput::Commit(QString* errorText) {
    if (m_file.Commit())
        return true;
    if (errorText)
        *errorText = FailureText();
    return false;
}
