#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

// Bytes of a TIFF-structured block (the EXIF data of a JPEG, or a whole TIFF file), addressed by offsets
// from its first byte.
class CExifSource {
public:
    virtual ~CExifSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies count bytes at offset; false, leaving out as it was, unless all of them lie within the data.
    virtual bool Fetch(uint64_t offset, void* out, size_t count) = 0;
};

class CExifMemorySource final : public CExifSource {
public:
    CExifMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool Fetch(uint64_t offset, void* out, size_t count) override;

private:
    const uint8_t* m_data;
    size_t m_size;
};

// One directory entry whose value lies wholly within the data.
struct ExifEntry {
    uint16_t tag = 0;
    uint16_t format = 0;      // 1 to 12
    uint32_t count = 0;       // components, 1 to 65536
    uint32_t byteCount = 0;   // components times the size of the format
    uint64_t valueOffset = 0; // where the value starts: the entry's last four bytes or the offset it holds
    uint8_t field[4] = {};    // the entry's last four bytes: a value of up to four bytes, or its offset
};

// Bytes per component of the formats 0 to 12; 0 for any other number.
uint32_t ExifFormatSize(uint16_t format);

// Reads image file directories of one block in its byte order. Every count, offset and value is checked
// against the data before it is used, in 64 bits.
class CExifDirectoryReader {
public:
    CExifDirectoryReader(CExifSource& source, bool bigEndian) : m_source(source), m_bigEndian(bigEndian) {}

    bool BigEndian() const { return m_bigEndian; }
    void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
    uint64_t Size() const { return m_source.Size(); }

    uint16_t Word(const uint8_t* bytes) const;
    uint32_t DWord(const uint8_t* bytes) const;
    bool ReadWord(uint64_t offset, uint16_t& value);
    bool ReadDWord(uint64_t offset, uint32_t& value);

    // The entries of the directory at offset, skipping those with a format above 12, no component, more
    // than 65536 components or a value beyond the data; next gets the link that follows the entries (0
    // when it does not lie within the data). False, with no entries, when the directory does not fit.
    bool ReadDirectory(uint64_t offset, std::vector<ExifEntry>& entries, uint32_t& next);

    // The entry's last four bytes as a 32-bit value (a directory pointer).
    uint32_t Field(const ExifEntry& entry) const { return DWord(entry.field); }
    // Up to limit bytes of the value; the number copied.
    size_t ValueBytes(const ExifEntry& entry, uint8_t* out, size_t limit);
    // The first component as a number: integers in the block's byte order, rationals as their quotient
    // (0 for a zero denominator), floats as stored; 0 for texts and undefined bytes.
    double Number(const ExifEntry& entry);

    // True the first time a directory offset is met: a directory is walked once, however many pointers
    // lead to it.
    bool FirstVisit(uint64_t offset) { return m_visited.insert(offset).second; }

private:
    CExifSource& m_source;
    bool m_bigEndian;
    std::unordered_set<uint64_t> m_visited;
};
