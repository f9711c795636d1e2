#pragma once

#include "archive/ZipEntryInfo.h"
#include "archive/ZipEntryList.h"
#include "archive/ZipFileTarget.h"
#include "archive/ZipProblem.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct ZipLocalHeader;
struct ZipReadState;
class ZipCentralInput;

// Finds the end-of-central-directory record within the last 65,557 bytes of the file the target has
// open (a signature at offset 0 does not count). archiveSize receives the file's size.
bool FindZipEndRecord(ZipFileTarget& target, uint64_t& archiveSize, uint64_t& position);

// What the end records of an archive say about its central directory.
struct ZipEndRecords {
    uint32_t thisDisk = 0;
    uint32_t centralDisk = 0; // the disk where the central directory starts
    uint64_t entryCount = 0;
    uint64_t centralSize = 0;
    uint64_t centralOffset = 0; // from the start of the archive
    uint32_t commentLength = 0; // of the archive comment
    uint64_t directoryEnd = 0;  // file position of the record that follows the central directory
    bool zip64 = false;         // the counts come from a zip64 end record
};

// Reads the end record at position and, when a zip64 locator stands in front of it, the zip64 end
// record (where the locator says, else right in front of the locator): 0, kZipIoError, or kZipDamaged
// when the counts disagree, a marker value has no zip64 record or the central directory does not end
// before the record that follows it.
int ReadZipEndRecords(ZipFileTarget& target, uint64_t position, ZipEndRecords& out);
// The same without the last check: the directory's offset and size as stored, whatever they say.
int ReadZipEndRecordsAsStored(ZipFileTarget& target, uint64_t position, ZipEndRecords& out);

// An MS-DOS date (high 16 bits) and time (low 16 bits), taken as local time, as a UTC file time; 0 when
// the fields name no real time.
FileTime DosTimeToUtcFileTime(uint32_t dosDateTime);

// UTF-8 bytes of an entry name; a leading U+FEFF is part of the name, not a byte-order mark. Invalid
// sequences become U+FFFD, and valid (when given) tells whether there were none.
QString DecodeUtf8EntryName(std::string_view bytes, bool* valid = nullptr);

// An entry name as stored: UTF-8 when the entry is flagged so (bit 11) or comes from a Unix-like
// host and is valid UTF-8, else code page 437. NUL characters are dropped.
QString DecodeZipEntryName(std::string_view bytes, bool utf8Flag, uint8_t hostSystem);

// Reads ZIP archives (also zip64 and split archives name.z01 ... name.zip): the central directory
// into a list ordered by name, and one entry's data at a time, stored or deflated, CRC-checked.
class ZipReader {
public:
    using EntryMap = ZipEntryList; // exact UTF-16 order, case matters

    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // True when the central directory was located; the list then holds every header that could be read.
    // Problem() then tells why the archive could not be read in full, or what was off in one read whole.
    // With ZipEntryTimes::kModification no local header is read while opening, and an entry's access and
    // creation times are its modification time unless its central header gives them.
    bool Open(const QString& fullPath, ZipEntryTimes times = ZipEntryTimes::kAll);
    bool Open(const QString& folder, const QString& fileName, ZipEntryTimes times = ZipEntryTimes::kAll);

    // 0, kZipIoError, kZipDamaged or kZipSetupFailed.
    int OpenEntry(const ZipEntryInfo& entry);
    // Bytes delivered (0 at the end of the entry) or a negative code (kZipIoError, kZipEndOfList,
    // kZipBadParameter, or zlib's Z_STREAM_ERROR .. Z_BUF_ERROR).
    int64_t Read(void* buffer, uint32_t length);
    // 0, kZipBadParameter, or kZipCrcMismatch when a wholly read entry does not match its CRC-32.
    int CloseEntry();
    bool OpenVolume(uint32_t volume);
    void Close();

    const EntryMap& Entries() const { return m_entries; }
    // Why the last Open failed or read the central directory only in part, or that it was read whole
    // elsewhere than its end record says; none when the directory was read as stored, or the file is an
    // empty archive.
    const ZipProblem& Problem() const { return m_problem; }
    uint64_t EntryCount() const { return m_entryCount; }
    // The size of the file that holds the end record (of a split archive, its last volume).
    uint64_t ArchiveSize() const { return m_archiveSize; }
    uint32_t CommentLength() const { return m_commentLength; }
    uint32_t LocalFlags() const { return m_localFlags; }
    uint32_t LocalMethod() const { return m_localMethod; }
    uint32_t LocalDosDateTime() const { return m_localDosDateTime; }

private:
    // Notes why no end record was found; nothing for an archive without entries (an end record alone).
    void NoteNoEndRecord();
    // Takes the end records' figures and finds where the central directory starts: 0 or kZipDamaged.
    int PlaceCentralDirectory(const ZipEndRecords& records);
    bool CentralHeaderAt(uint64_t position);
    // Walks the central directory from its offset and words what stopped the walk early.
    void ReadCentralDirectory();
    // Reads the central header at the input's position into the list: 0, kZipIoError or kZipEndOfList.
    int ReadCentralEntry(ZipCentralInput& input);
    int RefillInput();
    // Reads the local header of an entry, on its volume: 0, kZipIoError or kZipDamaged.
    int ReadLocalHeader(const ZipEntryInfo& entry, ZipLocalHeader& out);
    // Takes the access and creation times that only local headers hold.
    void ReadLocalTimes();

    // An entry (by its place in the order read) whose local header holds times its central header lacks.
    struct LocalTimesWanted {
        size_t index = 0;
        uint8_t times = 0; // kZipAccessTime, kZipCreationTime
    };

    EntryMap m_entries;
    ZipEntryTimes m_times = ZipEntryTimes::kAll;
    std::vector<LocalTimesWanted> m_localTimesWanted;
    std::unique_ptr<ZipReadState> m_readState;
    uint32_t m_localFlags = 0;
    uint32_t m_localMethod = 0;
    uint32_t m_localDosDateTime = 0;
    uint64_t m_entryIndex = 0;
    ZipFileTarget m_target;
    uint64_t m_archiveSize = 0;
    uint32_t m_currentVolume = 0;
    uint32_t m_centralVolume = 0;
    uint64_t m_entryCount = 0;
    QString m_folder;
    QString m_baseName;
    QString m_fileName; // the archive's own name: the volume holding the central directory
    uint32_t m_commentLength = 0;
    uint64_t m_centralOffset = 0;
    uint64_t m_centralSize = 0;
    int64_t m_entryShift = 0; // how far the archive lies from where its offsets say
    ZipProblem m_problem;
};
