#pragma once

#include <QString>

#include <cstdint>

// What an audio frame header of a stream states, in the units of the multimedia record.
struct StreamAudioValues {
    QString format;
    int32_t frequency = 0; // units of 10 Hz
    uint8_t channels = 0;
    uint8_t bits = 0;
    int32_t kbitPerSecond = 0;
    uint32_t samplesPerFrame = 0;
};

// How far the frame after a header bears it out.
enum class FrameConfirmation {
    kNone,        // no header
    kUnconfirmed, // a header whose frame runs past the bytes at hand
    kConfirmed,   // the next frame's header follows one frame length on
};
