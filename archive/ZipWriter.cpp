/*
 * Appends entries to an existing ZIP archive and rewrites its central directory. OpenAppend finds
 * the end records and copies the old central directory into memory blocks. It then seeks back so
 * that new data overwrites the old directory. AddEntry writes a local header, prepares that
 * entry's central header in m_centralHeader and starts a raw deflate stream; Write and WriteUtf8
 * compress into a 64 KiB buffer that is flushed to the file. CloseEntry finishes the stream,
 * completes the central header, appends it to the blocks and patches the local header's CRC and
 * sizes. Close writes the blocks and the end records, so calls go OpenAppend, then AddEntry and
 * Write, then Close.
 */
#include "archive/ZipWriter.h"

#include "archive/ZipEntryInfo.h"
#include "archive/ZipReader.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kVersion = 20;
constexpr uint32_t kZip64Version = 45;
constexpr uint32_t kCentralHeaderSize = 46;
// 4 bytes of tag and size plus up to three 8-byte values; AddEntry reserves this many zeroed bytes
// between the name and the comment of each central header.
constexpr uint32_t kZip64Room = 32; // tag, size and three 8-byte values
constexpr uint64_t kZip64EndRecordSize = 56;
constexpr uint32_t kOutputBufferSize = 65536;
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint64_t kMax16 = 0xFFFF;
constexpr int kDeflateLevel = 6;
// Negative window bits make zlib write raw deflate data with no zlib header or trailer, which is
// what a ZIP entry with method 8 holds.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

// Little-endian fields; a value too large for its field is stored as the field's largest value.
void Put16(unsigned char* p, uint64_t value) {
    // A value that does not fit is stored as 0xFFFF or 0xFFFFFFFF, which are also the markers
    // telling a reader to look in the zip64 block or record.
    StoreLe16(p, value > kMax16 ? 0xFFFF : static_cast<uint16_t>(value));
}

void Put32(unsigned char* p, uint64_t value) {
    StoreLe32(p, value > kMax32 ? 0xFFFFFFFF : static_cast<uint32_t>(value));
}

void Put64(unsigned char* p, uint64_t value) {
    StoreLe64(p, value);
}

// Text as UTF-8; empty for an empty text or one too long for a ZIP name or block.
QByteArray ToUtf8(const QString& text) {
    // Any text longer than 0x7FFFFFFE characters yields an empty array, so callers treat it like
    // an empty name or comment.
    if (text.isEmpty() || text.size() > 0x7FFFFFFE)
        return {};
    return text.toUtf8();
}

} // namespace

ZipWriter::ZipWriter() : m_output(kOutputBufferSize) {}

// Only ends the deflate stream and closes the file; no central directory or end record is written,
// so an archive stays incomplete unless Close was called.
ZipWriter::~ZipWriter() {
    EndDeflate();
    m_target.Close();
}

void ZipWriter::NoteSystemError() {
    // WriteBytes clears errno before each write, so a stale errno from an earlier call is not
    // recorded; a zero errno leaves the previous value in place.
    if (errno != 0)
        m_lastErrno = errno;
}

void ZipWriter::EndDeflate() {
    if (m_deflateActive) {
        deflateEnd(&m_stream);
        m_deflateActive = false;
    }
}

int ZipWriter::WriteBytes(const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        errno = 0;
        // Pieces of at most 2^30 bytes keep the count within uint32_t. Short writes are retried
        // from where they stopped, and only a write of 0 bytes fails.
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 0x40000000));
        const uint32_t written = m_target.Write(p, piece);
        if (written == 0) {
            NoteSystemError();
            return kZipIoError;
        }
        p += written;
        count -= written;
    }
    return kZipOk;
}

int ZipWriter::WriteLittleEndian(uint64_t value, int byteCount) {
    unsigned char bytes[8];
    // A value wider than the field is written as all 0xFF bytes. For example, 0x12345 with
    // byteCount 2 becomes FF FF, the zip64 marker.
    const bool fits = byteCount >= 8 || (value >> (8 * byteCount)) == 0;
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = fits ? static_cast<unsigned char>(value >> (8 * i)) : 0xFF;
    return WriteBytes(bytes, static_cast<size_t>(byteCount));
}

