// ID3 tags: a version 2 tag at the file's start, and the last 128 bytes as a version 1 tag.
#include "FuzzInput.h"
#include "media/Id3Tag.h"
#include "platform/MorFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMorFile file;
    if (!file.Open(FuzzInputFile(data, size)))
        return 0;
    Id3Values values;
    CId3v2Reader(file).Read(0, values);
    if (size >= kId3v1Size) {
        Id3Values old;
        DecodeId3v1(data + size - kId3v1Size, old);
        values.FillEmpty(old);
    }
    return 0;
}
