#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// The DTS core frame header (sync word 0x7FFE8001) at the start of bytes: channels, rate, bit rate and
// source resolution. False when the bytes hold no header.
bool ReadDtsFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values);
