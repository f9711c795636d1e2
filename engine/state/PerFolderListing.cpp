/*
 * Decides whether a save run writes a listing into each folder and, if it does, under which file
 * name.
 */
#include "engine/state/PerFolderListing.h"

#include "engine/state/RunSettings.h"
#include "model/Globals.h"

bool IsPlainFileName(const QString& name) {
    // An empty name, "." or "..", a slash or a NUL could not name one file inside the listed
    // folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool WritesPerFolderListings(const CAmRunSettings& settings) {
    const ListingOptions& o = settings.m_options;
    return o.m_bListingInEachDir && settings.m_nRunMode == RUN_SAVE && o.m_nOutputType != OUTPUT_DATABASE;
}

QString PerFolderListingName(const CAmRunSettings& settings) {
    const ListingOptions& o = settings.m_options;
    if (!WritesPerFolderListings(settings) || !IsPlainFileName(o.m_strListingName))
        return QString();
    // A type without a writer of its own is written as text.
    const QString extension = GetOutputExtension(o.m_nOutputType);
    // For example, a name "index" of a type whose extension is empty gets the text extension.
    return o.m_strListingName + (extension.isEmpty() ? GetOutputExtension(OUTPUT_TEXT) : extension);
}
