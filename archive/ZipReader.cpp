#include "archive/ZipReader.h"

#include "archive/CodePage437.h"
#include "archive/ZipTimeBlocks.h"
#include "platform/ByteOrder.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;

// The end record with the longest comment starts this far before the end of the file.
constexpr uint64_t kEndSearchReach = 0xFFFF + kEndRecordSize;
constexpr uint32_t kSearchStep = 1024;
constexpr uint32_t kInputBufferSize = 1048576;
constexpr uint32_t kLastNumberedVolume = 98; // name.z99

// The central directory, as the end records place it, lies before the end records.
bool DirectoryFits(const ZipEndRecords& records) {
    return records.centralOffset <= records.directoryEnd &&
           records.centralSize <= records.directoryEnd - records.centralOffset;
}

bool UsesBackslashSeparators(uint8_t host) {
    return host == 0 || host == 11 || host == 14; // MS-DOS (FAT), NTFS, VFAT
}

// The zip64 block: 64-bit values for the fields whose 32-bit ones are marked 0xFFFFFFFF, in this order.
int ReadZip64Sizes(const unsigned char* data, size_t size, ZipEntryInfo& info) {
    size_t at = 0;
    for (uint64_t* field : {&info.uncompressedSize, &info.compressedSize, &info.localHeaderOffset}) {
        if (*field != 0xFFFFFFFF)
            continue;
        if (at + 8 > size)
            return kZipIoError;
        *field = Le64(data + at);
        at += 8;
    }
    return kZipOk;
}

// The extra field's UTC times where it gives them; the modification time (else the DOS date and time, taken
// as local time) stands in for the others.
void SetEntryTimes(const ZipExtraTimes& times, uint32_t dosDateTime, ZipEntryInfo& info) {
    info.lastWriteTime = times.lastWrite != 0 ? times.lastWrite : DosTimeToUtcFileTime(dosDateTime);
    info.lastAccessTime = times.lastAccess != 0 ? times.lastAccess : info.lastWriteTime;
    info.creationTime = times.creation != 0 ? times.creation : info.lastWriteTime;
}

} // namespace

// The central directory read front to back through one buffer: one read call per window instead of
// several calls per header.
class ZipCentralInput {
public:
    ZipCentralInput(ZipFileTarget& target, uint64_t start) : m_target(target), m_start(start) {}

    uint64_t Tell() const { return m_start + m_at; }

    // Up to count bytes at the position (fewer only at the end of the file); the position moves past them.
    uint32_t Read(void* buffer, uint32_t count) {
        auto* out = static_cast<unsigned char*>(buffer);
        uint32_t done = 0;
        while (done < count) {
            if (m_at == m_filled && !Refill())
                break;
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count - done, m_filled - m_at));
            std::memcpy(out + done, m_buffer.data() + m_at, n);
            m_at += n;
            done += n;
        }
        return done;
    }

    // A view of count bytes at the position, moved past them; nullptr (position unchanged) when the file
    // ends first. The view lasts until the next call.
    const unsigned char* Take(uint32_t count) {
        static const unsigned char kNothing = 0;
        if (count == 0)
            return &kNothing;
        if (m_filled - m_at < count) {
            // Keep what is left and fill behind it.
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_at));
            m_start += m_at;
            m_filled -= m_at;
            m_at = 0;
            while (m_filled < count && Append()) {
            }
            if (m_filled < count)
                return nullptr;
        }
        const unsigned char* view = m_buffer.data() + m_at;
        m_at += count;
        return view;
    }

    // Moves the position count bytes on (past the end of the file too, as a seek does).
    void Skip(uint64_t count) {
        if (count <= m_filled - m_at) {
            m_at += count;
            return;
        }
        m_start += m_at + count;
        m_at = m_filled = 0;
        m_buffer.clear();
        m_seekNeeded = true;
    }