int ZipWriter::AppendToCentralDirectory(const unsigned char* bytes, size_t count) {
    try {
        while (count > 0) {
            // A new block is started when the list is empty or the last block is full, so every
            // block except the last is filled to kBlockSize.
            if (m_blocks.empty() || m_blocks.back()->used == kBlockSize)
                m_blocks.push_back(std::make_unique<Block>());
            Block& block = *m_blocks.back();
            const size_t piece = std::min<size_t>(count, kBlockSize - block.used);
            std::memcpy(block.data + block.used, bytes, piece);
            block.used += static_cast<uint32_t>(piece);
            bytes += piece;
            count -= piece;
        }
    } catch (const std::bad_alloc&) {
        // Allocation failure is reported as kZipNoMemory; blocks already filled stay in the list.
        return kZipNoMemory;
    }
    return kZipOk;
}

// Clears per-archive state before each open. m_thisDisk and m_centralDisk are not touched here
// because ReadCentralDirectory sets them.
void ZipWriter::Reset() {
    EndDeflate();
    m_blocks.clear();
    m_entryCount = 0;
    m_prefix = 0;
    m_entryOpen = false;
    m_lastErrno = 0;
}

bool ZipWriter::OpenAppend(const QString& folder, const QString& fileName) {
    Reset();
    if (!m_target.OpenAppend(folder, fileName)) {
        NoteSystemError();
        m_target.Close();
        return false;
    }
    // The file must already be a ZIP archive; a file without a readable end record fails and is
    // closed.
    return ReadCentralDirectory();
}

bool ZipWriter::OpenAppend(int fd, const QString& path) {
    Reset();
    if (!m_target.OpenAppendDescriptor(fd, path)) {
        NoteSystemError();
        m_target.Close();
        return false;
    }
    return ReadCentralDirectory();
}

bool ZipWriter::ReadCentralDirectory() {
    uint64_t size = 0;
    uint64_t position = 0;
    ZipEndRecords end;
    // ReadZipEndRecords also rejects a directory that does not end before the record that follows
    // it, which keeps the subtraction below from going negative.
    if (!FindZipEndRecord(m_target, size, position) || ReadZipEndRecords(m_target, position, end) != kZipOk) {
        m_target.Close();
        return false;
    }
    m_thisDisk = end.thisDisk;
    m_centralDisk = end.centralDisk;
    // Bytes in front of the archive that its offsets do not count. For example, a directory ending
    // at 1100 with offset 900 and size 100 gives a prefix of 100.
    m_prefix = end.directoryEnd - end.centralOffset - end.centralSize;

    // The old central directory, read in block-sized pieces; its size is bounded by the file.
    bool copied = m_target.Seek(m_prefix + end.centralOffset, 0);
    unsigned char piece[kBlockSize];
    uint64_t left = end.centralSize;
    while (copied && left > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, kBlockSize));
        copied = m_target.ReadExact(piece, n) && AppendToCentralDirectory(piece, n) == kZipOk;
        left -= n;
    }
    // The old entries are counted, so the end records written by Close cover both old and new
    // entries.
    m_entryCount = end.entryCount;
    // New entries overwrite the old central directory and end records.
    const bool placed = m_target.Seek(m_prefix + end.centralOffset, 0);
    if (!copied || !placed) {
        m_blocks.clear();
        m_target.Close();
        return false;
    }
    return true;
}

