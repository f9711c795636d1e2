#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// The MPEG-1, 2 or 2.5 audio frame header at the start of a payload of size bytes: a header counts when the
// next one of the same stream follows one frame length on, or when the payload ends before it (a payload may
// start inside a frame with bytes that look like a header). Fills values for a header that counts.
FrameConfirmation ReadMpegAudioFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values);