private:
    static constexpr size_t kWindow = 256 * 1024;

    // Replaces the consumed buffer by the next window of the file.
    bool Refill() {
        m_start += m_filled;
        m_at = m_filled = 0;
        m_buffer.clear();
        return Append();
    }

    // Reads the next window behind what the buffer holds; false at the end of the file or on an error.
    bool Append() {
        if (m_seekNeeded || !m_positioned) {
            if (!m_target.Seek(m_start + m_filled, 0))
                return false;
            m_seekNeeded = false;
            m_positioned = true;
        }
        m_buffer.resize(m_filled + kWindow);
        const uint32_t n = m_target.Read(m_buffer.data() + m_filled, static_cast<uint32_t>(kWindow));
        m_filled += n;
        m_buffer.resize(m_filled);
        return n > 0;
    }

    ZipFileTarget& m_target;
    std::vector<unsigned char> m_buffer;
    uint64_t m_start;    // file position of the buffer's first byte
    size_t m_at = 0;     // the position within the buffer
    size_t m_filled = 0; // bytes the buffer holds
    bool m_positioned = false;
    bool m_seekNeeded = false;
};

struct ZipLocalHeader {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;
    std::vector<unsigned char> extra;
};

struct ZipReadState {
    std::unique_ptr<unsigned char[]> input;
    uint32_t inputSize = 0; // 1 MiB, or the compressed size when that is smaller
    z_stream stream{};
    uint64_t position = 0;
    int streamToEnd = 0;
    uint32_t runningCrc = 0;
    uint32_t expectedCrc = 0;
    uint64_t compressedRemaining = 0;
    uint64_t uncompressedRemaining = 0;
    uint32_t method = 0;
};

FileTime DosTimeToUtcFileTime(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    SystemTime local;
    local.year = static_cast<uint16_t>(1980 + (date >> 9));
    local.month = static_cast<uint16_t>((date >> 5) & 0x0F);
    local.day = static_cast<uint16_t>(date & 0x1F);
    local.hour = static_cast<uint16_t>(time >> 11);
    local.minute = static_cast<uint16_t>((time >> 5) & 0x3F);
    local.second = static_cast<uint16_t>((time & 0x1F) * 2);
    FileTime result = 0;
    if (!IsValidSystemTime(local) || !LocalSystemTimeToFileTime(local, result))
        return 0;
    return result;
}

QString DecodeUtf8EntryName(std::string_view bytes, bool* valid) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString name = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (valid)
        *valid = !utf8.hasError();
    return name;
}

QString DecodeZipEntryName(std::string_view bytes, bool utf8Flag, uint8_t hostSystem) {
    QString name;
    if (utf8Flag) {
        name = DecodeUtf8EntryName(bytes);
    } else {
        bool decoded = false;
        if (IsUnixLikeZipHost(hostSystem)) {
            // Unix tools store the file system's bytes: UTF-8 on any current system.
            bool valid = false;
            QString text = DecodeUtf8EntryName(bytes, &valid);
            if (valid) {
                name = std::move(text);
                decoded = true;
            }
        }
        if (!decoded)
            name = DecodeCodePage437(bytes);
    }
    name.remove(QChar(0));
    return name;
}

bool FindZipEndRecord(ZipFileTarget& target, uint64_t& archiveSize, uint64_t& position) {
    ZipFileInfo info;
    target.GetInfo(info);
    archiveSize = info.size;
    const uint64_t size = info.size;
    const uint64_t reach = std::min<uint64_t>(size, kEndSearchReach);
    if (size <= 4)
        return false;
    unsigned char buffer[kSearchStep + 4];
    uint64_t back = 4;
    while (back < reach) {
        back = std::min<uint64_t>(back + kSearchStep, reach);
        const uint64_t start = size - back;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(size - start, sizeof buffer));
        if (!target.Seek(start, 0) || !target.ReadExact(buffer, count))
            return false;
        for (uint32_t i = count - 4 + 1; i-- > 0;) {
            if (Le32(buffer + i) == kEndSignature && start + i != 0) {
                position = start + i;
                return true;
            }
        }
    }
    return false;
}

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() {
    Close();
}

