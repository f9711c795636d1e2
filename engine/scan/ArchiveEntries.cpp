/*
 * Turns the headers that the ZIP and RAR readers return into ArchiveEntry records and reports how
 * the reading went in an ArchiveListing. Each lister opens its reader and turns the reader's
 * problem into text from the global string table. It then converts every header: the name is made
 * to stay inside the archive, the attributes become Windows bits from a Unix mode or from MS-DOS
 * bits, and the size is clamped. It closes the reader before any entry reaches the callback.
 * ListEntries then drops entries nested too deep and repeated file names, records both, and calls
 * back until the callback returns false.
 */
#include "engine/scan/ArchiveEntries.h"

#include "archive/RarReader.h"
#include "archive/ZipReader.h"
#include "model/Globals.h"
#include "platform/ErrnoText.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kReadOnly = 0x01;
constexpr uint32_t kHidden = 0x02;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixDirectory = 0040000;

// With no slash, lastIndexOf gives -1 and mid(0) tests the whole path: "a/.b" is hidden, ".a/b" is
// not.
bool LastSegmentIsHidden(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.mid(slash + 1).startsWith(QLatin1Char('.'));
}

// A declared size is what the header says; no file holds more than a signed 64-bit size can say.
uint64_t CheckedSize(uint64_t declared) {
    // A header declaring 0xFFFFFFFFFFFFFFFF yields INT64_MAX; any size up to INT64_MAX passes
    // unchanged.
    return std::min<uint64_t>(declared, static_cast<uint64_t>(INT64_MAX));
}

} // namespace

QString ArchiveEntryPath(const QString& name) {
    QStringList kept;
    // "/a//./b/../c/" splits into "", "a", "", ".", "b", "..", "c", ""; only a, b and c are kept,
    // giving "a/b/c", so ".." is dropped instead of climbing out.
    for (const QString& segment : name.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            continue;
        kept << segment;
    }
    return kept.join(QLatin1Char('/'));
}

uint32_t AttributesFromUnixMode(uint32_t mode, bool folder, const QString& name) {
    uint32_t attributes = 0;
    if (folder)
        attributes |= kDirectory;
    // Read-only only when no write bit of owner, group or other is set: 0444 is read-only, 0644 is
    // not.
    if ((mode & 0222) == 0)
        attributes |= kReadOnly;
    if (LastSegmentIsHidden(name))
        attributes |= kHidden;
    return attributes;
}

QString ListedEntryName(const QString& name) {
    const QString path = ArchiveEntryPath(name);
    return path.isEmpty() ? QString(QChar(0xFFFD)) : path;
}

