// An MPEG-4 AudioSpecificConfig: its rates and channels.
#include "media/AacAudioConfig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AacAudioConfig config;
    (void)ParseAacAudioConfig(data, size, config);
    return 0;
}
