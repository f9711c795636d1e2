// EBML numbers and texts read one after another, as the Matroska readers walk elements.
#include "FuzzInput.h"
#include "media/EbmlReader.h"
#include "platform/MorFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMorFile file;
    if (!file.Open(FuzzInputFile(data, size)))
        return 0;
    for (;;) {
        uint64_t id = 0;
        uint64_t length = 0;
        uint64_t number = 0;
        QString text;
        if (!ReadEbmlVint(file, id, false) || !ReadEbmlVint(file, length, true))
            break;
        const int64_t start = file.Position();
        // Even ids are read as numbers, odd ones as texts.
        const bool read =
            (id & 1) == 0 ? ReadEbmlUnsigned(file, length, number) : ReadEbmlUtf8(file, length, text);
        if (!read || file.Position() <= start)
            break;
    }
    return 0;
}