bool ZipReader::Open(const QString& fullPath, ZipEntryTimes times) {
    const qsizetype slash = fullPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    return Open(slash == 0 ? QStringLiteral("/") : fullPath.left(slash), fullPath.mid(slash + 1), times);
}

bool ZipReader::Open(const QString& folder, const QString& fileName, ZipEntryTimes times) {
    Close();
    m_times = times;
    m_problem = ZipProblem{};
    m_entryShift = 0;
    m_folder = folder;
    m_fileName = fileName;
    m_baseName = fileName.size() < 4 ? fileName : fileName.left(fileName.size() - 4);
    if (!m_target.OpenRead(folder, fileName)) {
        m_problem.kind = ZipProblem::Kind::kCannotOpen;
        m_problem.errorNumber = errno;
        m_target.Close();
        return false;
    }
    uint64_t endPosition = 0;
    ZipEndRecords records;
    int code = FindZipEndRecord(m_target, m_archiveSize, endPosition) ? kZipOk : kZipIoError;
    if (code != kZipOk) {
        NoteNoEndRecord();
    } else {
        code = ReadZipEndRecordsAsStored(m_target, endPosition, records);
        if (code == kZipOk)
            code = PlaceCentralDirectory(records);
        if (code != kZipOk)
            m_problem.kind = code == kZipIoError ? ZipProblem::Kind::kEndRecordCutShort
                                                 : ZipProblem::Kind::kEndRecordDamaged;
    }
    if (code != kZipOk) {
        m_target.Close();
        return false;
    }
    ReadCentralDirectory();
    m_readState.reset();
    return true;
}

void ZipReader::NoteNoEndRecord() {
    if (m_archiveSize == 0) {
        m_problem.kind = ZipProblem::Kind::kEmptyFile;
        return;
    }
    // The search passes over a record at offset 0: an archive without entries is nothing else.
    unsigned char record[kEndRecordSize];
    if (m_archiveSize > kEndSearchReach || !m_target.Seek(0, 0) ||
        !m_target.ReadExact(record, sizeof record) || Le32(record) != kEndSignature) {
        m_problem.kind = ZipProblem::Kind::kNoEndRecord;
        return;
    }
    const uint16_t entries = Le16(record + 10);
    if (entries == 0 && Le16(record + 8) == 0 && Le32(record + 12) == 0 && Le32(record + 16) == 0 &&
        kEndRecordSize + Le16(record + 20) == m_archiveSize)
        return;
    m_problem.kind = ZipProblem::Kind::kOnlyEndRecord;
    m_problem.count = entries;
}

bool ZipReader::CentralHeaderAt(uint64_t position) {
    unsigned char signature[4];
    return position < m_archiveSize && m_target.Seek(position, 0) && m_target.ReadExact(signature, 4) &&
           Le32(signature) == kCentralSignature;
}

int ZipReader::PlaceCentralDirectory(const ZipEndRecords& records) {
    m_currentVolume = records.thisDisk;
    m_centralVolume = records.centralDisk;
    m_entryCount = records.entryCount;
    m_centralSize = records.centralSize;
    m_centralOffset = records.centralOffset;
    m_commentLength = records.commentLength;
    // The central directory ends where the record after it starts. When its offset says otherwise, the
    // whole archive is taken as shifted by the difference (a program stub in front of it, or an offset
    // written too large), as unzip takes it: the directory is looked for there, then where its offset
    // says. Entries' data are looked for the same two ways.
    const bool fits = DirectoryFits(records);
    if (records.entryCount == 0 || records.centralDisk != records.thisDisk)
        return fits ? kZipOk : kZipDamaged;
    if (records.centralSize > records.directoryEnd)
        return kZipDamaged;
    const uint64_t start = records.directoryEnd - records.centralSize;
    if (start == records.centralOffset || !CentralHeaderAt(start))
        return fits ? kZipOk : kZipDamaged;
    m_entryShift = static_cast<int64_t>(start - records.centralOffset);
    m_centralOffset = start;
    m_problem.kind = ZipProblem::Kind::kDirectoryMoved;
    m_problem.at = start;
    m_problem.stored = records.centralOffset;
    return kZipOk;
}

