#include "engine/scan/ArchiveScan.h"

#include "engine/db/DirInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/scan/ArchiveFolders.h"
#include "engine/scan/DirectoryScan.h"
#include "engine/scan/MorFileFind.h"
#include "engine/state/RunServices.h"
#include "model/Globals.h"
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

void ScanArchiveContents(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path,
                         int32_t rootLength, int archiveType, ZipEntryTimes zipTimes) {
    if (archiveType == 1)
        ScanZipArchive(services, scan, path, rootLength, zipTimes);
    else if (archiveType == 2)
        ScanRarArchive(services, scan, path, rootLength);
}

namespace {

// Lists one archive through lister, its folder records kept in memory until its last entry is added.
// An archive that cannot be read in full keeps what was listed and counts as not read.
template <typename Lister>
void ScanArchive(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path, int32_t rootLength,
                 Lister lister) {
    CAmArchiveFolders folders(*services.m_pDb);
    ArchiveListing listing;
    try {
        listing = lister(ToLongPath(path), [&](const ArchiveEntry& entry) {
            AddArchiveEntry(scan, folders, path, entry, rootLength);
            return !services.IsStopRequested();
        });
    } catch (...) {
        folders.StoreChanged(); // what the entries added so far changed
        throw;
    }
    folders.StoreChanged();
    const CAmGlobals& g = Globals();
    const QString step = g.Text(IDS_ARCHIVE_STEP);
    if (!listing.problem.isEmpty()) {
        if (listing.entriesMissing)
            services.m_problems.AddUnread(path, step, listing.problem);
        else
            services.m_problems.Add(path, step, listing.problem);
    }
    for (const QString& name : listing.repeated)
        services.m_problems.Add(JoinPath(path, name), step, g.Text(IDS_ARCHIVE_STORED_TWICE));
    if (listing.tooDeep != 0)
        services.m_problems.Add(path, step,
                                g.Text(IDS_ARCHIVE_TOO_DEEP).arg(kMaxArchiveEntryDepth).arg(listing.tooDeep));
}

} // namespace

void ScanZipArchive(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path, int32_t rootLength,
                    ZipEntryTimes times) {
    ScanArchive(services, scan, path, rootLength,
                [times](const QString& archive, const ArchiveEntryCallback& onEntry) {
                    return ListZipArchive(archive, onEntry, times);
                });
}

void ScanRarArchive(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path,
                    int32_t rootLength) {
    if (services.IsStopRequested())
        return;
    ScanArchive(services, scan, path, rootLength, ListRarArchive);
}

void AddArchiveEntry(CAmDirectoryScan& scan, CAmArchiveFolders& folders, const QString& archivePath,
                     const ArchiveEntry& entry, int32_t rootLength) {
    // The entry's name is a path that stays inside the archive (ArchiveEntryPath).
    const CAmArchiveEntryFind finder(entry);

    // The folders above the entry, from the top down, each made once per run.
    const QStringList segments = entry.name.split(QLatin1Char('/'));
    QString folder = archivePath;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        folder = JoinPath(folder, segments[i]);
        if (!folders.IsListed(folder)) {
            scan.ScanFolder(folder, false, rootLength, 0, &finder, false);
            folders.Remember(folder);
        }
    }

    if (entry.folder) {
        const QString path = JoinPath(archivePath, entry.name);
        if (folders.IsListed(path)) {
            // Made as an implicit folder of an earlier entry: the folder's own entry sets it.
            CDirInfo& record = folders.Record(path);
            scan.SetFolderAttributes(record, &finder);
            record.m_bMatchesFilter = scan.PassesFolderFilters(record) ? 1 : 0;
        } else {
            scan.ScanFolder(path, false, rootLength, 0, &finder, false);
            folders.Remember(path);
        }
        return;
    }
    CDirInfo& record = folders.Record(segments.size() > 1 ? folder : archivePath);
    scan.RecordEntry(record, finder, 0, entry.crc32);
}
