#pragma once

#include "archive/ZipEntryInfo.h"
#include "archive/ZipFileTarget.h"
#include "platform/FileTime.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>
#include <zlib.h>

// Codes of the writer beyond those of the reader.
constexpr int kZipNoMemory = -104;  // no memory for the central directory
constexpr int kZipEmptyName = -105; // an entry name that is empty or cannot be converted

// The MS-DOS date and time (date in the high 16 bits) of a UTC time in the system's local time; times
// before 1980 give 1980-01-01 00:00:00, times after 2107 the last time the form holds.
uint32_t UtcFileTimeToDosTime(FileTime utc);

// Adds deflated entries to an existing ZIP archive. The old central directory is kept in memory, new
// entries are written where it began, and Close writes the old and the new central headers and the
// end records (zip64 ones too when a count or an offset needs them). Entry data arrive as text and
// are stored as UTF-8. Results are 0 or a negative code; zlib's codes pass through.
//
// Calling order: OpenAppend; for each entry AddEntry, any number of Write, CloseEntry; Close.
class ZipWriter {
public:
    ZipWriter();
    // Does not finish the archive: owners call Close first. Releases what is still held.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // True when the archive is open, its central directory held in memory and the position is where
    // new entries go. A file that is no archive, or a damaged one, gives false and is left unchanged.
    bool OpenAppend(const QString& folder, const QString& fileName);
    // The same with a file that is open already (fd stays the caller's; the writer uses a duplicate).
    bool OpenAppend(int fd, const QString& path);
    // Starts a deflated entry (an entry still open is closed first; its failure is returned).
    int AddEntry(const QString& name, const ZipFileInfo& info, const QString& comment);
    // Deflates the text as UTF-8 into the open entry; without an open entry the text is dropped (0).
    int Write(const QString& text);
    // The same with text that is UTF-8 already.
    int WriteUtf8(const char* bytes, size_t count);
    int CloseEntry();
    // Closes an entry still open, writes the central directory and the end records, closes the file.
    int Close(const QString& comment);

    bool IsOpen() const { return m_target.IsOpen(); }
    bool EntryOpen() const { return m_entryOpen; }
    uint64_t EntryCount() const { return m_entryCount; }
    // The system error of the last failed read, write or seek (0 when none).
    int LastSystemError() const { return m_lastErrno; }

    // Bytes of one block of the in-memory central directory.
    static constexpr uint32_t kBlockSize = 4080;

private:
    struct Block {
        uint32_t used = 0;
        unsigned char data[kBlockSize];
    };

    void Reset();
    bool ReadCentralDirectory();
    int AppendToCentralDirectory(const unsigned char* bytes, size_t count);
    int WriteBytes(const void* bytes, size_t count);
    int WriteLittleEndian(uint64_t value, int byteCount);
    int FlushOutput();
    int FinishDeflate();
    void EndDeflate();
    int WriteEndRecords(uint64_t start, uint64_t size, const QByteArray& comment);
    void NoteSystemError();

    std::vector<std::unique_ptr<Block>> m_blocks;
    bool m_entryOpen = false;
    bool m_deflateActive = false;
    z_stream m_stream{};
    uint32_t m_buffered = 0;
    uint64_t m_localHeaderOffset = 0;
    std::vector<unsigned char> m_centralHeader;
    uint32_t m_extraLength = 0;
    uint32_t m_headerLength = 0;
    uint32_t m_room = 0;
    uint32_t m_commentLength = 0;
    uint32_t m_flags = 0;
    uint32_t m_method = 8;
    std::vector<unsigned char> m_output;
    ZipFileInfo m_fileInfo;
    uint32_t m_crc32 = 0;
    uint64_t m_compressedTotal = 0;
    uint64_t m_uncompressedTotal = 0;
    uint64_t m_prefix = 0;
    uint64_t m_entryCount = 0;
    uint32_t m_thisDisk = 0;
    uint32_t m_centralDisk = 0;
    int m_lastErrno = 0;
    ZipFileTarget m_target;
};
