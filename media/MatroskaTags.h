#pragma once

#include "platform/MorFile.h"

#include <QString>
#include <cstdint>
#include <vector>

// The statistics a muxer writes into a track's tags.
struct MatroskaTrackStatistics {
    uint64_t trackUid = 0;
    uint64_t bitRate = 0;    // BPS, bit/s
    uint64_t frameCount = 0; // NUMBER_OF_FRAMES
    QString writingApp;      // _STATISTICS_WRITING_APP
};

// The title and dates of the tags of a whole Matroska file (tags that target no track, edition, chapter or
// attachment; a name met again replaces what was read before), and the tracks' statistics.
struct MatroskaGlobalTags {
    QString title;    // TITLE
    QString recorded; // DATE_RECORDED
    QString released; // DATE_RELEASED
    std::vector<MatroskaTrackStatistics> statistics;

    // Reads the Tag elements of a Tags element whose data runs from the file's position to end; false
    // when a read failed (what was read stays).
    bool Read(CMorFile& file, uint64_t end);
};
