#pragma once

#include "platform/FileTime.h"
#include "platform/PosixFile.h"

#include <QString>
#include <cstdint>
#include <vector>

// One file or folder header of a RAR archive.
struct RarEntry {
    QString name; // path inside the archive, '/' between its segments
    uint64_t unpackedSize = 0;
    uint64_t packedSize = 0;
    // RAR 4: the MS-DOS date and time (local time) of the header; RAR 5: the modification time.
    FileTime modificationTime = 0; // UTC, 0 when the archive keeps none
    uint32_t dosDateTime = 0;      // RAR 4 only
    uint32_t attributes = 0;       // as stored: Windows attribute bits, or a Unix mode (unixHost)
    bool unixHost = false;
    uint8_t hostSystem =
        0; // as stored (RAR 4: 0 MS-DOS, 1 OS/2, 2 Win32, 3 Unix ...; RAR 5: 0 Windows, 1 Unix)
    bool directory = false;
    bool encrypted = false; // the entry's data (not its header) are encrypted
    bool hasCrc = false;
    uint32_t crc32 = 0;
    int format = 0; // 4 or 5
};

// Lists the headers of a RAR 4 or RAR 5 archive without decompressing anything: open, read the next
// file header, skip its data, close. Every size and offset is checked against the file; a damaged
// header ends the listing. The archive's access time is left as it was.
class CAmRarReader {
public:
    enum class Result {
        Ok,
        EndOfArchive,
        CutShort,         // a RAR 5 archive that ends before its end-of-archive header
        BadData,          // a header fails its check or runs past the end of the file
        NotRar,           // no RAR signature at the start
        OpenFailed,       // the file cannot be opened (or is no regular file)
        EncryptedHeaders, // headers are encrypted: nothing can be listed without a password
    };

    CAmRarReader() = default;
    ~CAmRarReader();
    CAmRarReader(const CAmRarReader&) = delete;
    CAmRarReader& operator=(const CAmRarReader&) = delete;

    Result Open(const QString& path);
    // The next file or folder header (continuations of a file from an earlier volume are passed over).
    Result ReadHeader(RarEntry& entry);
    // Moves past the data of the header last read; BadData when they run past the end of the file.
    Result Skip();
    void Close();

    int Format() const { return m_format; }
    // Offset of the header to read next (of the one that failed, after a failure).
    uint64_t Position() const { return m_position; }

private:
    Result ReadHeader4(RarEntry& entry, bool& isEntry);
    Result ReadHeader5(RarEntry& entry, bool& isEntry);
    bool ReadBytes(uint64_t offset, size_t count, std::vector<unsigned char>& out);

    CAmReadOnlyFile m_file;
    uint64_t m_size = 0;
    uint64_t m_position = 0; // the next header
    uint64_t m_dataEnd = 0;  // end of the data of the header last read
    int m_format = 0;
};
