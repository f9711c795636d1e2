// ZIP extra fields: the blocks walked and their times read, as a central and as a local header's.
#include "archive/ZipTimeBlocks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint32_t dosDateTime = Le32(data);
    for (const ZipHeaderKind kind : {ZipHeaderKind::kCentral, ZipHeaderKind::kLocal}) {
        ZipTimeBlocks blocks(kind, dosDateTime);
        ForEachZipExtraBlock(data + 4, size - 4,
                             [&blocks](uint16_t tag, const unsigned char* block, size_t length) {
                                 return blocks.Take(tag, block, length);
                             });
        const ZipExtraTimes times = blocks.Times();
        (void)times;
        (void)blocks.LocalOnlyTimes();
    }
    return 0;
}
