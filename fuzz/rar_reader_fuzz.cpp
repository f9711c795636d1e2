// RAR header reader: open, read every header and skip its data, close.
#include "FuzzInput.h"
#include "archive/RarReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size);
    CAmRarReader reader;
    if (reader.Open(path) != CAmRarReader::Result::Ok)
        return 0;
    RarEntry entry;
    size_t count = 0;
    while (reader.ReadHeader(entry) == CAmRarReader::Result::Ok &&
           reader.Skip() == CAmRarReader::Result::Ok) {
        if (++count > size) // every header takes bytes of the file
            __builtin_trap();
    }
    reader.Close();
    return 0;
}
