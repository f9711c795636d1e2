#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// Whether two bytes begin an ADTS header: the sync bits of MPEG audio with the layer bits 00 that MPEG
// audio reserves.
bool StartsAdtsHeader(const uint8_t* bytes, size_t size);

// The ADTS frame header of AAC at the start of a payload of size bytes; the next frame must follow one
// frame length on where the payload holds it. Fills values for a header that counts.
FrameConfirmation ReadAdtsHeader(const uint8_t* bytes, size_t size, StreamAudioValues& values);
