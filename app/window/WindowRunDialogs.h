#pragma once

#include "app/core/RunDialogs.h"

// The save dialog and the desktop's opener, for a command-line run shown by the window.
class CAmWindowRunDialogs : public CAmRunDialogs {
public:
    QString AskListingFile(int outputType, const QString& proposedName, int& openAfterCreation) override;
    void OpenListing(const QString& path) override;
};
