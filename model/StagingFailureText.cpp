/*
 * Builds the user-language message for a staged file's last failure. A few failures get a message
 * of their own straight from the switch. The rest share a reason: the system's error text, wrapped
 * in a failure-specific text for some kinds. When a kept path exists, that shared reason is
 * wrapped once more to name where the listing was kept.
 */
#include "model/StagingFailureText.h"

#include "model/Globals.h"
#include "platform/Paths.h"

QString StagingFailureText(const CAmStagedFile& staged) {
    const CAmGlobals& globals = Globals();
    // A non-empty kept path means the listing was saved elsewhere; both the Replaced case and the
    // closing wrap depend on it.
    const bool kept = !staged.KeptPath().isEmpty();
    switch (staged.LastFailure()) {
    case StagingFailure::TargetIsFolder:
        // The system's own reason where it gave one ("Is a directory", as a shell says it).
        if (staged.LastError() != 0)
            return staged.ErrorText();
        return globals.Text(IDS_IS_FOLDER);
    case StagingFailure::PartialTaken:
        return globals.Text(IDS_PARTIAL_TAKEN);
    case StagingFailure::LinkRefused:
        return globals.Text(IDS_LINK_NOT_FOLLOWED).arg(staged.ErrorText());
    case StagingFailure::FolderChanged:
        return globals.Text(IDS_FOLDER_REPLACED);
    case StagingFailure::Replaced:
        if (kept)
            return globals.Text(IDS_OUTPUT_REPLACED_KEPT).arg(staged.KeptPath());
        if (staged.InPlace())
            return globals.Text(IDS_WRITTEN_FILE_RENAMED);
        return globals.Text(IDS_OUTPUT_NAME_TAKEN);
    case StagingFailure::Removed:
        // A removed listing that was kept, or was not written in place, falls to the shared reason
        // below and becomes the removed-output text there.
        if (!kept && staged.InPlace())
            return globals.Text(IDS_WRITTEN_FILE_REMOVED);
        break;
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
    else if (staged.LastFailure() == StagingFailure::Emptied)
        reason = globals.Text(IDS_OUTPUT_EMPTIED).arg(reason);
    else if (staged.LastFailure() == StagingFailure::Unchanged)
        reason = globals.Text(IDS_OUTPUT_UNCHANGED).arg(reason);
    else if (staged.LastFailure() == StagingFailure::NotOnDisk)
        reason = globals.Text(IDS_OUTPUT_NOT_ON_DISK).arg(reason);
    else if (staged.LastFailure() == StagingFailure::Changed)
        reason = globals.Text(IDS_STAGED_FILE_REPLACED);
    else if (staged.LastFailure() == StagingFailure::LinkEndMoved)
        reason = globals.Text(IDS_LINK_END_MOVED);
    else if (staged.LastFailure() == StagingFailure::Removed)
        reason = globals.Text(IDS_OUTPUT_REMOVED);
    if (!kept)
        return reason;
    // A trailing full stop is cut before the reason is set into the kept-listing text together
    // with the kept path.
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return globals.Text(IDS_LISTING_KEPT).arg(reason, staged.KeptPath());
}
