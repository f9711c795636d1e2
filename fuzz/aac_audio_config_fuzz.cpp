// An MPEG-4 AudioSpecificConfig: its sampling rate.
#include "media/AacAudioConfig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)AacConfigSamplingRate(data, size);
    return 0;
}
