#pragma once

#include "platform/MorFile.h"

#include <QString>
#include <cstdint>

// The title and dates of the tags of a whole Matroska file: tags that target no track, edition, chapter or
// attachment. A name met again replaces what was read before.
struct MatroskaGlobalTags {
    QString title;    // TITLE
    QString recorded; // DATE_RECORDED
    QString released; // DATE_RELEASED

    // Reads the Tag elements of a Tags element whose data runs from the file's position to end; false
    // when a read failed (what was read stays).
    bool Read(CMorFile& file, uint64_t end);
};
