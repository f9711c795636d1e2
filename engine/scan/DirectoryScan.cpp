#include "engine/scan/DirectoryScan.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/scan/ArchiveScan.h"
#include "engine/scan/FolderPrefetch.h"
#include "engine/scan/MorNetFind.h"
#include "engine/state/PerFolderListing.h"
#include "engine/state/ProgressReport.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunServices.h"
#include "engine/state/RunSettings.h"
#include "model/Globals.h"
#include "model/Utilities.h"
#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/HeldDescriptor.h"
#include "platform/OwnNames.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"

#include <QSet>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// The part of a path before its last separator (the whole path when it has none).
QString BeforeLastSeparator(const QString& path) {
    const qsizetype k = path.lastIndexOf(QLatin1Char('/'));
    return k < 0 ? path : path.left(k);
}

// True when folder is the part of path before its last separator (the root for an entry of the root),
// as the parent links of the listing take it.
bool IsFolderOf(const QString& folder, const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && path.size() > 1 && QStringView(path).left(slash == 0 ? 1 : slash) == folder;
}

QByteArray BigEndian(uint32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

} // namespace

CAmDirectoryScan::CAmDirectoryScan(const CAmRunSettings& settings, CAmRunServices& services,
                                   CAmRunCounters& counters)
    : m_settings(settings), m_services(services), m_counters(counters),
      m_filters(settings.m_options.m_fileFilter, settings.m_options.m_dirFilter,
                settings.m_options.m_bDirLinksAsDirs != 0, counters.m_ftListingTime),
      m_pendingFiles(services.m_pDb.get()) {}

int32_t CAmDirectoryScan::RootLength(const QString& path) const {
    const int mode = m_settings.m_options.m_nPathDisplay;
    if (mode == 6)
        return static_cast<int32_t>(path.size());
    if (mode == 2 || mode == 3) {
        // The shortest selected path that holds this one (a folder-boundary prefix, case-sensitive).
        QString top = path;
        for (auto it = m_settings.m_selection.cbegin(); it != m_settings.m_selection.cend(); ++it) {
            if (it.key().size() < top.size() && IsPathInside(path, it.key()))
                top = it.key();
        }
        return static_cast<int32_t>(mode == 2 ? BeforeLastSeparator(top).size() : top.size());
    }
    return static_cast<int32_t>(BeforeLastSeparator(path).size());
}

bool CAmDirectoryScan::ScanSelection() {
    // A listing written in each folder: the folders' identities, and its hidden files that killed runs
    // left, which the run removes.
    const QString perFolderListing = PerFolderListingName(m_settings);
    m_perFolderStaging.reset();
    if (!perFolderListing.isEmpty())
        m_perFolderStaging.emplace(EncodeFileName(perFolderListing));
    std::unique_ptr<CAmFolderPrefetch> prefetch;
    if (m_prefetchFolders) {
        const CAmEvent* stop = m_services.m_hStopEvent;
        try {
            prefetch = std::make_unique<CAmFolderPrefetch>(
                m_prefetchHeldEntries, m_prefetchFolderEntries, [stop] { return stop && stop->IsSet(); },
                SubfolderRule(), KeepFolderForLeftovers());
        } catch (const std::exception&) {
            prefetch.reset(); // no thread to be had: the walk reads every folder itself
        }
    }
    // The reading thread ends with the walk, however the walk ends.
    struct PrefetchScope {
        CAmDirectoryScan& scan;
        CAmFolderPrefetch* prefetch;
        ~PrefetchScope() {
            if (prefetch) {
                prefetch->Stop();
                scan.m_foldersPrefetched += prefetch->FoldersRead();
            }
            scan.m_prefetch = nullptr;
        }
    } scope{*this, prefetch.get()};
    m_prefetch = prefetch.get();
    // The run's own output file, which may lie in a folder it lists, is known by its identity.
    m_outputFile.reset();
    if (struct stat lent{}; m_settings.m_nOutputFd >= 0) {
        if (fstat(m_settings.m_nOutputFd, &lent) == 0)
            m_outputFile = std::make_pair(lent.st_dev, lent.st_ino);
    } else if (FoundEntry output; IsAbsolutePath(m_settings.m_strOutputPath) &&
                                  StatPath(m_settings.m_strOutputPath, output) && output.inode != 0) {
        m_outputFile = std::make_pair(output.device, output.inode);
    }
    m_services.m_folderIdentities.Clear();
    return ScanSelectedPaths();
}

