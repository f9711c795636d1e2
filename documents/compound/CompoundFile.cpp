/*
 * Reads streams from an OLE compound file through a ReadAt callback backed by a descriptor or by
 * memory. Open resets the object, checks the 512-byte header, and derives the sector size and the
 * count of sectors in the file. It then builds the FAT from the header's ids plus the DIFAT chain,
 * and reads the directory chain into m_entries. ReadRootStream later finds a stream among the
 * root's children and reads it either through the FAT or through the mini stream. The mini FAT and
 * the mini stream's sector chain are loaded lazily, at most once, on the first mini read. Every
 * chain walk goes through Chain, which bounds it by length, by range and by revisits.
 */
#include "documents/compound/CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// Compared against the first 8 bytes of the header.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// 109 FAT sector ids are stored in the header from offset 76, and 76 + 4 × 109 = 512 ends exactly
// at the header's end.
constexpr uint32_t kHeaderDifatEntries = 109;
// A 512-byte sector holds 4 directory entries; a 4096-byte sector holds 32.
constexpr size_t kDirEntrySize = 128;

// Fields are little-endian.
uint16_t Word(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t DWord(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint64_t QWord(const uint8_t* b) {
    return uint64_t(DWord(b)) | (uint64_t(DWord(b + 4)) << 32);
}

} // namespace

bool CCompoundFile::OpenDescriptor(int fd, uint64_t size) {
    return Open(
        [fd](uint64_t offset, void* buffer, size_t count) -> int64_t {
            // Short reads are retried until count is reached. End of file (0) stops early with
            // fewer bytes, which Fetch treats as failure, and -1 signals an error.
            size_t done = 0;
            while (done < count) {
                const ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, count - done,
                                          static_cast<off_t>(offset + done));
                if (got < 0)
                    return -1;
                if (got == 0)
                    break;
                done += static_cast<size_t>(got);
            }
            return static_cast<int64_t>(done);
        },
        size);
}

bool CCompoundFile::OpenMemory(const uint8_t* data, size_t size) {
    return Open(
        [data, size](uint64_t offset, void* buffer, size_t count) -> int64_t {
            // Reads past the end return 0 bytes, and a read that straddles the end is clipped to
            // what remains.
            if (offset >= size)
                return 0;
            const size_t n = std::min<uint64_t>(count, size - offset);
            std::memcpy(buffer, data + offset, n);
            return static_cast<int64_t>(n);
        },
        size);
}

bool CCompoundFile::Fetch(uint64_t offset, void* out, size_t count) {
    // Checking count against m_size - offset, after offset ≤ m_size, avoids overflow in offset +
    // count.
    if (offset > m_size || count > m_size - offset)
        return false;
    return m_read(offset, out, count) == static_cast<int64_t>(count);
}

bool CCompoundFile::ReadSector(uint32_t sector, uint8_t* out) {
    if (sector >= m_sectorCount)
        return false;
    // The header occupies the slot before sector 0. With 512-byte sectors, sector 0 is at 512 and
    // sector 3 at 2048; with 4096-byte sectors, sector 0 is at 4096. Because sector <
    // m_sectorCount, offset is always below m_size, so available is at least 1.
    const uint64_t offset = (uint64_t(sector) + 1) * m_sectorSize;
    // The last sector may be cut short by the file's end: the rest reads as zeros.
    const size_t available = static_cast<size_t>(std::min<uint64_t>(m_sectorSize, m_size - offset));
    std::memset(out + available, 0, m_sectorSize - available);
    return Fetch(offset, out, available);
}

bool CCompoundFile::Open(ReadAt reader, uint64_t size) {
    *this = CCompoundFile();
    m_read = std::move(reader);
    m_size = size;
    uint8_t header[512];
    if (size < sizeof header || !Fetch(0, header, sizeof header))
        return false;
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0 || Word(header + 28) != 0xFFFE)
        return false;
    m_version = Word(header + 26);
    const uint16_t shift = Word(header + 30);
    // Version 3 requires shift 9 (512-byte sectors), and version 4 requires shift 12 (4096-byte
    // sectors).
    if (!((m_version == 3 && shift == 9) || (m_version == 4 && shift == 12)) || Word(header + 32) != 6)
        return false;
    m_sectorSize = 1u << shift;
    // The file must extend past the header's slot into at least part of one sector.
    if (size <= m_sectorSize)
        return false;
    // This is ceil((size − sectorSize) / sectorSize). For 512-byte sectors and size 1300, it is
    // (788 + 511) / 512 = 2, the last sector holding 276 bytes. The cap keeps every valid id below
    // kMaxRegularSector, so kEndOfChain and kNoStream never name a sector.
    const uint64_t sectors = (size - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    m_sectorCount = static_cast<uint32_t>(std::min<uint64_t>(sectors, kMaxRegularSector));
    if (!LoadFat(header))
        return false;
    // The mini FAT location is kept for ReadMiniStream, which loads it only on its first call.
    m_miniFatStart = DWord(header + 60);
    m_miniFatCount = DWord(header + 64);
    return LoadDirectory(DWord(header + 48));
}

