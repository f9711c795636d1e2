/*
 * Decides where a file's reading goes: from its start while headers are sought or the file is
 * under 512 KiB, otherwise its last 512 KiB.
 */
#include "media/mpeg/MpegScan.h"

namespace {

constexpr uint64_t kTailSize = 0x80000;

} // namespace

CMpegScan::CMpegScan(const CAmReadContext& context, CMultimediaInfo& record)
    : bits(context), media(record), headers(bits, record, sought) {}

bool CMpegScan::HeadersPending() const {
    return tail || bits.FileSize() < static_cast<int64_t>(kTailSize) || sought.Pending();
}

bool CMpegScan::EnterTail() {
    tail = true;
    return bits.SeekTail(kTailSize);
}
