/*
 * Reads TIFF/Exif image file directories from a byte source in the byte order the reader was set
 * to. ReadDirectory turns each 12-byte entry into an ExifEntry whose value location is checked
 * against the source's size, and returns the link to the next directory. ValueBytes and Number
 * then read the values, taking them from the stored field when they fit in 4 bytes and otherwise
 * from the source through Fetch's range check.
 */
#include "media/ExifDirectory.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

bool CExifMemorySource::Fetch(uint64_t offset, void* out, size_t count) {
    // Written as count > size − offset so that offset + count cannot overflow; a count of zero at
    // offset == size succeeds.
    if (offset > m_size || count > m_size - offset)
        return false;
    if (count > 0)
        std::memcpy(out, m_data + offset, count);
    return true;
}

uint32_t ExifFormatSize(uint16_t format) {
    static constexpr uint32_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    // A format number the table does not cover gives 0, and the directory reader drops entries of
    // such a format.
    return format < 13 ? kSizes[format] : 0;
}

uint16_t CExifDirectoryReader::Word(const uint8_t* b) const {
    return m_bigEndian ? Be16(b) : Le16(b);
}

uint32_t CExifDirectoryReader::DWord(const uint8_t* b) const {
    return m_bigEndian ? Be32(b) : Le32(b);
}

bool CExifDirectoryReader::ReadWord(uint64_t offset, uint16_t& value) {
    uint8_t b[2];
    if (!m_source.Fetch(offset, b, sizeof b))
        return false;
    value = Word(b);
    return true;
}

bool CExifDirectoryReader::ReadDWord(uint64_t offset, uint32_t& value) {
    uint8_t b[4];
    if (!m_source.Fetch(offset, b, sizeof b))
        return false;
    value = DWord(b);
    return true;
}

bool CExifDirectoryReader::ReadDirectory(uint64_t offset, std::vector<ExifEntry>& entries, uint32_t& next) {
    entries.clear();
    next = 0;
    const uint64_t size = m_source.Size();
    uint16_t n = 0;
    if (!ReadWord(offset, n))
        return false;
    // Example: 3 entries at offset 8 end at 8 + 2 + 36 = 46, where the 4-byte link to the next
    // directory sits.
    const uint64_t end = offset + 2 + 12 * uint64_t(n);
    // A directory without room for its link is still read when it ends the data or stops two bytes short.
    if (end + 4 > size && end != size && end + 2 != size)
        return false;
    std::vector<uint8_t> raw(size_t(n) * 12);
    if (!raw.empty() && !m_source.Fetch(offset + 2, raw.data(), raw.size()))
        return false;
    entries.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = raw.data() + size_t(i) * 12;
        ExifEntry entry;
        entry.tag = Word(e);
        entry.format = Word(e + 2);
        entry.count = DWord(e + 4);
        std::memcpy(entry.field, e + 8, 4);
        const uint32_t unit = ExifFormatSize(entry.format);
        // Counts above 65536 are dropped, which also keeps count × unit at most 524288 and so
        // within 32 bits.
        if (unit == 0 || entry.count == 0 || entry.count > 65536)
            continue;
        entry.byteCount = entry.count * unit;
        // A value over 4 bytes lies at the offset held in the field and must fit wholly within the
        // source; a shorter one sits in the field itself, whose place in the source is recorded.
        if (entry.byteCount > 4) {
            const uint64_t at = DWord(e + 8);
            if (at > size || entry.byteCount > size - at)
                continue;
            entry.valueOffset = at;
        } else {
            entry.valueOffset = offset + 2 + uint64_t(i) * 12 + 8;
        }
        entries.push_back(entry);
    }
    // A link that does not fit, or cannot be read, leaves next at 0.
    if (end + 4 <= size) {
        uint32_t link = 0;
        if (ReadDWord(end, link))
            next = link;
    }
    return true;
}

size_t CExifDirectoryReader::ValueBytes(const ExifEntry& entry, uint8_t* out, size_t limit) {
    const size_t count = std::min<size_t>(entry.byteCount, limit);
    // A value of up to 4 bytes is copied from the stored field, so no source read can fail; limit
    // cuts longer values short.
    if (entry.byteCount <= 4) {
        std::memcpy(out, entry.field, count);
        return count;
    }
    return m_source.Fetch(entry.valueOffset, out, count) ? count : 0;
}

double CExifDirectoryReader::Number(const ExifEntry& entry) {
    uint8_t b[8] = {};
    const uint32_t unit = ExifFormatSize(entry.format);
    // Only the first item of the value is decoded; a value shorter than one item, or a failed
    // fetch, gives 0.
    if (unit == 0 || entry.byteCount < unit || ValueBytes(entry, b, unit) != unit)
        return 0;
    switch (entry.format) {
    case 1:
        return b[0];
    case 3:
        return Word(b);
    case 4:
        return DWord(b);
    // A rational is its numerator divided by its denominator; a zero denominator gives 0 instead
    // of infinity or NaN.
    case 5: {
        const uint32_t d = DWord(b + 4);
        return d == 0 ? 0.0 : double(DWord(b)) / double(d);
    }
    case 6:
        return static_cast<int8_t>(b[0]);
    case 8:
        return static_cast<int16_t>(Word(b));
    case 9:
        return static_cast<int32_t>(DWord(b));
    case 10: {
        const int32_t d = static_cast<int32_t>(DWord(b + 4));
        return d == 0 ? 0.0 : double(static_cast<int32_t>(DWord(b))) / double(d);
    }
    // The float and double cases take the bits in the reader's byte order and copy them into the
    // floating type.
    case 11: {
        const uint32_t bits = DWord(b);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 12: {
        const uint64_t bits = m_bigEndian ? Be64(b) : Le64(b);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    default:
        return 0;
    }
}