bool CAmDirectoryScan::ScanSelectedPaths() {
    try {
        for (auto it = m_settings.m_selection.cbegin(); it != m_settings.m_selection.cend(); ++it) {
            if (m_services.IsStopRequested())
                break;
            const QString& path = it.key();
            const int archiveType = GetArchiveType(path);
            bool archiveFile = false; // a selected archive: its entries come from the archive scan
            if (!CMorNetFind::IsNetworkKey(path)) {
                FoundEntry entry;
                if (!StatPath(path, entry) && (errno == ENOENT || errno == ENOTDIR)) {
                    // a selected path that does not exist ends the walk
                    m_services.m_problems.Add(path, Globals().Text(IDS_STEP_FINDING_SELECTED_FOLDER),
                                              ErrnoText(errno));
                    return false;
                }
                archiveFile = archiveType != 0 && entry.error == 0 && !(entry.attributes & kAttrDirectory);
            }
            const int32_t rootLength = RootLength(path);
            m_walkRoot = path;
            m_chain.reset();
            m_chainIndex = CAmFolderChainIndex();
            ScanFolder(path, it.value() != kSelectionFolderOnly, rootLength, 0, nullptr, !archiveFile);
            if (archiveType != 0 && m_archiveScan)
                m_archiveScan(*this, path, rootLength, archiveType);
        }
    } catch (const std::exception& e) {
        m_services.m_problems.Add(m_walkRoot, Globals().Text(IDS_STEP_SCANNING),
                                  QString::fromLocal8Bit(e.what()));
        return false;
    }
    return !m_services.IsStopRequested();
}

struct CAmDirectoryScan::PendingFolder {
    QString path;
    CDirInfo folder;
    bool withSubfolders = false;
    int32_t rootLength = 0;
    int32_t level = 0;
    bool scanEntries = false;
    std::shared_ptr<const FolderChain> above; // the walk's chain without this folder
    CMorNetFind find;
    bool more = false; // entries are left to go through
    // Subfolders handed to the read-ahead and not entered (yet), released when this folder is done.
    QSet<QString> hinted;
    QString walkRoot;            // the walk root to go back to once the subfolder being walked is done
    FolderSegmentMatch segments; // of the folder filters, for the folders below
    bool tracked = false;        // the folder is on the walk's chain
};

void CAmDirectoryScan::ScanFolder(const QString& path, bool withSubfolders, int32_t rootLength, int32_t level,
                                  const CMorFileFind* found, bool scanEntries, int64_t parentId) {
    WalkFolders(BeginFolder(path, withSubfolders, rootLength, level, found, scanEntries, parentId));
}

