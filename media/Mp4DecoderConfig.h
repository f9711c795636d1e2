#pragma once

#include <cstddef>
#include <cstdint>

// The audio values a codec configuration box of an MP4 audio sample entry states. A field left at 0 is
// not stated there; the sample entry's own value then stands.
struct Mp4AudioConfig {
    uint32_t sampleRate = 0; // Hz, after SBR
    uint8_t channels = 0;    // after parametric stereo
    uint8_t bitsPerSample = 0;
    int32_t bitRate = 0; // kbit/s, the nominal rate of the stream
};

// The rate and channels of the AudioSpecificConfig of an AAC esds (ParseAacAudioConfig). False when the
// bits end before the channel configuration.
bool ParseAudioSpecificConfig(const uint8_t* data, size_t size, Mp4AudioConfig& config);

// The body of a dac3 box (AC-3): rate, channels and nominal bit rate. False when it is too short.
bool ParseAc3Config(const uint8_t* data, size_t size, Mp4AudioConfig& config);

// The body of a dec3 box (E-AC-3): the data rate and, from the last independent substream, rate and
// channels. False when it is too short.
bool ParseEac3Config(const uint8_t* data, size_t size, Mp4AudioConfig& config);

// The body of a dfLa box (FLAC), after its version and flags: the STREAMINFO block's rate, channels and
// bits per sample. False when the first block is no whole STREAMINFO.
bool ParseFlacConfig(const uint8_t* data, size_t size, Mp4AudioConfig& config);

// The body of an alac box (Apple Lossless), after its version and flags: rate, channels and bits per
// sample. False when it is too short.
bool ParseAlacConfig(const uint8_t* data, size_t size, Mp4AudioConfig& config);

// The DecoderSpecificInfo of an ES descriptor (an esds body after its version and flags): its offset and
// size in data, and the decoder configuration's average bit rate (bit/s). False when the descriptors
// end early or are not the expected ones; avgBitRate is then set when it was reached.
struct Mp4EsDescriptor {
    uint8_t objectType = 0; // the object type indication
    uint32_t avgBitRate = 0;
    bool hasAverage = false;
    size_t specificOffset = 0;
    size_t specificSize = 0;
};
bool ParseEsDescriptor(const uint8_t* data, size_t size, Mp4EsDescriptor& descriptor);

// Whether the specific info of an object type is an AudioSpecificConfig: MPEG-4 audio and the MPEG-2
// AAC profiles.
bool HasAudioSpecificConfig(uint8_t objectType);

// Whether an object type is MPEG-1 or MPEG-2 audio (layers 1 to 3, which the type does not tell).
bool IsMpegAudioObject(uint8_t objectType);
