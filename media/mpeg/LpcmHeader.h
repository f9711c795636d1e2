#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>
#include <cstdint>

// The header of a DVD LPCM private stream packet after its substream id: frame count, first access unit
// pointer, flags, then quantisation, frequency and channels. False when the bytes are too few.
bool ReadLpcmHeader(const uint8_t* bytes, size_t size, StreamAudioValues& values);
