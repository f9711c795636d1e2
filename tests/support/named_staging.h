#pragma once

#include "platform/StagedFile.h"

// What a file system without O_TMPFILE offers (named), or one with everything: listings are then staged
// under hidden names.
inline StagingAbilities NamedStaging(bool named = true) {
    StagingAbilities can;
    can.unnamedFiles = !named;
    return can;
}

inline const char* StagingWhat(bool named) {
    return named ? "under a hidden name" : "without a name";
}