namespace {

// The attributes of an entry made on MS-DOS or Windows: its own bits with the folder bit set by what the
// entry is, and hidden as well when its name begins with a dot.
uint32_t AttributesFromDos(uint32_t attributes, bool folder, const QString& name) {
    // The stored folder bit is cleared first, so a file entry carrying 0x10 loses it and only
    // folder decides.
    attributes = (attributes & ~kDirectory) | (folder ? kDirectory : 0);
    if (LastSegmentIsHidden(name))
        attributes |= kHidden;
    return attributes;
}

ArchiveEntry ZipArchiveEntry(const QString& name, const ZipEntryInfo& info) {
    ArchiveEntry entry;
    // A Unix host with nothing in the high 16 bits is taken as MS-DOS; a zero mode would otherwise
    // mark every such entry read-only.
    const bool unix = IsUnixLikeZipHost(info.hostSystem) && (info.externalAttributes >> 16) != 0;
    const uint32_t mode = info.externalAttributes >> 16;
    // The trailing '/' is tested on the raw name, because ListedEntryName below strips it; the
    // hidden test after it uses the cleaned name.
    entry.folder = (info.externalAttributes & kDirectory) || name.endsWith(QLatin1Char('/')) ||
                   (unix && (mode & kUnixTypeMask) == kUnixDirectory);
    entry.name = ListedEntryName(name);
    if (unix) {
        // Info-ZIP keeps MS-DOS bits in the low byte beside the mode.
        entry.attributes = (info.externalAttributes & 0xFF & ~kDirectory) |
                           AttributesFromUnixMode(mode, entry.folder, entry.name);
    } else {
        entry.attributes = AttributesFromDos(info.externalAttributes, entry.folder, entry.name);
    }
    entry.size = CheckedSize(info.uncompressedSize);
    entry.creationTime = info.creationTime;
    entry.lastWriteTime = info.lastWriteTime;
    entry.lastAccessTime = info.lastAccessTime;
    entry.crc32 = info.crc32;
    return entry;
}

// position is where the reader stood when it failed; a result not named here gives empty text,
// which the callers take as no problem.
QString RarProblem(CAmRarReader::Result result, uint64_t position) {
    const CAmGlobals& g = Globals();
    switch (result) {
    case CAmRarReader::Result::BadData:
        return g.Text(IDS_RAR_HEADER_DAMAGED).arg(position);
    case CAmRarReader::Result::CutShort:
        return g.Text(IDS_RAR_CUT_SHORT).arg(position);
    case CAmRarReader::Result::NotRar:
        return g.Text(IDS_RAR_NO_SIGNATURE);
    case CAmRarReader::Result::EncryptedHeaders:
        return g.Text(IDS_RAR_HEADERS_ENCRYPTED);
    default:
        return {};
    }
}

QString ZipProblemText(const ZipProblem& problem) {
    const CAmGlobals& g = Globals();
    using Kind = ZipProblem::Kind;
    switch (problem.kind) {
    case Kind::kNone:
        return {};
    case Kind::kCannotOpen:
        return g.Text(IDS_ARCHIVE_CANNOT_OPEN).arg(ErrnoText(problem.errorNumber));
    case Kind::kEmptyFile:
        return g.Text(IDS_ARCHIVE_EMPTY_FILE);
    case Kind::kNoEndRecord:
        return g.Text(IDS_ZIP_NO_END_RECORD);
    case Kind::kOnlyEndRecord:
        return g.Text(IDS_ZIP_ONLY_END_RECORD).arg(problem.count);
    case Kind::kEndRecordCutShort:
        return g.Text(IDS_ZIP_END_RECORD_CUT);
    case Kind::kEndRecordDamaged:
        return g.Text(IDS_ZIP_END_RECORD_DAMAGED);
    case Kind::kDirectoryUnreachable:
        return g.Text(IDS_ZIP_DIRECTORY_UNREACHABLE);
    case Kind::kDirectoryDamaged:
        return g.Text(IDS_ZIP_DIRECTORY_DAMAGED).arg(problem.read).arg(problem.count);
    case Kind::kMoreThanCounted:
        return g.Text(IDS_ZIP_MORE_THAN_COUNTED).arg(problem.count);
    case Kind::kDirectoryMoved:
        return g.Text(IDS_ZIP_DIRECTORY_MOVED).arg(problem.at).arg(problem.stored);
    }
    // Reached only for a kind value outside the named ones.
    return {};
}

// Of the file entries listed under one name only the last can have a row (a folder holds a name once):
// the others are left out, and the name is returned once.
QStringList DropRepeatedFiles(std::vector<ArchiveEntry>& entries) {
    // Only files are gathered, so folders are never dropped here.
    std::vector<size_t> files;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].folder)
            files.push_back(i);
    }
    // The stable sort keeps archive order among equal names, so the last stored copy comes last.
    // Example: files "a"(0), "b"(1), "a"(2) sort to 0, 2, 1; the pair 0, 2 matches, so 0 is
    // dropped and 2 is kept.
    std::stable_sort(files.begin(), files.end(),
                     [&](size_t a, size_t b) { return entries[a].name < entries[b].name; });
    QStringList repeated;
    std::vector<bool> dropped(entries.size(), false);
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        if (entries[files[i]].name != entries[files[i + 1]].name)
            continue;
        dropped[files[i]] = true;
        // Equal names are adjacent after the sort, so comparing with the last name added reports
        // three copies of "a" once while dropping two.
        if (repeated.isEmpty() || repeated.constLast() != entries[files[i]].name)
            repeated << entries[files[i]].name;
    }
    if (!repeated.isEmpty()) {
        // Compaction keeps the survivors in their original order.
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!dropped[i])
                entries[kept++] = std::move(entries[i]);
        }
        entries.resize(kept);
    }
    return repeated;
}

// Leaves out the entries nested deeper than kMaxArchiveEntryDepth and returns how many they were.
uint64_t DropTooDeep(std::vector<ArchiveEntry>& entries) {
    const auto tooDeep = [](const ArchiveEntry& entry) {
        // A file "a/b/c" has depth 2, and a folder "a/b" has 1 + 1 = 2; with the limit 1024, 1025
        // levels are dropped.
        return entry.name.count(QLatin1Char('/')) + (entry.folder ? 1 : 0) > kMaxArchiveEntryDepth;
    };
    const auto end = std::remove_if(entries.begin(), entries.end(), tooDeep);
    const auto count = static_cast<uint64_t>(entries.end() - end);
    entries.erase(end, entries.end());
    return count;
}

