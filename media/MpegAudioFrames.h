#pragma once

#include "media/MpegAudioHeader.h"

#include <cstdint>
#include <vector>

class CMorFile;

// The MPEG audio frames that a container's stream starts with at position, within the bytes before end:
// the first frame's header and the bit rate (kbit/s) that it and the frames after it all state, checked
// over the first few frames that follow each other (or all of them, where the stream ends with a whole frame
// before); constantRate is 0 when they state different rates or stop following each other early. False when
// no frame header starts at position. Moves the file's position, never past end.
bool ReadMpegAudioFrames(CMorFile& file, uint64_t position, uint64_t end, CMpegAudioHeader& first,
                         uint32_t& constantRate);

// The same of frames that a container places one by one (the samples of an MP4 track): the header at
// each of starts, in their order. constantRate is the rate they all state, 0 when one differs or holds
// no header. False when no frame header starts at the first start.
bool ReadMpegAudioFramesAt(CMorFile& file, const std::vector<uint64_t>& starts, uint64_t end,
                           CMpegAudioHeader& first, uint32_t& constantRate);
