#include "app/window/WindowRunDialogs.h"

#include "app/window/DesktopOpen.h"
#include "app/window/SaveListingDialog.h"

QString CAmWindowRunDialogs::AskListingFile(int outputType, const QString& proposedName,
                                            int& openAfterCreation) {
    return CAmSaveListingDialog::Ask(nullptr, outputType, proposedName, openAfterCreation);
}

void CAmWindowRunDialogs::OpenListing(const QString& path) {
    // The run ends right after: a failure the opener reports soon is still said.
    OpenWithDesktopAndWait(path);
}