void ListEntries(std::vector<ArchiveEntry>& entries, const ArchiveEntryCallback& onEntry,
                 ArchiveListing& listing) {
    // Too-deep entries go first, so repeats among them are neither reported nor kept; both counts
    // cover every entry even when the callback stops early.
    listing.tooDeep = DropTooDeep(entries);
    listing.repeated = DropRepeatedFiles(entries);
    for (const ArchiveEntry& entry : entries) {
        if (!onEntry(entry))
            break;
    }
}

} // namespace

ArchiveListing ListZipArchive(const QString& path, const ArchiveEntryCallback& onEntry, ZipEntryTimes times) {
    ZipReader reader;
    ArchiveListing listing;
    listing.opened = reader.Open(path, times);
    // The problem text is kept even when the archive opened, since it may describe an archive that
    // was still listed in full.
    listing.problem = ZipProblemText(reader.Problem());
    listing.entriesMissing = reader.Problem().EntriesMissing();
    if (!listing.opened)
        return listing;
    // Both lists are by name; of one name the headers a later one replaced come first, as stored.
    const ZipEntryList& headers = reader.Entries();
    const std::vector<ZipEntryList::value_type>& superseded = headers.Superseded();
    std::vector<ArchiveEntry> entries;
    entries.reserve(headers.size() + superseded.size());
    auto kept = headers.begin();
    auto replaced = superseded.begin();
    while (kept != headers.end() || replaced != superseded.end()) {
        // Equal names take the superseded header first, so each name's replaced headers precede
        // its kept one. Example: kept {"a", "c"} and superseded {"a"} give a(superseded), a(kept),
        // c, and DropRepeatedFiles keeps the kept one. This relies on both lists ascending.
        const bool takeReplaced =
            replaced != superseded.end() && (kept == headers.end() || !(kept->first < replaced->first));
        const ZipEntryList::value_type& header = takeReplaced ? *replaced++ : *kept++;
        entries.push_back(ZipArchiveEntry(header.first, header.second));
    }
    reader.Close();
    ListEntries(entries, onEntry, listing);
    return listing;
}

ArchiveListing ListRarArchive(const QString& path, const ArchiveEntryCallback& onEntry) {
    CAmRarReader reader;
    ArchiveListing listing;
    // Cleared so that errno after a failed Open comes from this open, not from an earlier call.
    errno = 0;
    const CAmRarReader::Result opened = reader.Open(path);
    // Encrypted headers count as opened but return below with a problem and no entries.
    listing.opened = opened == CAmRarReader::Result::Ok || opened == CAmRarReader::Result::EncryptedHeaders;
    if (opened == CAmRarReader::Result::OpenFailed) {
        listing.problem = Globals().Text(IDS_ARCHIVE_CANNOT_OPEN).arg(ErrnoText(errno));
        listing.entriesMissing = true;
        return listing;
    }
    if (opened != CAmRarReader::Result::Ok) {
        listing.problem = RarProblem(opened, reader.Position());
        listing.entriesMissing = true;
        return listing;
    }
    std::vector<ArchiveEntry> entries;
    RarEntry header;
    CAmRarReader::Result result;
    // Each header is followed by Skip past its data. A failed skip keeps the entry already pushed
    // and names it in the cut-short text.
    while ((result = reader.ReadHeader(header)) == CAmRarReader::Result::Ok) {
        ArchiveEntry entry;
        entry.folder = header.directory; // by the header's flag, whatever the host system
        entry.name = ListedEntryName(header.name);
        if (header.unixHost) {
            entry.attributes = AttributesFromUnixMode(header.attributes, entry.folder, entry.name);
        } else {
            entry.attributes = AttributesFromDos(header.attributes, entry.folder, entry.name);
        }
        entry.size = CheckedSize(header.unpackedSize);
        // The RAR header supplies one time, so all three times take it.
        entry.creationTime = header.modificationTime;
        entry.lastWriteTime = header.modificationTime;
        entry.lastAccessTime = header.modificationTime;
        entry.crc32 = header.crc32;
        entries.push_back(std::move(entry));
        if ((result = reader.Skip()) != CAmRarReader::Result::Ok) {
            listing.problem = Globals().Text(IDS_RAR_DATA_CUT_SHORT).arg(header.name);
            break;
        }
    }
    // When ReadHeader ended the loop, its result gives the text, which is empty for a result
    // RarProblem does not name.
    if (listing.problem.isEmpty())
        listing.problem = RarProblem(result, reader.Position());
    // Any problem text counts as missing entries, whether it came from a header or from a skip.
    listing.entriesMissing = !listing.problem.isEmpty();
    reader.Close();
    ListEntries(entries, onEntry, listing);
    return listing;
}
