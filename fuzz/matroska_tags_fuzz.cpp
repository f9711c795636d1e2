// A Matroska Tags element's data: the file-wide title and dates and the tracks' statistics.
#include "FuzzInput.h"
#include "media/MatroskaTags.h"
#include "platform/MorFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMorFile file;
    if (!file.Open(FuzzInputFile(data, size)))
        return 0;
    MatroskaGlobalTags tags;
    tags.Read(file, size);
    return 0;
}
