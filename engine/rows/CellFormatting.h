#pragma once

#include "engine/db/PathDisplay.h"
#include "model/ValueFormatting.h"

#include <QString>

struct ListingOptions;

// A folder path as the options display it (see the PathDisplay modes).
QString DisplayPath(const ListingOptions& options, int rootPrefixLength, const QString& path,
                    bool endWithSeparator);
