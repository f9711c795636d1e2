#pragma once

#include "platform/ByteOrder.h"
#include "platform/FileTime.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Calls visit(tag, data, size) for each block of an extra field, a block's size cut to the bytes that
// follow it; a last block of fewer than four bytes is no block.
template <typename Visit>
void ForEachZipExtraBlock(const unsigned char* extra, size_t length, Visit&& visit) {
    size_t consumed = 0;
    while (consumed + 4 <= length) {
        const uint16_t tag = Le16(extra + consumed);
        const uint16_t size = Le16(extra + consumed + 2);
        const size_t available = std::min<size_t>(size, length - consumed - 4);
        if (!visit(tag, extra + consumed + 4, available))
            return;
        consumed += size_t(size) + 4;
    }
}

// The UTC times an extra field gives; 0 where it gives none.
struct ZipExtraTimes {
    FileTime lastWrite = 0;
    FileTime lastAccess = 0;
    FileTime creation = 0;
};

// The extended timestamp's flag bits: which times a block holds.
constexpr uint8_t kZipModificationTime = 1;
constexpr uint8_t kZipAccessTime = 2;
constexpr uint8_t kZipCreationTime = 4;

// Which header an extra field belongs to: a central extended-timestamp block holds the modification time
// only, whatever its flags say the local one holds.
enum class ZipHeaderKind { kCentral, kLocal };

// The time blocks of one extra field: NTFS (tag 10, FILETIMEs) and the extended timestamp (0x5455, Unix
// seconds). NTFS times win; the extended timestamp gives the ones NTFS leaves out.
class ZipTimeBlocks {
public:
    // dosDateTime is the header's own: it tells a timestamp past 2038 from one before 1970 (not taken).
    ZipTimeBlocks(ZipHeaderKind kind, uint32_t dosDateTime) : m_kind(kind), m_dosDateTime(dosDateTime) {}

    // Takes one block of the extra field, ignoring other tags: false for an NTFS block whose times are not
    // 24 bytes.
    bool Take(uint16_t tag, const unsigned char* data, size_t size);
    ZipExtraTimes Times() const;
    // The times (flag bits) that a central extended-timestamp block says the local header holds and that
    // no block here gave.
    uint8_t LocalOnlyTimes() const;

private:
    void TakeNtfs(const unsigned char* data);
    void TakeExtendedTimestamp(const unsigned char* data, size_t size);
    FileTime UnixTime(const unsigned char* data) const;

    ZipHeaderKind m_kind;
    uint32_t m_dosDateTime;
    ZipExtraTimes m_ntfs;
    ZipExtraTimes m_unix;
    uint8_t m_unixFlags = 0;
};
