/*
 * Totals the data chunks that an AVI idx1 index lists for a chosen set of streams. The 16-byte
 * entries are read 512 at a time into a buffer on the stack, and each entry of a chosen stream
 * adds its size and one chunk to sum.
 */
#include "media/AviIndex.h"

#include "platform/ByteOrder.h"
#include "platform/MorFile.h"

#include <algorithm>

namespace {

constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kEntriesPerBlock = 512;

// The stream number of a data chunk's id, -1 for any other chunk (a palette change "00pc" holds no data).
int StreamOfChunk(const uint8_t* id) {
    // Both id characters must be decimal digits, so the result lies between 0 and 99 and fits the
    // 100-bit set: "01wb" gives 1.
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9' || (id[2] == 'p' && id[3] == 'c'))
        return -1;
    return (id[0] - '0') * 10 + (id[1] - '0');
}

} // namespace

bool SumAviIndex(CMorFile& file, uint64_t position, uint64_t end, const AviStreamSet& streams,
                 AviIndexedBytes& sum) {
    if (!file.Seek(static_cast<int64_t>(position), CMorFile::kBegin))
        return false;
    uint8_t block[kEntrySize * kEntriesPerBlock];
    // A trailing piece shorter than one entry is ignored. The size is at offset 12 of each entry
    // and is added to what sum already holds, which is not reset here.
    while (position + kEntrySize <= end) {
        const uint64_t entries = std::min<uint64_t>((end - position) / kEntrySize, kEntriesPerBlock);
        uint32_t got = static_cast<uint32_t>(entries * kEntrySize);
        if (!file.Read(block, got) || got < entries * kEntrySize)
            return false;
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* entry = block + i * kEntrySize;
            const int stream = StreamOfChunk(entry);
            if (stream < 0 || !streams.test(static_cast<size_t>(stream)))
                continue;
            sum.bytes += Le32(entry + 12);
            ++sum.chunks;
        }
        position += entries * kEntrySize;
    }
    return true;
}