bool CCompoundFile::LoadFat(const uint8_t* header) {
    const uint32_t fatSectors = DWord(header + 44);
    if (fatSectors == 0 || fatSectors > m_sectorCount)
        return false;
    std::vector<uint32_t> fatIds;
    fatIds.reserve(fatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries && fatIds.size() < fatSectors; ++i)
        fatIds.push_back(DWord(header + 76 + 4 * i));
    // The DIFAT chain: each sector lists FAT sectors and ends with the next DIFAT sector.
    uint32_t difat = DWord(header + 68);
    std::vector<bool> seen(m_sectorCount, false);
    std::vector<uint8_t> sector(m_sectorSize);
    // The last dword of each DIFAT sector links to the next one. A 512-byte sector therefore lists
    // 127 FAT ids.
    const uint32_t perSector = m_sectorSize / 4 - 1;
    // seen stops a DIFAT chain that loops. An id outside the file, such as an end marker, also
    // ends the walk.
    while (fatIds.size() < fatSectors && difat < m_sectorCount && !seen[difat]) {
        seen[difat] = true;
        if (!ReadSector(difat, sector.data()))
            return false;
        for (uint32_t i = 0; i < perSector && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(DWord(sector.data() + 4 * i));
        difat = DWord(sector.data() + 4 * perSector);
    }
    if (fatIds.size() < fatSectors)
        return false;
    // Each FAT sector adds sectorSize / 4 entries. Entries beyond the file are later ignored,
    // because Chain limits them by the sector count.
    m_fat.reserve(size_t(fatSectors) * (m_sectorSize / 4));
    for (const uint32_t id : fatIds) {
        if (!ReadSector(id, sector.data()))
            return false;
        for (uint32_t i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(DWord(sector.data() + 4 * i));
    }
    return true;
}

// Walks table from start, pushing each sector, until kEndOfChain or until maxLength sectors are
// collected; both outcomes return true. Callers that need a full length compare chain.size()
// themselves. For table[5]=9 and table[9]=kEndOfChain, start 5 gives {5, 9}. If table[9] were 5,
// the walk would fail on the revisit.
bool CCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t sectorLimit,
                          size_t maxLength, std::vector<uint32_t>& chain) const {
    chain.clear();
    const uint64_t limit = std::min<uint64_t>(table.size(), sectorLimit);
    std::vector<bool> seen(static_cast<size_t>(limit), false);
    uint32_t sector = start;
    while (chain.size() < maxLength) {
        // The end marker is tested before the range check, because it always exceeds limit.
        if (sector == kEndOfChain)
            return true;
        if (sector >= limit || seen[sector])
            return false;
        seen[sector] = true;
        chain.push_back(sector);
        sector = table[sector];
    }
    return true;
}

bool CCompoundFile::LoadDirectory(uint32_t firstSector) {
    std::vector<uint32_t> chain;
    // The directory chain may not be empty and is at most as long as the file has sectors.
    if (!Chain(m_fat, firstSector, m_sectorCount, m_sectorCount, chain) || chain.empty())
        return false;
    std::vector<uint8_t> sector(m_sectorSize);
    for (const uint32_t id : chain) {
        if (!ReadSector(id, sector.data()))
            return false;
        // Every 128-byte slot is pushed, unused ones included, so a directory id indexes m_entries
        // directly.
        for (size_t at = 0; at + kDirEntrySize <= m_sectorSize; at += kDirEntrySize) {
            const uint8_t* e = sector.data() + at;
            DirEntry entry;
            // The name's byte length is capped at 64 and read as UTF-16LE units up to the first
            // NUL. For a stored length of 12, at most 6 units are read.
            const uint16_t nameBytes = std::min<uint16_t>(Word(e + 64), 64);
            QString name;
            for (uint16_t i = 0; i + 1 < nameBytes; i += 2) {
                const char16_t c = Word(e + i);
                if (c == 0)
                    break;
                name.append(QChar(c));
            }
            entry.name = name;
            entry.type = e[66];
            entry.left = DWord(e + 68);
            entry.right = DWord(e + 72);
            entry.child = DWord(e + 76);
            entry.start = DWord(e + 116);
            // Version 3 files use only the low 32 bits of the size field.
            entry.size = m_version == 3 ? DWord(e + 120) : QWord(e + 120);
            m_entries.push_back(std::move(entry));
        }
    }
    // Entry 0 must be the root (type 5). ReadRootStream starts from its child.
    return !m_entries.empty() && m_entries[0].type == 5;
}

bool CCompoundFile::ReadRegularStream(uint32_t start, uint64_t length, std::vector<uint8_t>& out) {
    // Length 0 needs 0 sectors: the chain is empty and the output empty, with success.
    const uint64_t needed = (length + m_sectorSize - 1) / m_sectorSize;
    if (needed > m_sectorCount)
        return false;
    std::vector<uint32_t> chain;
    // maxLength stops a longer chain at needed sectors. A shorter chain fails, so a stream is
    // returned only when its chain covers it.
    if (!Chain(m_fat, start, m_sectorCount, static_cast<size_t>(needed), chain) || chain.size() < needed)
        return false;
    // Whole sectors are read, then the last one is trimmed back to length.
    out.resize(static_cast<size_t>(needed) * m_sectorSize);
    for (size_t i = 0; i < chain.size(); ++i)
        if (!ReadSector(chain[i], out.data() + i * m_sectorSize))
            return false;
    out.resize(static_cast<size_t>(length));
    return true;
}

bool CCompoundFile::LoadMiniFat(uint32_t firstSector, uint32_t count) {
    std::vector<uint32_t> chain;
    // A mini FAT chain shorter than count is accepted. Mini chains that reach beyond the entries
    // it provides then fail in Chain.
    const size_t want = std::min<uint64_t>(count, m_sectorCount);
    if (!Chain(m_fat, firstSector, m_sectorCount, want, chain))
        return false;
    std::vector<uint8_t> sector(m_sectorSize);
    for (const uint32_t id : chain) {
        if (!ReadSector(id, sector.data()))
            return false;
        for (uint32_t i = 0; i < m_sectorSize / 4; ++i)
            m_miniFat.push_back(DWord(sector.data() + 4 * i));
    }
    return true;
}

bool CCompoundFile::ReadMiniStream(uint32_t start, uint64_t length, std::vector<uint8_t>& out) {
    const DirEntry& root = m_entries[0];
    // The flag is set before loading, so a failed load is not retried. The cleared chain makes
    // every later mini read fail.
    if (!m_miniLoaded) {
        m_miniLoaded = true;
        // The root entry's start and size describe the mini stream inside regular sectors.
        const uint64_t rootSectors = (root.size + m_sectorSize - 1) / m_sectorSize;
        if (rootSectors > m_sectorCount || !LoadMiniFat(m_miniFatStart, m_miniFatCount) ||
            !Chain(m_fat, root.start, m_sectorCount, static_cast<size_t>(rootSectors), m_miniStreamChain) ||
            m_miniStreamChain.size() < rootSectors) {
            m_miniFat.clear();
            m_miniStreamChain.clear();
        }
    }
    if (m_miniStreamChain.empty())
        return false;
    // Only whole mini sectors count. A root size of 1000 gives 15 mini sectors, covering 960
    // bytes.
    const uint64_t miniSectors = root.size / m_miniSectorSize;
    const uint64_t needed = (length + m_miniSectorSize - 1) / m_miniSectorSize;
    if (needed > miniSectors)
        return false;
    std::vector<uint32_t> chain;
    if (!Chain(m_miniFat, start, miniSectors, static_cast<size_t>(needed), chain) || chain.size() < needed)
        return false;
    out.resize(static_cast<size_t>(needed) * m_miniSectorSize);
    std::vector<uint8_t> sector(m_sectorSize);
    // perSector is 8 for 512-byte sectors. Mini sector 19 then lies in the mini stream's regular
    // sector 2, at byte 3 × 64 = 192.
    const uint32_t perSector = m_sectorSize / m_miniSectorSize;
    // Remembers the regular sector in the buffer, so consecutive mini sectors within it cause one
    // read. kNoStream can never equal a valid index.
    uint32_t loaded = kNoStream;
    for (size_t i = 0; i < chain.size(); ++i) {
        const uint32_t index = chain[i] / perSector;
        if (index >= m_miniStreamChain.size())
            return false;
        if (index != loaded) {
            if (!ReadSector(m_miniStreamChain[index], sector.data()))
                return false;
            loaded = index;
        }
        std::memcpy(out.data() + i * m_miniSectorSize,
                    sector.data() + (chain[i] % perSector) * m_miniSectorSize, m_miniSectorSize);
    }
    out.resize(static_cast<size_t>(length));
    return true;
}

bool CCompoundFile::ReadRootStream(const QString& name, size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (m_entries.empty())
        return false;
    // The root's children form a tree through left and right siblings; each entry is visited once.
    std::vector<bool> seen(m_entries.size(), false);
    // A stack-driven walk over left and right links only; a child link is never followed, so only
    // entries directly below the root are found. Ids out of range, kNoStream among them, and
    // revisited ids are skipped. The root is marked seen, so a link back to entry 0 is ignored.
    std::vector<uint32_t> pending{m_entries[0].child};
    seen[0] = true;
    const DirEntry* found = nullptr;
    while (!pending.empty() && !found) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (id >= m_entries.size() || seen[id])
            continue;
        seen[id] = true;
        const DirEntry& entry = m_entries[id];
        if (entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            found = &entry;
        pending.push_back(entry.left);
        pending.push_back(entry.right);
    }
    if (!found)
        return false;
    // The stored size, not the capped length, decides mini versus regular. A 10000-byte stream
    // read with limit 100 uses the FAT and reads one sector.
    const uint64_t length = std::min<uint64_t>(found->size, limit);
    if (found->size < m_miniCutoff)
        return ReadMiniStream(found->start, length, out);
    return ReadRegularStream(found->start, length, out);
}
