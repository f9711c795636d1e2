#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Reader of an OLE compound file (structured storage): header, DIFAT, FAT, mini FAT, mini stream and
// directory. It reads streams of the root storage only. Every sector id, chain and size is checked
// against the file: chains end at a sector met twice or after as many steps as the file has sectors,
// the directory tree is walked once per entry, and a stream is delivered only when its chain covers it.
class CCompoundFile {
public:
    // Reads up to count bytes at offset: the number read, or -1 on error.
    using ReadAt = std::function<int64_t(uint64_t offset, void* buffer, size_t count)>;

    // False when the bytes are not a compound file this reader understands (signature, byte order,
    // version 3 or 4 with its sector size, a FAT that lies within the file).
    bool Open(ReadAt reader, uint64_t size);
    // A file read through an open descriptor with positioned reads (the file pointer is not moved).
    bool OpenDescriptor(int fd, uint64_t size);
    // Bytes held in memory; they must outlive the reader.
    bool OpenMemory(const uint8_t* data, size_t size);

    // The stream named name (compared without regard to ASCII case) directly below the root storage, its
    // first limit bytes at most. False when there is none or its chain does not cover what is read.
    bool ReadRootStream(const QString& name, size_t limit, std::vector<uint8_t>& out);

    uint32_t SectorSize() const { return m_sectorSize; }

private:
    struct DirEntry {
        QString name;
        uint8_t type = 0; // 1 storage, 2 stream, 5 root
        uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
        uint32_t start = 0;
        uint64_t size = 0;
    };
    static constexpr uint32_t kNoStream = 0xFFFFFFFF;
    static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
    static constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
    // Bytes at offset, all of them or false.
    bool Fetch(uint64_t offset, void* out, size_t count);
    bool ReadSector(uint32_t sector, uint8_t* out);
    bool LoadFat(const uint8_t* header);
    // The sectors of the chain from start in table, at most maxLength of them; false for a chain that
    // leaves the table or the file, or meets a sector twice.
    bool Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t sectorLimit, size_t maxLength,
               std::vector<uint32_t>& chain) const;
    bool LoadDirectory(uint32_t firstSector);
    bool LoadMiniFat(uint32_t firstSector, uint32_t count);
    bool ReadRegularStream(uint32_t start, uint64_t length, std::vector<uint8_t>& out);
    bool ReadMiniStream(uint32_t start, uint64_t length, std::vector<uint8_t>& out);

    ReadAt m_read;
    uint64_t m_size = 0;
    uint32_t m_sectorSize = 512;
    uint32_t m_miniSectorSize = 64;
    uint32_t m_miniCutoff = 4096;
    uint32_t m_sectorCount = 0; // sectors wholly or partly inside the file
    int m_version = 3;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<DirEntry> m_entries;
    std::vector<uint32_t> m_miniStreamChain; // regular sectors of the root's mini stream
    bool m_miniLoaded = false;
    uint32_t m_miniFatStart = kEndOfChain;
    uint32_t m_miniFatCount = 0;
};
