#pragma once

#include "platform/FileTime.h"

#include <cstdint>

// Results of the ZIP code: 0 success, negative failure (zlib's own negative codes pass through reads).
constexpr int kZipOk = 0;
constexpr int kZipIoError = -1;
constexpr int kZipEndOfList = -100;
constexpr int kZipBadParameter = -102; // no entry is open
constexpr int kZipDamaged = -103;
constexpr int kZipSetupFailed = -104; // an entry cannot be read: no memory, unknown method, inflate set-up
constexpr int kZipCrcMismatch = -105;

// One entry of an archive's central directory.
struct ZipEntryInfo {
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    FileTime creationTime = 0; // UTC
    FileTime lastWriteTime = 0;
    FileTime lastAccessTime = 0;
    uint32_t externalAttributes = 0; // as stored; the low byte holds MS-DOS attributes (0x10 folder)
    uint32_t volume = 0;             // disk number start
    uint64_t localHeaderOffset = 0;  // within its volume
    uint8_t hostSystem = 0;          // high byte of "version made by" (0 MS-DOS, 3 Unix, 11 NTFS ...)
};

// The times an archive's listing wants of its entries: the modification time alone, which the central
// directory holds, or also the access and creation times that some archives keep in local headers only.
enum class ZipEntryTimes { kModification, kAll };

// Whether the host that made an entry (ZipEntryInfo::hostSystem) is Unix or OS X, whose mode the external
// attributes' high half holds.
inline bool IsUnixLikeZipHost(uint8_t host) {
    return host == 3 || host == 19;
}
