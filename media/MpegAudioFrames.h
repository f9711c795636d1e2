#pragma once

#include "media/MpegAudioHeader.h"

#include <cstdint>

class CMorFile;

// The MPEG audio frames that a container's stream starts with at position, within the bytes before end:
// the first frame's header and the bit rate (kbit/s) that it and the frames after it all state, checked
// over the first few frames that follow each other (or all of them, where the stream ends with a whole frame
// before); constantRate is 0 when they state different rates or stop following each other early. False when
// no frame header starts at position. Moves the file's position, never past end.
bool ReadMpegAudioFrames(CMorFile& file, uint64_t position, uint64_t end, CMpegAudioHeader& first,
                         uint32_t& constantRate);
