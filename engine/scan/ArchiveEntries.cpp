#include "engine/scan/ArchiveEntries.h"

#include "archive/RarReader.h"
#include "archive/ZipReader.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr uint32_t kReadOnly = 0x01;
constexpr uint32_t kHidden = 0x02;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixDirectory = 0040000;

bool IsUnixLikeZipHost(uint8_t host) {
    return host == 3 || host == 19; // Unix, OS X
}

bool LastSegmentIsHidden(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.mid(slash + 1).startsWith(QLatin1Char('.'));
}

// A declared size is what the header says; no file holds more than a signed 64-bit size can say.
uint64_t CheckedSize(uint64_t declared) {
    return std::min<uint64_t>(declared, static_cast<uint64_t>(INT64_MAX));
}

} // namespace

QString ArchiveEntryPath(const QString& name) {
    QStringList kept;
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
    if ((mode & 0222) == 0)
        attributes |= kReadOnly;
    if (LastSegmentIsHidden(name))
        attributes |= kHidden;
    return attributes;
}

bool ListZipArchive(const QString& path, const ArchiveEntryCallback& onEntry) {
    ZipReader reader;
    if (!reader.Open(path))
        return false;
    for (const auto& [name, info] : reader.Entries()) {
        ArchiveEntry entry;
        const bool unix = IsUnixLikeZipHost(info.hostSystem) && (info.externalAttributes >> 16) != 0;
        const uint32_t mode = info.externalAttributes >> 16;
        entry.folder = (info.externalAttributes & kDirectory) || name.endsWith(QLatin1Char('/')) ||
                       (unix && (mode & kUnixTypeMask) == kUnixDirectory);
        entry.name = ArchiveEntryPath(name);
        if (entry.name.isEmpty())
            continue; // a name of nothing but separators and dots
        if (unix) {
            // Info-ZIP keeps MS-DOS bits in the low byte beside the mode.
            entry.attributes = (info.externalAttributes & 0xFF & ~kDirectory) |
                               AttributesFromUnixMode(mode, entry.folder, entry.name);
        } else {
            entry.attributes = info.externalAttributes;
            if (entry.folder)
                entry.attributes |= kDirectory;
            if (LastSegmentIsHidden(entry.name))
                entry.attributes |= kHidden;
        }
        entry.size = CheckedSize(info.uncompressedSize);
        entry.creationTime = info.creationTime;
        entry.lastWriteTime = info.lastWriteTime;
        entry.lastAccessTime = info.lastAccessTime;
        entry.crc32 = info.crc32;
        if (!onEntry(entry))
            break;
    }
    reader.Close();
    return true;
}

bool ListRarArchive(const QString& path, const ArchiveEntryCallback& onEntry) {
    CAmRarReader reader;
    const CAmRarReader::Result opened = reader.Open(path);
    if (opened == CAmRarReader::Result::EncryptedHeaders)
        return true; // opens, lists nothing
    if (opened != CAmRarReader::Result::Ok)
        return false;
    RarEntry header;
    while (reader.ReadHeader(header) == CAmRarReader::Result::Ok) {
        ArchiveEntry entry;
        entry.folder = header.directory; // by the header's flag, whatever the host system
        entry.name = ArchiveEntryPath(header.name);
        if (!entry.name.isEmpty()) {
            if (header.unixHost) {
                entry.attributes = AttributesFromUnixMode(header.attributes, entry.folder, entry.name);
            } else {
                entry.attributes = (header.attributes & ~kDirectory) | (entry.folder ? kDirectory : 0);
                if (LastSegmentIsHidden(entry.name))
                    entry.attributes |= kHidden;
            }
            entry.size = CheckedSize(header.unpackedSize);
            entry.creationTime = header.modificationTime;
            entry.lastWriteTime = header.modificationTime;
            entry.lastAccessTime = header.modificationTime;
            entry.crc32 = header.crc32;
            if (!onEntry(entry))
                break;
        }
        if (reader.Skip() != CAmRarReader::Result::Ok)
            break;
    }
    reader.Close();
    return true;
}
