#include "archive/ZipTimeBlocks.h"

namespace {

constexpr uint16_t kNtfsTag = 0x000A;
constexpr uint16_t kExtendedTimestampTag = 0x5455;

// 2038-01-18 as an MS-DOS date (high 16 bits): a timestamp with its top bit set on an entry dated from
// then on counts past 2038; on an earlier entry it names a time before 1970, which the DOS date cannot
// hold either, and the DOS date stands.
constexpr uint32_t kDos2038 = ((2038u - 1980u) << 25) | (1u << 21) | (18u << 16);

FileTime Either(FileTime first, FileTime second) {
    return first != 0 ? first : second;
}

} // namespace

bool ZipTimeBlocks::Take(uint16_t tag, const unsigned char* data, size_t size) {
    if (tag == kNtfsTag) {
        // Reserved (4), then the times attribute: tag (2), size (2), three FILETIMEs.
        if (size < 32 || Le16(data + 6) != 24)
            return false;
        TakeNtfs(data + 8);
    } else if (tag == kExtendedTimestampTag && size >= 1) {
        TakeExtendedTimestamp(data, size);
    }
    return true;
}

void ZipTimeBlocks::TakeNtfs(const unsigned char* times) {
    m_ntfs.lastWrite = static_cast<FileTime>(Le64(times));
    m_ntfs.lastAccess = static_cast<FileTime>(Le64(times + 8));
    m_ntfs.creation = static_cast<FileTime>(Le64(times + 16));
}

void ZipTimeBlocks::TakeExtendedTimestamp(const unsigned char* data, size_t size) {
    m_unixFlags = data[0];
    size_t at = 1;
    const struct {
        uint8_t flag;
        FileTime* time;
    } fields[] = {{kZipModificationTime, &m_unix.lastWrite},
                  {kZipAccessTime, &m_unix.lastAccess},
                  {kZipCreationTime, &m_unix.creation}};
    for (const auto& field : fields) {
        // The central block holds the modification time only.
        if (m_kind == ZipHeaderKind::kCentral && field.flag != kZipModificationTime)
            break;
        if (!(m_unixFlags & field.flag))
            continue;
        if (at + 4 > size)
            break;
        *field.time = UnixTime(data + at);
        at += 4;
    }
}

FileTime ZipTimeBlocks::UnixTime(const unsigned char* data) const {
    const uint32_t seconds = Le32(data);
    if ((seconds & 0x80000000u) != 0 && m_dosDateTime < kDos2038)
        return 0;
    return FileTimeFromUnixSeconds(seconds);
}

ZipExtraTimes ZipTimeBlocks::Times() const {
    ZipExtraTimes times;
    times.lastWrite = Either(m_ntfs.lastWrite, m_unix.lastWrite);
    times.lastAccess = Either(m_ntfs.lastAccess, m_unix.lastAccess);
    times.creation = Either(m_ntfs.creation, m_unix.creation);
    return times;
}

uint8_t ZipTimeBlocks::LocalOnlyTimes() const {
    if (m_kind != ZipHeaderKind::kCentral)
        return 0;
    const ZipExtraTimes times = Times();
    uint8_t wanted = 0;
    if ((m_unixFlags & kZipAccessTime) && times.lastAccess == 0)
        wanted |= kZipAccessTime;
    if ((m_unixFlags & kZipCreationTime) && times.creation == 0)
        wanted |= kZipCreationTime;
    return wanted;
}
