#pragma once

#include <cstddef>
#include <cstdint>

// Sampling rate in Hz of an MPEG-4 AudioSpecificConfig (the audio object type, then the sampling frequency
// index or an explicit 24-bit rate); 0 when the bytes are too few or the index is reserved.
uint32_t AacConfigSamplingRate(const uint8_t* bytes, size_t size);

// The sampling frequency in Hz of an MPEG-4 audio sampling frequency index (ADTS, AudioSpecificConfig); 0 for
// the reserved indexes and the escape (15).
uint32_t AacSamplingFrequency(uint32_t index);
