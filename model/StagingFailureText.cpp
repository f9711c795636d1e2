#include "model/StagingFailureText.h"

#include "model/Globals.h"
#include "platform/Paths.h"

QString StagingFailureText(const CAmStagedFile& staged) {
    const CAmGlobals& globals = Globals();
    switch (staged.LastFailure()) {
    case StagingFailure::TargetIsFolder:
        // The system's own reason where it gave one ("Is a directory", as a shell says it).
        return staged.LastError() != 0 ? staged.ErrorText() : globals.Text(IDS_IS_FOLDER);
    case StagingFailure::PartialTaken:
        return globals.Text(IDS_PARTIAL_TAKEN);
    case StagingFailure::LinkRefused:
        return globals.Text(IDS_LINK_NOT_FOLLOWED).arg(staged.ErrorText());
    case StagingFailure::FolderChanged:
        return globals.Text(IDS_FOLDER_REPLACED);
    case StagingFailure::Replaced:
        return staged.KeptPath().isEmpty() ? globals.Text(IDS_OUTPUT_NAME_TAKEN)
                                           : globals.Text(IDS_OUTPUT_REPLACED_KEPT).arg(staged.KeptPath());
    case StagingFailure::FolderMissing:
        if (staged.ThroughLinks())
            return globals.Text(IDS_LINK_FOLDER_MISSING).arg(ParentPath(staged.Target()));
        break;
    default:
        break;
    }
    QString reason = staged.ErrorText();
    if (staged.LastFailure() == StagingFailure::CutShort)
        reason = globals.Text(IDS_OUTPUT_CUT_SHORT).arg(reason);
    else if (staged.LastFailure() == StagingFailure::Changed)
        reason = globals.Text(IDS_STAGED_FILE_REPLACED);
    if (!staged.KeptPath().isEmpty() && reason.endsWith(u'.'))
        reason.chop(1);
    return staged.KeptPath().isEmpty() ? reason
                                       : globals.Text(IDS_LISTING_KEPT).arg(reason, staged.KeptPath());
}
