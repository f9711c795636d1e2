#include "app/core/StagedOutput.h"

#include "model/Globals.h"
#include "platform/Paths.h"

QString CAmStagedOutput::FailureText() const {
    switch (m_file.LastFailure()) {
    case CAmStagedFile::Failure::TargetIsFolder:
        // The system's own reason where it gave one ("Is a directory", as a shell says it).
        return m_file.LastError() != 0 ? m_file.ErrorText() : Globals().Text(IDS_IS_FOLDER);
    case CAmStagedFile::Failure::PartialTaken:
        return Globals().Text(IDS_PARTIAL_TAKEN);
    case CAmStagedFile::Failure::LinkRefused:
        return Globals().Text(IDS_LINK_NOT_FOLLOWED).arg(m_file.ErrorText());
    case CAmStagedFile::Failure::Changed:
        return Globals().Text(IDS_STAGED_FILE_REPLACED);
    case CAmStagedFile::Failure::Replaced:
        return m_file.KeptPath().isEmpty() ? Globals().Text(IDS_OUTPUT_NAME_TAKEN)
                                           : Globals().Text(IDS_OUTPUT_REPLACED_KEPT).arg(m_file.KeptPath());
    case CAmStagedFile::Failure::FolderMissing:
        if (m_bThroughLink)
            return Globals().Text(IDS_LINK_FOLDER_MISSING).arg(ParentPath(m_file.Target()));
        break;
    default:
        break;
    }
    return m_file.ErrorText();
}

bool CAmStagedOutput::Begin(const QString& target, QString* errorText) {
    const bool begun = m_file.Begin(target, CAmStagedFile::Mode::FollowLinks);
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