void ZipReader::ReadCentralDirectory() {
    m_entries.clear();
    m_localTimesWanted.clear();
    m_entryIndex = 0;
    if (!m_target.Seek(m_centralOffset, 0)) {
        m_problem = ZipProblem{};
        m_problem.kind = ZipProblem::Kind::kDirectoryUnreachable;
        return;
    }
    ZipCentralInput input(m_target, m_centralOffset);
    int result;
    do {
        result = ReadCentralEntry(input);
        ++m_entryIndex;
    } while (result == kZipOk && m_entryIndex < m_entryCount);
    const uint64_t read = m_entries.size();
    if (read < m_entryCount) {
        m_problem = ZipProblem{};
        m_problem.kind = ZipProblem::Kind::kDirectoryDamaged;
        m_problem.read = read;
        m_problem.count = m_entryCount;
    } else if (result == kZipOk) {
        unsigned char next[4];
        if (input.Read(next, sizeof next) == sizeof next && Le32(next) == kCentralSignature) {
            m_problem = ZipProblem{};
            m_problem.kind = ZipProblem::Kind::kMoreThanCounted;
            m_problem.count = m_entryCount;
        }
    }
    // The input reads on from where the directory walk left the file: local headers only after it.
    ReadLocalTimes();
    m_entries.Finish();
}

int ReadZipEndRecords(ZipFileTarget& target, uint64_t position, ZipEndRecords& out) {
    const int code = ReadZipEndRecordsAsStored(target, position, out);
    if (code != kZipOk)
        return code;
    return DirectoryFits(out) ? kZipOk : kZipDamaged;
}

int ReadZipEndRecordsAsStored(ZipFileTarget& target, uint64_t position, ZipEndRecords& out) {
    out = ZipEndRecords{};
    unsigned char record[kZip64EndSize];
    if (!target.Seek(position, 0) || !target.ReadExact(record, kEndRecordSize))
        return kZipIoError;
    out.thisDisk = Le16(record + 4);
    out.centralDisk = Le16(record + 6);
    out.entryCount = Le16(record + 8);
    const uint16_t totalEntries = Le16(record + 10);
    out.centralSize = Le32(record + 12);
    out.centralOffset = Le32(record + 16);
    out.commentLength = Le16(record + 20);
    out.directoryEnd = position;
    if (totalEntries != out.entryCount)
        return kZipDamaged;

    // A zip64 locator right in front of the end record points to the zip64 end record. In an archive
    // with bytes in front of it that its offsets do not count (a program stub), the record is not there
    // but right in front of the locator, where a record without extensible data ends.
    const uint64_t locatorPosition = position >= kZip64LocatorSize ? position - kZip64LocatorSize : 0;
    if (position >= kZip64LocatorSize && target.Seek(locatorPosition, 0) &&
        target.ReadExact(record, kZip64LocatorSize) && Le32(record) == kZip64LocatorSignature) {
        uint64_t zip64Position = Le64(record + 8);
        unsigned char head[12];
        const auto recordAt = [&](uint64_t at) {
            return target.Seek(at, 0) && target.ReadExact(head, sizeof head) &&
                   Le32(head) == kZip64EndSignature;
        };
        out.zip64 = zip64Position != 0 && recordAt(zip64Position);
        if (!out.zip64 && locatorPosition >= kZip64EndSize) {
            zip64Position = locatorPosition - kZip64EndSize;
            out.zip64 = recordAt(zip64Position) && Le64(head + 4) == kZip64EndSize - 12;
        }
        if (out.zip64) {
            if (!target.Seek(zip64Position, 0) || !target.ReadExact(record, kZip64EndSize))
                return kZipIoError;
            out.thisDisk = Le32(record + 16);
            out.centralDisk = Le32(record + 20);
            out.entryCount = Le64(record + 24);
            const uint64_t total = Le64(record + 32);
            out.centralSize = Le64(record + 40);
            out.centralOffset = Le64(record + 48);
            out.directoryEnd = zip64Position;
            if (total != out.entryCount)
                return kZipDamaged;
        }
    }
    // Marker values that only a zip64 record can resolve. A central directory of exactly 65,535
    // bytes is an ordinary size, not a marker.
    if (!out.zip64 && (out.entryCount == 0xFFFF || out.centralOffset == 0xFFFFFFFF))
        return kZipDamaged;
    return kZipOk;
}