std::unique_ptr<CAmDirectoryScan::PendingFolder>
CAmDirectoryScan::BeginFolder(const QString& path, bool withSubfolders, int32_t rootLength, int32_t level,
                              const CMorFileFind* found, bool scanEntries, int64_t parentId,
                              const PendingFolder* parent) {
    if (m_services.IsStopRequested())
        return nullptr;
    auto pending = std::make_unique<PendingFolder>();
    pending->path = path;
    pending->withSubfolders = withSubfolders;
    pending->rootLength = rootLength;
    pending->level = level;
    pending->scanEntries = scanEntries;
    CDirInfo& folder = pending->folder;
    folder = CDirInfo::LoadByPath(path, m_services.m_pDb.get(), parentId);
    if (folder.m_strPath == path)
        folder.m_strPath = path; // one copy of the text for the whole walk
    folder.m_nTopDirLength = rootLength;
    SetFolderAttributes(folder, found);
    const QString& stored = folder.m_strPath;
    pending->segments =
        parent && IsFolderOf(parent->folder.m_strPath, stored)
            ? m_filters.SegmentMatches(parent->segments, stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1))
            : m_filters.SegmentMatches(stored);
    folder.m_bMatchesFilter = PassesFolderFilters(folder, pending->segments) ? 1 : 0;
    folder.m_nSize = 0;
    folder.m_nFileCount = 0;
    folder.m_nDirCount = 0;
    folder.m_nDirDrawed = 0;
    folder.m_nFileDrawed = 0;
    UpdateDisplayDepthRange(folder);
    if (scanEntries || m_perFolderStaging) {
        // The folder's identity, so that no link below leads back into it, and that its listing goes
        // into this folder.
        dev_t device = 0;
        ino_t inode = 0;
        if (found && found->Found().inode != 0) {
            device = found->Found().device;
            inode = found->Found().inode;
        } else if (FoundEntry self; !CMorNetFind::IsNetworkKey(path) && StatPath(path, self)) {
            device = self.device;
            inode = self.inode;
        }
        if (m_perFolderStaging && inode != 0 && folder.m_nId != 0)
            m_services.m_folderIdentities.Record(folder.m_nId, device, inode);
        if (!scanEntries)
            return pending;
        pending->above = m_chain;
        if (inode != 0) {
            m_chain = std::make_shared<const FolderChain>(FolderChain{device, inode, m_chain, path});
            m_chainIndex.Push(m_chain.get());
            pending->tracked = true;
        }
        StartEntries(*pending);
    }
    return pending;
}

void CAmDirectoryScan::WalkFolders(std::unique_ptr<PendingFolder> top) {
    if (!top)
        return;
    std::vector<std::unique_ptr<PendingFolder>> stack;
    const auto push = [&](std::unique_ptr<PendingFolder> folder) {
        m_walkPathCharacters += static_cast<size_t>(folder->path.size());
        stack.push_back(std::move(folder));
    };
    push(std::move(top));
    while (!stack.empty()) {
        if (std::unique_ptr<PendingFolder> child =
                stack.back()->scanEntries ? NextEntries(*stack.back()) : nullptr) {
            push(std::move(child));
            continue;
        }
        const std::unique_ptr<PendingFolder> done = std::move(stack.back());
        stack.pop_back();
        m_walkPathCharacters -= static_cast<size_t>(done->path.size());
        if (stack.empty()) {
            EndFolder(*done); // a failure here ends the walk of the selected path
            return;
        }
        try {
            EndFolder(*done);
            if (m_prefetch)
                m_prefetch->Release(done->path); // nothing once claimed; else the walk stopped before it
        } catch (const std::exception& e) {
            // The parent goes on with its next entry.
            m_services.m_problems.Add(done->path, Globals().Text(IDS_STEP_SCANNING),
                                      QString::fromLocal8Bit(e.what()));
        }
        m_walkRoot = stack.back()->walkRoot;
    }
}

void CAmDirectoryScan::EndFolder(PendingFolder& pending) {
    if (pending.scanEntries) {
        if (pending.tracked)
            m_chainIndex.Pop(m_chain.get());
        m_chain = pending.above;
        WritePendingFiles(pending.path, pending.folder);
        pending.find.Close();
        if (m_prefetch) {
            for (const QString& child : pending.hinted)
                m_prefetch->Release(child);
        }
    }
    ++m_counters.m_nFoldersTotal;
    pending.folder.Store();
}