uint32_t UtcFileTimeToDosTime(FileTime utc) {
    constexpr uint32_t kFirst = (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    constexpr uint32_t kLast = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    SystemTime local;
    // A failed conversion or a local year before 1980 clamps to the first DOS time.
    if (!FileTimeToLocalSystemTime(utc, local) || local.year < 1980)
        return kFirst;
    // Years after 2107 do not fit the 7-bit year field and clamp to 2107-12-31 23:59:58, since
    // seconds are stored halved as 29.
    if (local.year > 1980 + 127)
        return kLast;
    return static_cast<uint32_t>(local.year - 1980) << 25 | static_cast<uint32_t>(local.month) << 21 |
           static_cast<uint32_t>(local.day) << 16 | static_cast<uint32_t>(local.hour) << 11 |
           static_cast<uint32_t>(local.minute) << 5 | static_cast<uint32_t>(local.second / 2);
}

int ZipWriter::AddEntry(const QString& name, const ZipFileInfo& info, const QString& comment) {
    // An entry still open is closed first; if that fails, its code is returned and no new entry is
    // started.
    if (m_entryOpen) {
        const int code = CloseEntry();
        if (code != kZipOk)
            return code;
    }
    QByteArray nameBytes = ToUtf8(name);
    // The length check runs on the UTF-8 bytes because the name-length field is 16 bits. Replacing
    // backslashes afterwards keeps the length unchanged.
    if (nameBytes.isEmpty() || nameBytes.size() > 0xFFFF)
        return kZipEmptyName;
    nameBytes.replace('\\', '/');
    m_fileInfo = info;
    // Method 8 is deflate; every entry this writer adds is deflated. crc32 with a null buffer
    // yields the starting CRC value.
    m_method = 8;
    m_crc32 = crc32(0, nullptr, 0);
    m_buffered = 0;
    m_flags = 0;
    QByteArray commentBytes = ToUtf8(comment);
    if (commentBytes.size() > 0xFFFF)
        commentBytes.truncate(0xFFFF);
    m_commentLength = static_cast<uint32_t>(commentBytes.size());
    m_localHeaderOffset = m_target.Tell();

    const uint32_t nameLength = static_cast<uint32_t>(nameBytes.size());
    m_headerLength = kCentralHeaderSize + nameLength;
    m_extraLength = 0;
    m_room = kZip64Room;
    // Layout is the fixed header, the name, kZip64Room zeroed bytes for a zip64 block, then the
    // comment. CloseEntry later moves the comment up against whatever extra field it uses.
    m_centralHeader.assign(kCentralHeaderSize + nameLength + kZip64Room + m_commentLength, 0);
    unsigned char* h = m_centralHeader.data();
    Put32(h, kCentralSignature);
    Put16(h + 4, kVersion);
    Put16(h + 6, kVersion);
    Put16(h + 8, m_flags);
    Put16(h + 10, m_method);
    Put32(h + 12, m_fileInfo.dosDateTime);
    Put16(h + 28, nameLength);
    Put16(h + 32, m_commentLength);
    Put16(h + 34, m_thisDisk);
    Put16(h + 36, m_fileInfo.internalAttributes);
    Put32(h + 38, m_fileInfo.externalAttributes);
    // Offsets are stored relative to the archive start, so the prefix measured when opening is
    // subtracted.
    Put32(h + 42, m_localHeaderOffset - m_prefix);
    std::memcpy(h + kCentralHeaderSize, nameBytes.constData(), nameLength);
    if (m_commentLength > 0)
        std::memcpy(h + kCentralHeaderSize + nameLength + kZip64Room, commentBytes.constData(),
                    m_commentLength);

    m_compressedTotal = 0;
    m_uncompressedTotal = 0;

    unsigned char local[30];
    Put32(local, kLocalSignature);
    Put16(local + 4, kVersion);
    Put16(local + 6, m_flags);
    Put16(local + 8, m_method);
    Put32(local + 10, m_fileInfo.dosDateTime);
    // CRC and both sizes are left as zero here; CloseEntry seeks back to offset 14 and fills them
    // in once the data is written.
    Put32(local + 14, 0);
    Put32(local + 18, 0);
    Put32(local + 22, 0);
    Put16(local + 26, nameLength);
    Put16(local + 28, 0);
    int code = WriteBytes(local, sizeof local);
    if (code == kZipOk)
        code = WriteBytes(nameBytes.constData(), nameLength);

    EndDeflate();
    // A zeroed stream leaves zalloc, zfree and opaque null, so deflateInit2 uses zlib's default
    // allocator.
    m_stream = z_stream{};
    if (code == kZipOk) {
        code = deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                            Z_DEFAULT_STRATEGY);
        m_deflateActive = code == Z_OK;
    }
    // The output buffer is attached even when setup failed. m_entryOpen then stays false, so
    // writes are ignored.
    m_stream.next_out = m_output.data();
    m_stream.avail_out = kOutputBufferSize;
    m_entryOpen = code == kZipOk;
    return code;
}

int ZipWriter::FlushOutput() {
    const int code = WriteBytes(m_output.data(), m_buffered);
    if (code != kZipOk)
        return code;
    m_compressedTotal += m_buffered;
    m_buffered = 0;
    return kZipOk;
}