int ZipReader::ReadCentralEntry(ZipCentralInput& input) {
    unsigned char header[kCentralHeaderSize];
    const uint32_t got = input.Read(header, sizeof header);
    if (got >= 4 && Le32(header) != kCentralSignature)
        return kZipEndOfList;
    int code = got < sizeof header ? kZipIoError : kZipOk;

    if (code == kZipOk) {
        ZipEntryInfo info;
        info.hostSystem = header[5];
        const uint16_t flags = Le16(header + 8);
        const uint32_t dosDateTime = Le32(header + 12);
        info.crc32 = Le32(header + 16);
        info.compressedSize = Le32(header + 20);
        info.uncompressedSize = Le32(header + 24);
        const uint16_t nameLength = Le16(header + 28);
        const uint16_t extraLength = Le16(header + 30);
        const uint16_t commentLength = Le16(header + 32);
        info.volume = Le16(header + 34);
        info.externalAttributes = Le32(header + 38);
        info.localHeaderOffset = Le32(header + 42);

        // Name and extra field together: at most 2 x 65,535 bytes.
        const unsigned char* variable = input.Take(uint32_t(nameLength) + extraLength);
        if (variable == nullptr)
            code = kZipIoError;

        // The whole name, however long its 16-bit length field says it is.
        QString name;
        if (code == kZipOk)
            name = DecodeZipEntryName(std::string_view(reinterpret_cast<const char*>(variable), nameLength),
                                      (flags & 0x800) != 0, info.hostSystem);

        // Extra blocks, each taken only as far as its own size reaches.
        ZipTimeBlocks timeBlocks(ZipHeaderKind::kCentral, dosDateTime);
        if (code == kZipOk) {
            ForEachZipExtraBlock(variable + nameLength, extraLength,
                                 [&](uint16_t tag, const unsigned char* data, size_t available) {
                                     if (tag == 1)
                                         code = ReadZip64Sizes(data, available, info);
                                     else if (!timeBlocks.Take(tag, data, available))
                                         code = kZipIoError;
                                     return code == kZipOk;
                                 });
        }

        if (code == kZipOk)
            input.Skip(commentLength);

        if (code == kZipOk) {
            // Archives made on MS-DOS or Windows may separate folders by backslashes; in a name that
            // holds a '/' a backslash is a character of its own (the second byte of a Shift-JIS one).
            if (UsesBackslashSeparators(info.hostSystem) && !name.contains(QLatin1Char('/')))
                name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            SetEntryTimes(timeBlocks.Times(), dosDateTime, info);
            const uint8_t localOnly = timeBlocks.LocalOnlyTimes();
            if (localOnly != 0 && m_times == ZipEntryTimes::kAll)
                m_localTimesWanted.push_back({m_entries.size(), localOnly});
            m_entries.Add(std::move(name), info);
        }
    }
    if (input.Tell() >= m_archiveSize)
        return kZipEndOfList;
    return code;
}