void CAmDirectoryScan::SetFolderAttributes(CDirInfo& folder, const CMorFileFind* found) const {
    FoundEntry entry;
    if (found) {
        entry = found->Found();
    } else if (CMorNetFind::IsNetworkKey(folder.m_strPath) || !StatPath(folder.m_strPath, entry)) {
        folder.m_strAttributes = QStringLiteral("-----");
        return;
    }
    folder.m_strAttributes = AttributeText(entry.attributes);
    folder.m_ftCreationDate = entry.creationTime;
    folder.m_ftLastAccessDate = entry.lastAccessTime;
    folder.m_ftLastWriteDate = entry.lastWriteTime;
}

bool CAmDirectoryScan::PassesFolderFilters(const CDirInfo& folder,
                                           std::optional<FolderSegmentMatch> segments) const {
    FolderFacts facts;
    facts.segments = segments;
    facts.path = folder.m_strPath;
    facts.attributes = folder.m_strAttributes;
    facts.creationTime = folder.m_ftCreationDate;
    facts.lastWriteTime = folder.m_ftLastWriteDate;
    facts.lastAccessTime = folder.m_ftLastAccessDate;
    return m_filters.PassesFolderFilters(facts);
}

void CAmDirectoryScan::UpdateDisplayDepthRange(const CDirInfo& folder) {
    const QString display =
        m_services.m_pDb->DisplayedPath(folder.m_nTopDirLength, folder.m_strPath) + QLatin1Char('/');
    int32_t depth = static_cast<int32_t>(display.count(QLatin1Char('/')));
    if (display.startsWith(QLatin1Char('/')) && (display.size() < 2 || display[1] != QLatin1Char('/')))
        depth -= 1;
    if (display.contains(QLatin1String("//")))
        depth -= 2;
    m_counters.m_nMaxDisplayDepth = std::max(m_counters.m_nMaxDisplayDepth, depth);
}

FolderListing CAmDirectoryScan::TakeListing(const QString& path, bool withSubfolders, int32_t level,
                                            std::vector<QString>& hinted) {
    std::optional<std::vector<QString>> hintedBelow;
    std::optional<FolderListing> listing = m_prefetch->Claim(path, &hintedBelow);
    if (listing && hintedBelow) {
        hinted = std::move(*hintedBelow); // the thread hinted them by the same rule
        return std::move(*listing);
    }
    if (!listing)
        listing = ReadFolderListing(
            path, m_prefetchFolderEntries, [this] { return m_services.IsStopRequested(); }, nullptr, nullptr,
            KeepFolderForLeftovers());
    const std::vector<CAmSubfolderRule::Subfolder> subfolders =
        SubfoldersToEnter(*listing, withSubfolders, level);
    m_prefetch->Hint(subfolders);
    for (const CAmSubfolderRule::Subfolder& subfolder : subfolders)
        hinted.push_back(subfolder.path);
    return std::move(*listing);
}

CAmSubfolderRule CAmDirectoryScan::SubfolderRule() const {
    const ListingOptions& options = m_settings.m_options;
    return CAmSubfolderRule(options.m_bDirLinksAsDirs != 0, options.m_bLimitRecursion != 0,
                            options.m_nRecursionLevel);
}

std::vector<CAmSubfolderRule::Subfolder>
CAmDirectoryScan::SubfoldersToEnter(const FolderListing& listing, bool withSubfolders, int32_t level) const {
    if (!withSubfolders)
        return {};
    return SubfolderRule().SubfoldersToEnter(listing,
                                             WalkPosition{level, m_walkRoot, m_chain, &m_chainIndex});
}