int ZipWriter::Write(const QString& text) {
    if (text.isEmpty() || text.size() >= 0x7FFFFFFF)
        return kZipIoError;
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return kZipIoError;
    return WriteUtf8(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int ZipWriter::WriteUtf8(const char* bytes, size_t count) {
    if (count >= 0x7FFFFFFF)
        return kZipIoError;
    // With no open entry, or nothing to write, this reports success without writing anything.
    if (!m_entryOpen || count == 0)
        return kZipOk;
    m_crc32 = crc32_z(m_crc32, reinterpret_cast<const Bytef*>(bytes), count);
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    m_stream.avail_in = static_cast<uInt>(count);
    int code = kZipOk;
    while (m_stream.avail_in > 0) {
        // A full output buffer is written to the file before deflate is called again; m_buffered
        // tracks how much of the buffer holds output.
        if (m_stream.avail_out == 0) {
            code = FlushOutput();
            if (code != kZipOk)
                break;
            m_stream.next_out = m_output.data();
            m_stream.avail_out = kOutputBufferSize;
        }
        const uLong before = m_stream.total_out;
        code = deflate(&m_stream, Z_NO_FLUSH);
        // The growth of total_out gives the bytes this call added to the buffer.
        m_buffered += static_cast<uint32_t>(m_stream.total_out - before);
        if (code != Z_OK)
            break;
    }
    // Only the input that deflate consumed counts toward the uncompressed size.
    m_uncompressedTotal += count - m_stream.avail_in;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    return code;
}

int ZipWriter::FinishDeflate() {
    // Z_FINISH is repeated, flushing each full buffer, until zlib reports Z_STREAM_END; any other
    // code besides Z_OK ends the entry with that code.
    for (;;) {
        if (m_stream.avail_out == 0) {
            const int code = FlushOutput();
            if (code != kZipOk)
                return code;
            m_stream.next_out = m_output.data();
            m_stream.avail_out = kOutputBufferSize;
        }
        const uLong before = m_stream.total_out;
        const int code = deflate(&m_stream, Z_FINISH);
        m_buffered += static_cast<uint32_t>(m_stream.total_out - before);
        if (code == Z_STREAM_END)
            return kZipOk;
        if (code != Z_OK)
            return code;
    }
}

int ZipWriter::CloseEntry() {
    if (!m_entryOpen)
        return kZipBadParameter;
    // Without an active stream, for example when deflateInit2 failed, the entry ends with
    // kZipIoError.
    int code = m_deflateActive ? FinishDeflate() : kZipIoError;
    if (code == kZipOk && m_buffered > 0)
        code = FlushOutput();
    // data_type is read before deflateEnd runs. Z_TEXT sets bit 0 of the internal attributes
    // below.
    const bool text = m_deflateActive && m_stream.data_type == Z_TEXT;
    if (code == kZipOk) {
        code = deflateEnd(&m_stream);
        m_deflateActive = false;
    } else {
        EndDeflate();
    }
    // After a failure the central header gets CRC and uncompressed size 0, but it is not appended
    // to the directory.
    const uint32_t crc = code == kZipOk ? m_crc32 : 0;
    const uint64_t uncompressed = code == kZipOk ? m_uncompressedTotal : 0;

    unsigned char* h = m_centralHeader.data();
    Put32(h + 16, crc);
    Put32(h + 20, m_compressedTotal);
    if (text)
        Put16(h + 36, 1);
    Put32(h + 24, uncompressed);

    // The zip64 block takes the values that do not fit, in this order.
    unsigned char block[kZip64Room];
    uint32_t k = 0;
    // Only values that were saturated to 0xFFFFFFFF get an 8-byte slot, in the order uncompressed,
    // compressed, local header offset. Tag 1 marks the zip64 block.
    for (uint64_t value : {uncompressed, m_compressedTotal, m_localHeaderOffset - m_prefix}) {
        if (value >= kMax32)
            Put64(block + 4 + 8 * k++, value);
    }
    if (k > 0) {
        const uint32_t length = 4 + 8 * k;
        if (length > m_room) {
            code = kZipDamaged;
        } else {
            Put16(block, 1);
            Put16(block + 2, 8 * k);
            std::memcpy(h + m_headerLength, block, length);
            m_room -= length;
            m_headerLength += length;
            m_extraLength += length;
            Put16(h + 30, m_extraLength);
        }
    }
    // The comment follows the extra field directly.
    const uint32_t nameEnd = m_headerLength - m_extraLength;
    const uint32_t commentStart = nameEnd + kZip64Room;
    std::memmove(h + m_headerLength, h + commentStart, m_commentLength);
    m_headerLength += m_commentLength;

    if (code == kZipOk) {
        // The entry is counted only once its header is in the in-memory directory.
        code = AppendToCentralDirectory(h, m_headerLength);
        if (code == kZipOk)
            ++m_entryCount;
    }
    if (code == kZipOk) {
        const uint64_t end = m_target.Tell();
        // The local header is patched in place at offset 14 (CRC, compressed size, uncompressed
        // size), then the file position returns to the end of the data.
        if (!m_target.Seek(m_localHeaderOffset + 14, 0)) {
            NoteSystemError();
            code = kZipIoError;
        }
        if (code == kZipOk)
            code = WriteLittleEndian(crc, 4);
        // The local header has no zip64 block, so an entry whose sizes reach 0xFFFFFFFF still gets
        // its CRC but fails with kZipDamaged.
        if (code == kZipOk && m_compressedTotal < kMax32 && uncompressed < kMax32) {
            code = WriteLittleEndian(m_compressedTotal, 4);
            if (code == kZipOk)
                code = WriteLittleEndian(uncompressed, 4);
        } else if (code == kZipOk) {
            code = kZipDamaged; // a local header has no room for zip64 sizes
        }
        if (!m_target.Seek(end, 0) && code == kZipOk) {
            NoteSystemError();
            code = kZipIoError;
        }
    }
    m_entryOpen = false;
    return code;
}

int ZipWriter::WriteEndRecords(uint64_t start, uint64_t size, const QByteArray& comment) {
    // All offsets written in the end records are relative to the archive start, not the file
    // start.
    const uint64_t offset = start - m_prefix;
    int code = kZipOk;
    // Counts and offsets that the end record cannot hold go into a zip64 end record and its locator.
    if (m_entryCount >= kMax16 || offset >= kMax32 || size >= kMax32) {
        const uint64_t zip64Offset = m_target.Tell() - m_prefix;
        unsigned char record[kZip64EndRecordSize];
        Put32(record, kZip64EndSignature);
        // The zip64 record's size field excludes its first 12 bytes (signature and the field
        // itself), giving 44.
        Put64(record + 4, kZip64EndRecordSize - 12);
        Put16(record + 12, kZip64Version);
        Put16(record + 14, kZip64Version);
        Put32(record + 16, m_centralDisk);
        Put32(record + 20, m_centralDisk);
        Put64(record + 24, m_entryCount);
        Put64(record + 32, m_entryCount);
        Put64(record + 40, size);
        Put64(record + 48, offset);
        unsigned char locator[20];
        Put32(locator, kZip64LocatorSignature);
        Put32(locator + 4, m_centralDisk);
        Put64(locator + 8, zip64Offset);
        // Total number of disks, taken as one past the disk holding the central directory.
        Put32(locator + 16, m_centralDisk + 1);
        code = WriteBytes(record, sizeof record);
        if (code == kZipOk)
            code = WriteBytes(locator, sizeof locator);
    }
    // Counts of 0xFFFF or more are written as the 0xFFFF marker; size and offset saturate in
    // WriteLittleEndian.
    const uint64_t count = std::min<uint64_t>(m_entryCount, kMax16);
    for (const auto& [value, bytes] :
         std::initializer_list<std::pair<uint64_t, int>>{{kEndSignature, 4},
                                                         {m_centralDisk, 2},
                                                         {m_centralDisk, 2},
                                                         {count, 2},
                                                         {count, 2},
                                                         {size, 4},
                                                         {offset, 4},
                                                         {static_cast<uint64_t>(comment.size()), 2}}) {
        if (code == kZipOk)
            code = WriteLittleEndian(value, bytes);
    }
    if (code == kZipOk && !comment.isEmpty())
        code = WriteBytes(comment.constData(), static_cast<size_t>(comment.size()));
    return code;
}

int ZipWriter::Close(const QString& comment) {
    QByteArray commentBytes = ToUtf8(comment);
    if (commentBytes.size() > 0xFFFF)
        commentBytes.truncate(0xFFFF);
    if (!m_target.IsOpen()) {
        m_blocks.clear();
        return kZipIoError;
    }
    // An open entry is closed first. If that fails, no directory or end record is written, but the
    // file is still closed.
    int code = m_entryOpen ? CloseEntry() : kZipOk;
    // The file position after the last entry's data is where the central directory begins.
    const uint64_t start = m_target.Tell();
    uint64_t size = 0;
    for (const auto& block : m_blocks) {
        if (code != kZipOk)
            break;
        code = WriteBytes(block->data, block->used);
        size += block->used;
    }
    m_blocks.clear();
    if (code == kZipOk)
        code = WriteEndRecords(start, size, commentBytes);
    // A failure to close the file is reported only when nothing failed earlier.
    if (!m_target.Close() && code == kZipOk)
        code = kZipIoError;
    return code;
}