int ZipReader::ReadLocalHeader(const ZipEntryInfo& entry, ZipLocalHeader& out) {
    if (!OpenVolume(entry.volume))
        return kZipIoError;
    // In an archive taken as shifted the header is looked for shifted too, then where its offset says.
    unsigned char header[kLocalHeaderSize];
    const auto readHeaderAt = [this, &header](uint64_t at) {
        if (!m_target.Seek(at, 0) || !m_target.ReadExact(header, sizeof header))
            return kZipIoError;
        return Le32(header) == kLocalSignature ? kZipOk : kZipDamaged;
    };
    int code = kZipDamaged;
    if (m_entryShift != 0 && entry.volume == m_centralVolume) {
        const uint64_t at = entry.localHeaderOffset + static_cast<uint64_t>(m_entryShift);
        if (at < m_archiveSize)
            code = readHeaderAt(at);
    }
    if (code != kZipOk)
        code = readHeaderAt(entry.localHeaderOffset);
    if (code != kZipOk)
        return code;
    out.flags = Le16(header + 6);
    out.method = Le16(header + 8);
    out.dosDateTime = Le32(header + 10);
    const uint16_t nameLength = Le16(header + 26);
    const uint32_t variableLength = uint32_t(nameLength) + Le16(header + 28);
    std::vector<unsigned char> nameAndExtra(variableLength);
    if (variableLength != 0 && !m_target.ReadExact(nameAndExtra.data(), variableLength))
        return kZipIoError;
    out.extra.assign(nameAndExtra.begin() + nameLength, nameAndExtra.end());
    return kZipOk;
}

void ZipReader::ReadLocalTimes() {
    for (const LocalTimesWanted& wanted : m_localTimesWanted) {
        ZipEntryInfo& info = m_entries.InfoAt(wanted.index);
        ZipLocalHeader local;
        if (ReadLocalHeader(info, local) != kZipOk)
            continue;
        ZipTimeBlocks timeBlocks(ZipHeaderKind::kLocal, local.dosDateTime);
        bool readable = true;
        ForEachZipExtraBlock(local.extra.data(), local.extra.size(),
                             [&](uint16_t tag, const unsigned char* data, size_t available) {
                                 readable = timeBlocks.Take(tag, data, available);
                                 return readable;
                             });
        if (!readable)
            continue;
        const ZipExtraTimes times = timeBlocks.Times();
        if ((wanted.times & kZipAccessTime) && times.lastAccess != 0)
            info.lastAccessTime = times.lastAccess;
        if ((wanted.times & kZipCreationTime) && times.creation != 0)
            info.creationTime = times.creation;
    }
    m_localTimesWanted.clear();
}

int ZipReader::OpenEntry(const ZipEntryInfo& entry) {
    if (m_readState)
        CloseEntry();
    ZipLocalHeader local;
    const int code = ReadLocalHeader(entry, local);
    if (code != kZipOk)
        return code;
    m_localFlags = local.flags;
    m_localMethod = local.method;
    m_localDosDateTime = local.dosDateTime;

    if (m_localMethod != 0 && m_localMethod != 8)
        return kZipSetupFailed;
    auto state = std::unique_ptr<ZipReadState>(new (std::nothrow) ZipReadState);
    if (!state)
        return kZipSetupFailed;
    state->inputSize = static_cast<uint32_t>(std::clamp<uint64_t>(entry.compressedSize, 1, kInputBufferSize));
    state->input.reset(new (std::nothrow) unsigned char[state->inputSize]);
    if (!state->input)
        return kZipSetupFailed;
    state->expectedCrc = entry.crc32;
    state->runningCrc = 0;
    state->method = m_localMethod;
    state->compressedRemaining = entry.compressedSize;
    state->uncompressedRemaining = entry.uncompressedSize;
    state->position = m_target.Tell();
    if (state->method == 8) {
        if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK)
            return kZipSetupFailed;
        state->streamToEnd = 8;
    }
    m_readState = std::move(state);
    return kZipOk;
}

