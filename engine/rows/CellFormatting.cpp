/*
 * Passes only the options' path display mode to the mode-based DisplayPath overload.
 */
#include "engine/rows/CellFormatting.h"

#include "model/ListingOptions.h"

QString DisplayPath(const ListingOptions& options, int rootPrefixLength, const QString& path,
                    bool endWithSeparator) {
    return DisplayPath(options.m_nPathDisplay, rootPrefixLength, path, endWithSeparator);
}
