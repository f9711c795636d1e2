#pragma once

#include <QString>

// What a command-line run asks of a window when there is a display: the save dialog and opening the
// listing written. A run without a display has none and never asks.
class CAmRunDialogs {
public:
    virtual ~CAmRunDialogs() = default;

    // The listing file to write: the chosen path, empty when cancelled. On OK openAfterCreation takes the
    // dialog's choice.
    virtual QString AskListingFile(int outputType, const QString& proposedName, int& openAfterCreation) = 0;
    // Opens the listing with the desktop's program for it.
    virtual void OpenListing(const QString& path) = 0;
};