void CAmDirectoryScan::StartEntries(PendingFolder& pending) {
    const QString& path = pending.path;
    try {
        errno = 0;
        if (m_prefetch && IsAbsolutePath(path)) {
            std::vector<QString> hinted;
            FolderListing listing = TakeListing(path, pending.withSubfolders, pending.level, hinted);
            pending.hinted.reserve(static_cast<qsizetype>(hinted.size()));
            for (QString& child : hinted)
                pending.hinted.insert(std::move(child));
            if (listing.folder == path)
                listing.folder = path; // the same text, kept once
            if (m_prefetchInStep)
                m_prefetch->WaitUntilIdle();
            pending.more = pending.find.FindFile(std::move(listing));
        } else {
            pending.more = pending.find.FindNetFile(JoinPath(path, QStringLiteral("*.*")));
        }
        if (!pending.more && errno != 0 && errno != ENOENT)
            m_services.m_problems.AddUnread(path, Globals().Text(IDS_STEP_READING_FOLDER), ErrnoText(errno));
    } catch (const std::exception& e) {
        pending.more = false;
        m_services.m_problems.Add(path, Globals().Text(IDS_STEP_READING_FOLDER),
                                  QString::fromLocal8Bit(e.what()));
    }
}

std::unique_ptr<CAmDirectoryScan::PendingFolder> CAmDirectoryScan::NextEntries(PendingFolder& pending) {
    const QString& path = pending.path;
    CMorNetFind& find = pending.find;
    try {
        while (pending.more) {
            if (m_services.IsStopRequested()) {
                pending.more = false;
                break;
            }
            pending.more = find.FindNextFile();
            if (!find.IsNetworkEnumeration() && find.IsDots())
                continue;
            const QString name = find.GetFileName();
            const int archiveType = GetArchiveType(name);
            QueueEntry(path, pending.folder, find, archiveType);
            if (ProgressReportDue(m_counters, m_services)) // the joined path is only needed then
                ReportProgress(m_counters, m_services, m_settings.m_options, JoinPath(path, name),
                               m_counters.m_nFilesTotal, m_counters.m_nFilesTotal, m_counters.m_nFoldersTotal,
                               m_counters.m_nFoldersTotal, m_counters.m_nBytesTotal,
                               m_counters.m_nBytesTotal);
            if (!m_pendingFiles.Empty() &&
                (find.IsDirectoryToEnter(m_settings.m_options.m_bDirLinksAsDirs != 0) ||
                 IsContainerEntry(find, archiveType)))
                WritePendingFiles(path, pending.folder);
            if (std::unique_ptr<PendingFolder> child = EnterSubfolder(pending, find, archiveType))
                return child;
        }
    } catch (const std::exception& e) {
        // The rest of this folder is skipped; its record is still written.
        pending.more = false;
        m_services.m_problems.Add(path, Globals().Text(IDS_STEP_READING_FOLDER),
                                  QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}

bool CAmDirectoryScan::IsContainerEntry(const CMorFileFind& entry, int archiveType) const {
    if (entry.Found().special)
        return false;
    if (m_settings.m_options.m_bDirLinksAsDirs ? entry.IsDirectory()
                                               : entry.IsDirectory() && !entry.IsReparsePoint())
        return !IsLoopLink(entry.Found()); // a link back into a folder above is listed as the link
    return m_settings.m_options.m_bArchivesAsDirs && archiveType != 0;
}

bool CAmDirectoryScan::IsContainerEntry(const FoundEntry& entry, int archiveType) const {
    if (entry.special)
        return false;
    if (IsDirectoryToEnter(entry, m_settings.m_options.m_bDirLinksAsDirs != 0))
        return !IsLoopLink(entry); // a link back into a folder above is listed as the link
    return m_settings.m_options.m_bArchivesAsDirs && archiveType != 0;
}

bool CAmDirectoryScan::IsLoopLink(const FoundEntry& entry) const {
    return (entry.attributes & kAttrReparsePoint) && LoopTarget(entry);
}

void CAmDirectoryScan::DeleteFileRows(int64_t folderId, const QString& name, const QString& path) {
    for (const ListingStatement which : {STMT_FILE_PROPERTIES_DELETE, STMT_FILE_DELETE}) {
        sqlite3_stmt* statement = m_services.m_pDb->Statement(which);
        if (!statement)
            continue;
        BindId(statement, 1, folderId);
        BindText(statement, 2, name);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        if (!done)
            m_services.m_problems.Add(path, Globals().Text(IDS_STEP_REMOVING_FILE_ROWS),
                                      QString::fromUtf8(sqlite3_errmsg(m_services.m_pDb->Connection())));
        sqlite3_reset(statement);
        if (!done)
            return; // the file row stays with its properties
    }
}

CAmDirectoryScan::EntryRow CAmDirectoryScan::RowOfEntry(const CDirInfo& folder, const CMorFileFind& entry,
                                                        int archiveType) const {
    const FoundEntry& found = entry.Found();
    if (IsRunOutput(found))
        return EntryRow::None; // being written by this run: neither listed nor counted
    if (!m_filters.PassesFilters(found) || IsContainerEntry(entry, archiveType) ||
        IsRemovedLeftover(folder, entry))
        return EntryRow::Deleted;
    return EntryRow::Written;
}

int64_t CAmDirectoryScan::StoredSize(const CMorFileFind& entry) {
    const FoundEntry& found = entry.Found();
    if (found.error == 0)
        return static_cast<int64_t>(std::min<uint64_t>(found.size, INT64_MAX));
    // Listed, but nothing is known of it: its size and dates stay empty.
    m_services.m_problems.AddUnread(entry.GetFilePath(), Globals().Text(IDS_STEP_EXAMINING_FILE),
                                    ErrnoText(found.error));
    return kUnknownSize;
}

void CAmDirectoryScan::CountWritten(CDirInfo& folder, int64_t storedSize) {
    const int64_t size = std::max<int64_t>(storedSize, 0); // an unknown size counts nothing
    folder.m_nFileCount += 1;
    folder.m_nSize = SaturatingAdd(folder.m_nSize, size);
    m_counters.m_nFilesTotal += 1;
    m_counters.m_nBytesTotal = SaturatingAdd(m_counters.m_nBytesTotal, static_cast<uint64_t>(size));
}

bool CAmDirectoryScan::RecordEntry(CDirInfo& folder, const CMorFileFind& entry, int archiveType,
                                   std::optional<uint32_t> crc) {
    const EntryRow row = RowOfEntry(folder, entry, archiveType);
    if (row == EntryRow::Deleted)
        DeleteFileRows(folder.m_nId, entry.GetFileName(), entry.GetFilePath());
    if (row != EntryRow::Written)
        return false;
    const FoundEntry& found = entry.Found();
    CFileInfo file(entry.GetFileName(), folder.m_nId, m_services.m_pDb.get());
    file.m_nSize = StoredSize(entry);
    file.m_ftCreationDate = found.creationTime;
    file.m_ftLastAccessDate = found.lastAccessTime;
    file.m_ftLastWriteDate = found.lastWriteTime;
    file.m_strAttributes = AttributeText(found.attributes);
    file.m_bIsFolder = 0;
    if (crc)
        file.m_digests[DIGEST_CRC32] = BigEndian(*crc);
    if (!file.Store()) {
        // Not in the listing, so not in its totals either.
        m_services.m_problems.Add(entry.GetFilePath(), Globals().Text(IDS_STEP_RECORDING_FILE),
                                  QString::fromUtf8(sqlite3_errmsg(m_services.m_pDb->Connection())));
        return false;
    }
    CountWritten(folder, file.m_nSize);
    return true;
}

void CAmDirectoryScan::QueueEntry(const QString& path, CDirInfo& folder, const CMorFileFind& entry,
                                  int archiveType) {
    if (!m_pendingFiles.Enabled()) {
        RecordEntry(folder, entry, archiveType);
        return;
    }
    const EntryRow row = RowOfEntry(folder, entry, archiveType);
    if (row == EntryRow::Deleted) {
        const QString name = entry.GetFileName();
        if (m_pendingFiles.Holds(name))
            WritePendingFiles(path, folder); // the deletion comes after the write, as it came
        DeleteFileRows(folder.m_nId, name, entry.GetFilePath());
    }
    if (row != EntryRow::Written)
        return;
    const FoundEntry& found = entry.Found();
    m_pendingFiles.Add(folder.m_nId, entry.GetFileName(), StoredSize(entry), found.creationTime,
                       found.lastWriteTime, found.lastAccessTime, AttributeText(found.attributes));
    if (m_pendingFiles.Full())
        WritePendingFiles(path, folder);
}

void CAmDirectoryScan::WritePendingFiles(const QString& path, CDirInfo& folder) {
    m_pendingFiles.Write([&](const CFileInfo& row, bool written) {
        if (written) {
            CountWritten(folder, row.m_nSize);
            return;
        }
        // Not in the listing, so not in its totals either.
        m_services.m_problems.Add(JoinPath(path, row.m_strName), Globals().Text(IDS_STEP_RECORDING_FILE),
                                  QString::fromUtf8(sqlite3_errmsg(m_services.m_pDb->Connection())));
    });
}

bool CAmDirectoryScan::IsRunOutput(const FoundEntry& found) const {
    return m_outputFile && found.inode != 0 && !(found.attributes & kAttrReparsePoint) &&
           std::make_pair(found.device, found.inode) == *m_outputFile;
}

bool CAmDirectoryScan::IsLeftoverName(const CAmStagingName& staging, const char* name,
                                      const FoundEntry& found) {
    // An entry on disk (a file inside an archive has no inode), by its name: the rest is asked of the
    // file system.
    return found.inode != 0 && !found.special && !(found.attributes & (kAttrDirectory | kAttrReparsePoint)) &&
           name[0] == '.' && staging.Matches(name);
}

KeepFolderFor CAmDirectoryScan::KeepFolderForLeftovers() const {
    if (!m_perFolderStaging)
        return {};
    return [staging = *m_perFolderStaging](const char* name, const FoundEntry& found) {
        return IsLeftoverName(staging, name, found);
    };
}

bool CAmDirectoryScan::IsRemovedLeftover(const CDirInfo& folder, const CMorFileFind& entry) const {
    if (!m_perFolderStaging || !entry.Found().name.startsWith(QLatin1Char('.')))
        return false;
    const std::string name = EncodeFileName(entry.Found().name);
    if (!IsLeftoverName(*m_perFolderStaging, name.c_str(), entry.Found()))
        return false;
    if (m_beforeLeftoverRemoval)
        m_beforeLeftoverRemoval(entry);
    // In the folder the entry was read from, however its path leads by now. Where the search no longer
    // holds that folder (read ahead and closed since), its path is opened again as the folder's listing
    // opens it, and taken only where it still leads to the folder listed: the listing would remove the
    // file there all the same.
    int folderFd = entry.FolderDescriptor();
    CAmHeldDescriptor reopened;
    if (folderFd < 0) {
        reopened = CAmHeldDescriptor(
            OpenLongPath(EncodeFileName(folder.m_strPath), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_services.m_folderIdentities.IsFolder(folder.m_nId, reopened.Get()))
            return false;
        folderFd = reopened.Get();
    }
    // A killed run's file: this user's regular file that nobody holds locked (a writer locks its file
    // while it lives).
    return RemoveUnownedFileAt(folderFd, name);
}

const QString* CAmDirectoryScan::LoopTarget(const FoundEntry& found) const {
    if (!(found.attributes & kAttrDirectory) || found.inode == 0)
        return nullptr;
    const FolderChain* target = m_chainIndex.Find(found.device, found.inode);
    return target ? &target->path : nullptr;
}

bool CAmDirectoryScan::EntersEntry(const FoundEntry& found, const QString& child, int archiveType,
                                   bool withSubfolders, int32_t level) const {
    return withSubfolders && IsContainerEntry(found, archiveType) &&
           SubfolderRule().Allows(found, child, WalkPosition{level, m_walkRoot, m_chain, &m_chainIndex});
}

std::unique_ptr<CAmDirectoryScan::PendingFolder>
CAmDirectoryScan::EnterSubfolder(PendingFolder& parent, const CMorFileFind& entry, int archiveType) {
    const ListingOptions& options = m_settings.m_options;
    const int32_t level = parent.level;
    if (!parent.withSubfolders || (options.m_bLimitRecursion && level >= options.m_nRecursionLevel))
        return nullptr;
    const QString* ancestor = nullptr;
    if (entry.IsDirectoryToEnter(options.m_bDirLinksAsDirs != 0))
        ancestor = LoopTarget(entry.Found());
    if (!ancestor && !IsContainerEntry(entry, archiveType))
        return nullptr;
    parent.walkRoot = m_walkRoot;
    try {
        const QString child = entry.GetFilePath();
        const FoundEntry& found = entry.Found();
        const int64_t parentId = IsFolderOf(parent.folder.m_strPath, child) ? parent.folder.m_nId : 0;
        if (ancestor) {
            // Listed (a link as a file row, a folder as a folder without entries), never walked again.
            m_services.m_problems.Add(child, Globals().Text(IDS_STEP_NOT_ENTERED),
                                      Globals().Text(IDS_LEADS_BACK_INTO).arg(*ancestor));
            if (!entry.IsReparsePoint())
                ScanFolder(child, true, parent.rootLength, level + 1, &entry, false, parentId);
            return nullptr;
        }
        if (!EntersEntry(found, child, archiveType, parent.withSubfolders, level))
            return nullptr;
        if (found.networkItem)
            m_walkRoot = child; // a share chosen through its network level counts as selected
        // An archive gets its folder row here; its entries come from the archive scan below.
        const bool isFolder = entry.IsDirectoryToEnter(options.m_bDirLinksAsDirs != 0);
        if (isFolder && m_walkPathCharacters + static_cast<size_t>(child.size()) > m_maxWalkPathCharacters) {
            // Listed as a folder without entries: deeper, the walk's paths would outgrow the memory.
            m_services.m_problems.AddUnread(
                child, Globals().Text(IDS_STEP_NOT_ENTERED),
                Globals().Text(IDS_WALK_PATHS_TOO_LONG).arg(m_maxWalkPathCharacters));
            ScanFolder(child, true, parent.rootLength, level + 1, &entry, false, parentId);
        } else if (isFolder) {
            // Walked next, on the walk's stack; the walk root goes back once it is done.
            if (std::unique_ptr<PendingFolder> folder =
                    BeginFolder(child, true, parent.rootLength, level + 1, &entry, true, parentId, &parent)) {
                parent.hinted.remove(child); // released once walked
                return folder;
            }
            if (m_prefetch)
                m_prefetch->Release(child);
        } else {
            ScanFolder(child, true, parent.rootLength, level + 1, &entry, false, parentId);
            if (m_archiveScan)
                m_archiveScan(*this, child, parent.rootLength, archiveType);
        }
    } catch (const std::exception& e) {
        // This child is skipped; the parent goes on with its next entry.
        m_services.m_problems.Add(entry.GetFilePath(), Globals().Text(IDS_STEP_SCANNING),
                                  QString::fromLocal8Bit(e.what()));
    }
    m_walkRoot = parent.walkRoot;
    return nullptr;
}

bool ScanSelection(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters) {
    CAmDirectoryScan scan(settings, services, counters);
    // The local headers of ZIP entries are read only for the times that the listing uses.
    const ZipEntryTimes zipTimes =
        settings.m_options.UsesCreationOrAccessTimes() ? ZipEntryTimes::kAll : ZipEntryTimes::kModification;
    scan.m_archiveScan = [&services, zipTimes](CAmDirectoryScan& walk, const QString& path,
                                               int32_t rootLength, int type) {
        ScanArchiveContents(services, walk, path, rootLength, type, zipTimes);
    };
    return scan.ScanSelection();
}
