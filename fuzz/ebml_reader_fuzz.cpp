// The shared EBML walk, with numbers and texts read as the Matroska readers read them: a quarter of the
// ids are read as numbers, a quarter as texts, and the others are walked into as masters.
#include "FuzzInput.h"
#include "media/EbmlReader.h"
#include "platform/MorFile.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kMaxDepth = 8;

bool Walk(CMorFile& file, uint64_t end, int depth) {
    return WalkEbmlChildren(file, end, [&](const EbmlElement& element) {
        uint64_t number = 0;
        QString text;
        if ((element.id & 3) == 0)
            return ReadEbmlUnsigned(file, element.size, number);
        if ((element.id & 3) == 1)
            return ReadEbmlUtf8(file, element.size, text);
        return depth >= kMaxDepth || Walk(file, element.end, depth + 1);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMorFile file;
    if (!file.Open(FuzzInputFile(data, size)))
        return 0;
    Walk(file, size, 0);
    return 0;
}