int ZipReader::RefillInput() {
    ZipReadState& state = *m_readState;
    const uint32_t want =
        static_cast<uint32_t>(std::min<uint64_t>(kInputBufferSize, state.compressedRemaining));
    uint32_t got = 0;
    while (got < want) {
        if (!m_target.Seek(state.position, 0))
            return kZipIoError;
        const uint32_t n = m_target.Read(state.input.get() + got, want - got);
        got += n;
        state.position += n;
        if (n == 0) {
            // The end of a volume: the data go on at the start of the next one.
            if (!OpenVolume(m_currentVolume + 1))
                return kZipIoError;
            state.position = 0;
        }
    }
    state.compressedRemaining -= got;
    state.stream.next_in = state.input.get();
    state.stream.avail_in = got;
    return kZipOk;
}

int64_t ZipReader::Read(void* buffer, uint32_t length) {
    if (!m_readState)
        return kZipBadParameter;
    ZipReadState& state = *m_readState;
    if (!state.input)
        return kZipEndOfList;
    if (length == 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t space = std::min<uint64_t>(length, state.uncompressedRemaining);
    int64_t delivered = 0;
    while (space > 0) {
        if (state.stream.avail_in == 0 && state.compressedRemaining > 0) {
            const int code = RefillInput();
            if (code != kZipOk)
                return code;
        }
        if (state.method == 8) {
            state.stream.next_out = out + delivered;
            state.stream.avail_out = static_cast<uInt>(space);
            const uLong before = state.stream.total_out;
            int code = inflate(&state.stream, Z_SYNC_FLUSH);
            if (code >= 0 && state.stream.msg != nullptr)
                code = Z_DATA_ERROR;
            const uint64_t produced = state.stream.total_out - before;
            state.runningCrc =
                static_cast<uint32_t>(crc32(state.runningCrc, out + delivered, static_cast<uInt>(produced)));
            state.uncompressedRemaining -= produced;
            space -= produced;
            delivered += static_cast<int64_t>(produced);
            if (code == Z_STREAM_END)
                return delivered;
            if (code != Z_OK)
                return code;
        } else {
            if (state.stream.avail_in == 0 && state.compressedRemaining == 0)
                return delivered;
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(space, state.stream.avail_in));
            std::memcpy(out + delivered, state.stream.next_in, n);
            state.runningCrc = static_cast<uint32_t>(crc32(state.runningCrc, out + delivered, n));
            state.stream.next_in += n;
            state.stream.avail_in -= n;
            state.uncompressedRemaining -= n;
            space -= n;
            delivered += n;
        }
    }
    return delivered;
}

int ZipReader::CloseEntry() {
    if (!m_readState)
        return kZipBadParameter;
    ZipReadState& state = *m_readState;
    const int result =
        state.uncompressedRemaining == 0 && state.runningCrc != state.expectedCrc ? kZipCrcMismatch : kZipOk;
    if (state.streamToEnd == 8)
        inflateEnd(&state.stream);
    m_readState.reset();
    return result;
}

bool ZipReader::OpenVolume(uint32_t volume) {
    if (volume == m_currentVolume && m_target.IsOpen())
        return true;
    m_target.Close();
    if (volume == m_centralVolume) {
        // The archive itself, under the name it was opened by (X.ZIP as well as x.zip).
        if (!m_target.OpenRead(m_folder, m_fileName))
            return false;
    } else {
        if (volume > kLastNumberedVolume)
            return false;
        // name.z01 for volume 0; an archive named in capitals has its volumes named NAME.Z01.
        const bool upper = m_fileName.size() >= 4 && m_fileName.at(m_fileName.size() - 3) == QLatin1Char('Z');
        const QString number = QStringLiteral("%1").arg(volume + 1, 2, 10, QLatin1Char('0'));
        const QString preferred = (upper ? QStringLiteral(".Z") : QStringLiteral(".z")) + number;
        const QString other = (upper ? QStringLiteral(".z") : QStringLiteral(".Z")) + number;
        if (!m_target.OpenRead(m_folder, m_baseName + preferred) &&
            !m_target.OpenRead(m_folder, m_baseName + other))
            return false;
    }
    m_currentVolume = volume;
    return true;
}

void ZipReader::Close() {
    if (m_readState)
        CloseEntry();
    m_target.Close();
    m_entries.clear();
}
