/*
 * Lists the entries of RAR 4 and RAR 5 archives by walking their headers, without unpacking any
 * data. Open checks the signature and the main header, then records the format, the file size and
 * the start position. Each ReadHeader call reads the headers from m_position; reading a header
 * sets m_dataEnd to the end of that header's data, so the next call or Skip starts past it.
 * Headers that are not file entries, and files continued from a previous volume, are passed over.
 * Close resets the whole state, and the destructor calls it.
 */
#include "archive/RarReader.h"

#include "archive/ZipReader.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

constexpr unsigned char kSignature4[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr unsigned char kSignature5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

// RAR 4 block types and flags.
constexpr uint8_t kMainHead4 = 0x73;
constexpr uint8_t kFileHead4 = 0x74;
constexpr uint8_t kEndHead4 = 0x7B;
constexpr uint16_t kMainEncryptedHeaders = 0x0080;
constexpr uint16_t kFileSplitBefore = 0x0001;
constexpr uint16_t kFileEncrypted = 0x0004;
// A file header marks a directory only when all three of these bits are set (see ReadHeader4).
constexpr uint16_t kFileDirectoryMask = 0x00E0;
constexpr uint16_t kFileLarge = 0x0100;
constexpr uint16_t kFileUnicode = 0x0200;
constexpr uint16_t kLongBlock = 0x8000;
// The fixed part of a RAR 4 file header before the name, without the optional high halves of the
// sizes.
constexpr size_t kFileHeader4Size = 32;

// RAR 5 header types and flags.
constexpr uint64_t kMainHead5 = 1;
constexpr uint64_t kFileHead5 = 2;
constexpr uint64_t kEncryptionHead5 = 4;
constexpr uint64_t kEndHead5 = 5;
constexpr uint64_t kHasExtra = 0x0001;
constexpr uint64_t kHasData = 0x0002;
constexpr uint64_t kDataFromPreviousVolume = 0x0008;
constexpr uint64_t kFileIsDirectory = 0x0001;
constexpr uint64_t kFileHasTime = 0x0002;
constexpr uint64_t kFileHasCrc = 0x0004;
// Caps what ReadHeader5 will allocate and read for a single header.
constexpr uint64_t kMaxHeaderSize5 = 0x200000; // larger headers are damaged

// Clamps at UINT64_MAX, so a huge data size puts m_dataEnd past the file end instead of wrapping
// round to a small offset. For example, (UINT64_MAX - 5) + 10 gives UINT64_MAX.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// A bounded cursor over one header's bytes.
class Cursor {
public:
    Cursor(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    // Reads a variable-length number: 7 bits per byte, lowest group first, and a set high bit
    // means another byte follows. At most ten bytes are read, and it fails when the bytes run out
    // or all ten have the high bit set. For example, 0x96 0x01 gives 0x16 | (1 << 7) = 150.
    bool Vint(uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (m_at >= m_size)
                return false;
            const unsigned char b = m_data[m_at++];
            if (shift < 64)
                value |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    // The subtraction cannot underflow, because m_at never passes m_size. The value is read
    // little-endian.
    bool U32(uint32_t& value) {
        if (m_size - m_at < 4)
            return false;
        value = Le32(m_data + m_at);
        m_at += 4;
        return true;
    }
    bool U64(uint64_t& value) {
        if (m_size - m_at < 8)
            return false;
        value = Le64(m_data + m_at);
        m_at += 8;
        return true;
    }
    // out points into the cursor's own buffer, so it is valid only while that buffer lives.
    bool Bytes(size_t count, const unsigned char*& out) {
        if (m_size - m_at < count)
            return false;
        out = m_data + m_at;
        m_at += count;
        return true;
    }
    size_t Offset() const { return m_at; }
    size_t Left() const { return m_size - m_at; }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The Unicode form of a RAR 4 name: a high byte, then flag bytes of four two-bit commands that take
// characters from the encoded data or from the 8-bit name in front of them.
QString DecodeRar4UnicodeName(const unsigned char* name, size_t nameSize, const unsigned char* encoded,
                              size_t encodedSize) {
    // Each flag byte holds four two-bit commands, read from the top bits down. Command 0 takes one
    // byte as the character, and 1 takes one byte plus highByte as the upper byte. Command 2 takes
    // two bytes, low byte first. Command 3 copies (length & 0x7F) + 2 characters from the 8-bit
    // name, at the position equal to the count decoded so far. When length has bit 0x80,
    // correction is added to each copied byte and highByte becomes the upper byte. For example,
    // name byte 0x41, correction 0x10 and highByte 0x04 give 0x0451.
    QString out;
    size_t at = 0;
    if (encodedSize == 0)
        return out;
    const unsigned highByte = encoded[at++];
    unsigned flags = 0;
    int flagBits = 0;
    // The cap ends the loop on any input, however the commands repeat.
    const size_t limit = nameSize + encodedSize; // no name decodes to more characters than this
    while (at < encodedSize && size_t(out.size()) < limit) {
        if (flagBits == 0) {
            flags = encoded[at++];
            flagBits = 8;
            // A flag byte with no data after it ends decoding; every command needs at least one
            // more byte.
            if (at >= encodedSize && (flags >> 6) != 3)
                break;
        }
        switch (flags >> 6) {
        case 0:
            if (at >= encodedSize)
                return out;
            out.append(QChar(char16_t(encoded[at++])));
            break;
        case 1:
            if (at >= encodedSize)
                return out;
            out.append(QChar(char16_t(encoded[at++] + (highByte << 8))));
            break;
        case 2:
            if (at + 1 >= encodedSize)
                return out;
            out.append(QChar(char16_t(encoded[at] | (encoded[at + 1] << 8))));
            at += 2;
            break;
        default: {
            if (at >= encodedSize)
                return out;
            unsigned length = encoded[at++];
            if (length & 0x80) {
                if (at >= encodedSize)
                    return out;
                const unsigned correction = encoded[at++];
                for (length = (length & 0x7F) + 2; length > 0; --length) {
                    // The position in the 8-bit name is the number of characters produced so far,
                    // so a copy can never go past nameSize.
                    const size_t position = size_t(out.size());
                    if (position >= nameSize)
                        return out;
                    out.append(QChar(char16_t(((name[position] + correction) & 0xFF) + (highByte << 8))));
                }
            } else {
                for (length += 2; length > 0; --length) {
                    const size_t position = size_t(out.size());
                    if (position >= nameSize)
                        return out;
                    out.append(QChar(char16_t(name[position])));
                }
            }
            break;
        }
        }
        // Moves the next command into the top two bits; four commands use up one flag byte.
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    return out;
}

// With the Unicode flag but no zero byte, the whole field is read as UTF-8. With a zero byte, the
// part before it is the 8-bit name and the part after it is the encoded form. An empty decode
// falls back to the 8-bit part, as does a name without the flag. Both fallbacks go through
// DecodeZipEntryName, with host 3 for Unix hosts and 0 otherwise.
QString DecodeRar4Name(const unsigned char* bytes, size_t size, bool unicode, bool unixHost) {
    const auto* end = static_cast<const unsigned char*>(std::memchr(bytes, 0, size));
    QString name;
    if (unicode && end == nullptr) {
        name = DecodeUtf8EntryName(std::string_view(reinterpret_cast<const char*>(bytes), size));
    } else if (unicode) {
        const size_t nameSize = size_t(end - bytes);
        name = DecodeRar4UnicodeName(bytes, nameSize, end + 1, size - nameSize - 1);
        if (name.isEmpty())
            name = DecodeZipEntryName(std::string_view(reinterpret_cast<const char*>(bytes), nameSize), false,
                                      unixHost ? 3 : 0);
    } else {
        name = DecodeZipEntryName(std::string_view(reinterpret_cast<const char*>(bytes), size), false,
                                  unixHost ? 3 : 0);
    }
    name.remove(QChar(0));
    name.replace(QLatin1Char('\\'), QLatin1Char('/')); // the separator of RAR 4 names, whatever the host
    return name;
}

} // namespace

CAmRarReader::~CAmRarReader() {
    Close();
}

// The bound is written as two comparisons so that offset + count cannot overflow. The read must
// return all count bytes, and out is resized even when it fails.
bool CAmRarReader::ReadBytes(uint64_t offset, size_t count, std::vector<unsigned char>& out) {
    if (offset > m_size || count > m_size - offset)
        return false;
    out.resize(count);
    return count == 0 || m_file.ReadAt(offset, out.data(), count) == int64_t(count);
}

// Any archive already open is closed first. m_dataEnd starts right after the signature, so the
// first ReadHeader begins at the main header.
CAmRarReader::Result CAmRarReader::Open(const QString& path) {
    Close();
    if (!m_file.Open(path))
        return Result::OpenFailed;
    m_size = m_file.Size();
    std::vector<unsigned char> head;
    // A file shorter than either signature fails ReadBytes and returns NotRar.
    if (ReadBytes(0, sizeof kSignature5, head) &&
        std::memcmp(head.data(), kSignature5, sizeof kSignature5) == 0) {
        m_format = 5;
        m_position = sizeof kSignature5;
    } else if (ReadBytes(0, sizeof kSignature4, head) &&
               std::memcmp(head.data(), kSignature4, sizeof kSignature4) == 0) {
        m_format = 4;
        m_position = sizeof kSignature4;
    } else {
        Close();
        return Result::NotRar;
    }
    m_dataEnd = m_position;

    // The main header follows the signature; with encrypted headers nothing can be listed.
    if (m_format == 4) {
        std::vector<unsigned char> main;
        // Only the type byte and the encrypted-headers flag of the main block are checked here.
        // Its CRC is checked when ReadHeader4 reaches it.
        if (!ReadBytes(m_position, 7, main) || main[2] != kMainHead4) {
            Close();
            return Result::BadData;
        }
        if (Le16(main.data() + 3) & kMainEncryptedHeaders) {
            Close();
            return Result::EncryptedHeaders;
        }
    } else {
        std::vector<unsigned char> first;
        // Reads up to 16 bytes, or fewer near the end of the file. A header start that does not
        // fit fails the cursor and returns BadData.
        ReadBytes(m_position, std::min<uint64_t>(16, m_size - m_position), first);
        Cursor cursor(first.data(), first.size());
        uint32_t crc = 0;
        uint64_t size = 0, type = 0;
        if (!cursor.U32(crc) || !cursor.Vint(size) || !cursor.Vint(type)) {
            Close();
            return Result::BadData;
        }
        // Only the type of the first header decides this case; its CRC is not checked here.
        if (type == kEncryptionHead5) {
            Close();
            return Result::EncryptedHeaders;
        }
    }
    return Result::Ok;
}

CAmRarReader::Result CAmRarReader::ReadHeader(RarEntry& entry) {
    if (!m_file.IsOpen())
        return Result::OpenFailed;
    // max passes over the data of the last header even when Skip was not called.
    m_position = std::max(m_position, m_dataEnd); // the data of the last header are passed over
    for (;;) {
        // A RAR 5 archive that runs out before its end header is CutShort; a RAR 4 archive that
        // does the same ends normally.
        if (m_position >= m_size) // RAR 4 archives of old versions end without an end block
            return m_format == 5 ? Result::CutShort : Result::EndOfArchive;
        // The entry is reset for each header, so fields from a header that is passed over never
        // carry into the one returned.
        entry = RarEntry{};
        bool isEntry = false;
        const Result result = m_format == 5 ? ReadHeader5(entry, isEntry) : ReadHeader4(entry, isEntry);
        if (result != Result::Ok)
            return result;
        if (isEntry)
            return Result::Ok;
        m_position = m_dataEnd; // not a file header: on to the next
    }
}

// Reads the RAR 4 block at m_position; isEntry tells whether it was a file header to list.
CAmRarReader::Result CAmRarReader::ReadHeader4(RarEntry& entry, bool& isEntry) {
    std::vector<unsigned char> header;
    // The 7-byte base: CRC16 at offset 0, type at 2, flags at 3, and the full header size at 5.
    if (!ReadBytes(m_position, 7, header))
        return Result::BadData;
    const uint16_t crc = Le16(header.data());
    const uint8_t type = header[2];
    const uint16_t flags = Le16(header.data() + 3);
    const uint16_t size = Le16(header.data() + 5);
    // The size includes the 7-byte base, so a value below 7 is damaged. The whole header is then
    // read again at its full size.
    if (size < 7 || !ReadBytes(m_position, size, header))
        return Result::BadData;
    if (type == kEndHead4)
        return Result::EndOfArchive;
    // Only main and file headers are CRC-checked: the low 16 bits of a CRC-32 over everything
    // after the CRC field.
    if ((type == kMainHead4 || type == kFileHead4) &&
        (crc32(0, header.data() + 2, uInt(size - 2)) & 0xFFFF) != crc)
        return Result::BadData;
    uint64_t dataSize = 0;
    // Other blocks with the long-block flag carry a 32-bit data size right after the base, which
    // is why size must be at least 11.
    if ((flags & kLongBlock) && size >= 11)
        dataSize = Le32(header.data() + 7);
    const uint64_t headerEnd = m_position + size;

    if (type == kFileHead4) {
        if (size < kFileHeader4Size)
            return Result::BadData;
        const unsigned char* h = header.data();
        uint64_t packed = Le32(h + 7);
        uint64_t unpacked = Le32(h + 11);
        entry.hostSystem = h[15];
        entry.unixHost = entry.hostSystem == 3 || entry.hostSystem == 5; // Unix, BeOS
        entry.crc32 = Le32(h + 16);
        entry.hasCrc = true;
        entry.dosDateTime = Le32(h + 20);
        entry.modificationTime = DosTimeToUtcFileTime(entry.dosDateTime);
        const uint16_t nameSize = Le16(h + 26);
        entry.attributes = Le32(h + 28);
        size_t at = kFileHeader4Size;
        // With the large flag, the high 32 bits of the packed and unpacked sizes sit at offsets 32
        // and 36, and the name moves from 32 to 40.
        if (flags & kFileLarge) {
            if (size < at + 8)
                return Result::BadData;
            packed |= uint64_t(Le32(h + 32)) << 32;
            unpacked |= uint64_t(Le32(h + 36)) << 32;
            at += 8;
        }
        // The name must fit inside the header's remaining bytes.
        if (size_t(size) - at < nameSize)
            return Result::BadData;
        // For file headers, the packed size always sets how much data follows, whatever kLongBlock
        // says.
        dataSize = packed;
        entry.packedSize = packed;
        entry.unpackedSize = unpacked;
        entry.directory = (flags & kFileDirectoryMask) == kFileDirectoryMask;
        entry.encrypted = (flags & kFileEncrypted) != 0;
        entry.format = 4;
        // A file continued from an earlier volume is not listed and its name is not decoded. Its
        // data is still passed over through m_dataEnd.
        isEntry = !(flags & kFileSplitBefore);
        if (isEntry)
            entry.name = DecodeRar4Name(h + at, nameSize, (flags & kFileUnicode) != 0, entry.unixHost);
    }
    m_dataEnd = SaturatingAdd(headerEnd, dataSize);
    return Result::Ok;
}

// Reads the RAR 5 header at m_position; isEntry tells whether it was a file header to list.
CAmRarReader::Result CAmRarReader::ReadHeader5(RarEntry& entry, bool& isEntry) {
    std::vector<unsigned char> start;
    // Reads the CRC and at most three bytes of the size field. A size needing more bytes fails
    // Vint and returns BadData.
    if (!ReadBytes(m_position, std::min<uint64_t>(4 + 3, m_size - m_position), start))
        return Result::BadData;
    Cursor lead(start.data(), start.size());
    uint32_t crc = 0;
    uint64_t headerSize = 0;
    if (!lead.U32(crc) || !lead.Vint(headerSize) || headerSize == 0 || headerSize > kMaxHeaderSize5)
        return Result::BadData;
    // The length of the size field itself. For example, a headerSize of 150 takes 2 bytes, so 4 +
    // 2 + 150 = 156 bytes are read.
    const size_t sizeBytes = lead.Offset() - 4;
    std::vector<unsigned char> header;
    if (!ReadBytes(m_position, 4 + sizeBytes + headerSize, header))
        return Result::BadData;
    // The CRC-32 covers the size field and the header body, but not the CRC field itself.
    if (crc32(0, header.data() + 4, uInt(sizeBytes + headerSize)) != crc)
        return Result::BadData;
    const uint64_t headerEnd = m_position + 4 + sizeBytes + headerSize;

    Cursor c(header.data() + 4 + sizeBytes, headerSize);
    uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
    if (!c.Vint(type) || !c.Vint(flags))
        return Result::BadData;
    if ((flags & kHasExtra) && !c.Vint(extraSize))
        return Result::BadData;
    if ((flags & kHasData) && !c.Vint(dataSize))
        return Result::BadData;
    // The extra area must fit in what is left of the body after the common fields.
    if (extraSize > c.Left())
        return Result::BadData;
    // The end and encryption headers return before m_dataEnd is updated.
    if (type == kEndHead5)
        return Result::EndOfArchive;
    if (type == kEncryptionHead5)
        return Result::EncryptedHeaders;

    if (type == kFileHead5) {
        uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, host = 0, nameLength = 0;
        uint32_t mtime = 0;
        if (!c.Vint(fileFlags) || !c.Vint(unpacked) || !c.Vint(attributes))
            return Result::BadData;
        if ((fileFlags & kFileHasTime) && !c.U32(mtime))
            return Result::BadData;
        if ((fileFlags & kFileHasCrc) && !c.U32(entry.crc32))
            return Result::BadData;
        const unsigned char* name = nullptr;
        if (!c.Vint(compression) || !c.Vint(host) || !c.Vint(nameLength) || nameLength > c.Left() ||
            !c.Bytes(size_t(nameLength), name))
            return Result::BadData;
        entry.format = 5;
        entry.hasCrc = (fileFlags & kFileHasCrc) != 0;
        entry.directory = (fileFlags & kFileIsDirectory) != 0;
        entry.unpackedSize = unpacked;
        entry.packedSize = dataSize;
        entry.attributes = static_cast<uint32_t>(attributes);
        // Host values above 255 are clamped to 255; only host 1 counts as a Unix host.
        entry.hostSystem = static_cast<uint8_t>(std::min<uint64_t>(host, 0xFF));
        entry.unixHost = host == 1;
        if (fileFlags & kFileHasTime)
            entry.modificationTime = FileTimeFromUnixSeconds(mtime);

        // Extra records: encryption (1) and times (3) matter here.
        const unsigned char* extra = nullptr;
        // The extra area is the last extraSize bytes of the body, so a second cursor skips there
        // from the start. If that fails, the records are left unread.
        Cursor all(header.data() + 4 + sizeBytes, headerSize);
        const size_t extraStart = size_t(headerSize - extraSize);
        if (all.Bytes(extraStart, extra) && all.Bytes(size_t(extraSize), extra)) {
            Cursor records(extra, size_t(extraSize));
            uint64_t recordSize = 0;
            // Each record is a size followed by that many bytes. The loop stops on a size that
            // overruns the area or on a record with no readable type.
            while (records.Left() > 0 && records.Vint(recordSize) && recordSize <= records.Left()) {
                const unsigned char* recordData = nullptr;
                records.Bytes(size_t(recordSize), recordData);
                Cursor record(recordData, size_t(recordSize));
                uint64_t recordType = 0;
                if (!record.Vint(recordType))
                    break;
                if (recordType == 1) {
                    entry.encrypted = true;
                } else if (recordType == 3) {
                    uint64_t timeFlags = 0;
                    // Only time records with bit 0x0002 change the modification time. Bit 0x0001
                    // chooses 32-bit Unix seconds; otherwise a 64-bit FileTime is read, and values
                    // above INT64_MAX are ignored.
                    if (!record.Vint(timeFlags) || !(timeFlags & 0x0002))
                        continue;
                    if (timeFlags & 0x0001) {
                        uint32_t seconds = 0;
                        if (record.U32(seconds))
                            entry.modificationTime = FileTimeFromUnixSeconds(seconds);
                    } else {
                        uint64_t windowsTime = 0;
                        if (record.U64(windowsTime) && windowsTime <= uint64_t(INT64_MAX))
                            entry.modificationTime = static_cast<FileTime>(windowsTime);
                    }
                }
            }
        }
        // As in RAR 4, a file whose data comes from the previous volume is not listed, but its
        // data is still passed over.
        isEntry = !(flags & kDataFromPreviousVolume);
        if (isEntry) {
            entry.name =
                DecodeUtf8EntryName(std::string_view(reinterpret_cast<const char*>(name), nameLength));
            entry.name.remove(QChar(0));
        }
    } else if (type == kMainHead5) {
        // Nothing of the main header is needed for a listing.
    }
    m_dataEnd = SaturatingAdd(headerEnd, dataSize);
    return Result::Ok;
}

// Moves past the current entry's data. When that data ends beyond the file, it returns BadData,
// but the position still moves.
CAmRarReader::Result CAmRarReader::Skip() {
    if (!m_file.IsOpen())
        return Result::OpenFailed;
    m_position = std::max(m_position, m_dataEnd);
    return m_dataEnd > m_size ? Result::BadData : Result::Ok;
}

// A format of 0 means no archive is open.
void CAmRarReader::Close() {
    m_file.Close();
    m_size = 0;
    m_position = 0;
    m_dataEnd = 0;
    m_format = 0;
}
