#include "engine/scan/ArchiveScan.h"

#include "engine/db/DirInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "engine/scan/MorFileFind.h"
#include "platform/Paths.h"

#include <QStringList>

namespace {

// A finder that holds one archive entry: its attribute, time, size and name queries answer for the
// entry, and it never searches anything on disk.
class CAmArchiveEntryFind : public CMorFileFind {
public:
    explicit CAmArchiveEntryFind(const ArchiveEntry& entry) {
        FoundEntry found;
        found.name = entry.name.section(QLatin1Char('/'), -1);
        found.attributes = entry.attributes;
        found.size = entry.size;
        found.creationTime = entry.creationTime;
        found.lastAccessTime = entry.lastAccessTime;
        found.lastWriteTime = entry.lastWriteTime;
        SetFound(found);
    }
};

} // namespace

void ScanArchiveContents(CAmListingEngine& engine, CAmDirectoryScan& scan, const QString& path,
                         int32_t rootLength, int archiveType) {
    if (archiveType == 1)
        ScanZipArchive(engine, scan, path, rootLength);
    else if (archiveType == 2)
        ScanRarArchive(engine, scan, path, rootLength);
}

void ScanZipArchive(CAmListingEngine& engine, CAmDirectoryScan& scan, const QString& path,
                    int32_t rootLength) {
    ListZipArchive(ToLongPath(path), [&](const ArchiveEntry& entry) {
        AddArchiveEntry(engine, scan, path, entry, rootLength);
        return !engine.IsStopRequested();
    });
}

void ScanRarArchive(CAmListingEngine& engine, CAmDirectoryScan& scan, const QString& path,
                    int32_t rootLength) {
    if (engine.IsStopRequested())
        return;
    ListRarArchive(ToLongPath(path), [&](const ArchiveEntry& entry) {
        AddArchiveEntry(engine, scan, path, entry, rootLength);
        return !engine.IsStopRequested();
    });
}

void AddArchiveEntry(CAmListingEngine& engine, CAmDirectoryScan& scan, const QString& archivePath,
                     const ArchiveEntry& entry, int32_t rootLength) {
    // The entry's name is a path that stays inside the archive (ArchiveEntryPath).
    const CAmArchiveEntryFind finder(entry);
    CAmListingDb& db = *engine.m_pDb;

    // The folders above the entry, from the top down, each made once per run.
    const QStringList segments = entry.name.split(QLatin1Char('/'));
    QString folder = archivePath;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        folder = JoinPath(folder, segments[i]);
        if (!db.IsFolderListed(folder))
            scan.ScanFolder(folder, false, rootLength, 0, &finder, false);
    }

    if (entry.folder) {
        const QString path = JoinPath(archivePath, entry.name);
        if (db.IsFolderListed(path)) {
            // Made as an implicit folder of an earlier entry: the folder's own entry sets it.
            CDirInfo record = CDirInfo::LoadByPath(path, &db);
            scan.SetFolderAttributes(record, &finder);
            record.m_bMatchesFilter = scan.PassesFolderFilters(record) ? 1 : 0;
            record.Store();
        } else {
            scan.ScanFolder(path, false, rootLength, 0, &finder, false);
        }
        return;
    }
    CDirInfo record = CDirInfo::LoadByPath(segments.size() > 1 ? folder : archivePath, &db);
    scan.RecordEntry(record, finder, 0, entry.crc32);
    record.Store();
}
