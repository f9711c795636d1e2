#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// The AC-3 or E-AC-3 frame header (sync word 0x0B77) at the start of bytes: rate, channels and bit rate;
// frameBytes is the frame's length. False when the bytes hold no valid header.
bool ReadAc3Frame(const uint8_t* bytes, size_t size, StreamAudioValues& values, uint32_t& frameBytes);

// The first AC-3 or E-AC-3 frame within bytes (a payload may start inside a frame): one whose next frame
// follows one frame length on, or, where none does, the first whose frame runs past the bytes.
FrameConfirmation FindAc3Frame(const uint8_t* bytes, size_t size, StreamAudioValues& values);
