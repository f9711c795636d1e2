#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// The AC-3 frame header (sync word 0x0B77) at the start of bytes: rate, channels and nominal bit rate.
// False when the bytes hold no header.
bool ReadAc3Frame(const uint8_t* bytes, size_t size, StreamAudioValues& values);
