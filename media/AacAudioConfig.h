#pragma once

#include <cstddef>
#include <cstdint>

// The output values an MPEG-4 AudioSpecificConfig states. A field left at 0 is not stated there.
struct AacAudioConfig {
    uint32_t sampleRate = 0;     // Hz, after SBR
    uint8_t channels = 0;        // after parametric stereo
    uint32_t coreSampleRate = 0; // Hz, of the core coder's frames of 1024 samples
};

// An AudioSpecificConfig (the decoder configuration of AAC in MP4, FLV and Matroska): the escaped
// sampling frequency, explicit SBR and PS object types and the backward-compatible SBR and PS extensions.
// False when the bits end before the channel configuration.
bool ParseAacAudioConfig(const uint8_t* data, size_t size, AacAudioConfig& config);

// The sampling frequency in Hz of an MPEG-4 audio sampling frequency index (ADTS, AudioSpecificConfig); 0 for
// the reserved indexes and the escape (15).
uint32_t AacSamplingFrequency(uint32_t index);
