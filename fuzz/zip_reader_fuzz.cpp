// ZIP reader: open, walk the entry map, read every entry (bounded), close.
#include "FuzzInput.h"
#include "archive/ZipReader.h"

#include <vector>

// Reads are capped at 32 pieces of 64 KiB, so no entry costs more than 2 MiB of reading, whatever
// size it states.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size);
    ZipReader reader;
    if (!reader.Open(path))
        return 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (const auto& [name, info] : reader.Entries()) {
        if (reader.OpenEntry(info) != 0)
            continue;
        for (int piece = 0; piece < 32; ++piece) {
            const int64_t n = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (n <= 0)
                break;
            // The reader must deliver no more than the count it was asked for; more would mean it
            // wrote past the buffer.
            if (n > static_cast<int64_t>(buffer.size()))
                __builtin_trap();
        }
        reader.CloseEntry();
    }
    reader.Close();
    return 0;
}
