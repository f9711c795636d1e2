#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// The DTS core frame header (sync word 0x7FFE8001) at the start of bytes: channels, rate, bit rate and
// source resolution; frameBytes is the frame's length. False when the bytes hold no header.
bool ReadDtsFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values, uint32_t& frameBytes);

// The first DTS core frame within bytes (a payload may start inside a frame): one whose next frame follows
// one frame length on, or, where none does, the first whose frame runs past the bytes.
FrameConfirmation FindDtsFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values);
