#pragma once

#include "engine/db/FileRowBatch.h"
#include "engine/scan/FileFilters.h"
#include "engine/scan/MorFileFind.h"
#include "engine/scan/SubfolderRule.h"
#include "platform/OwnNames.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

class CAmFolderPrefetch;
struct CAmRunCounters;
struct CAmRunServices;
struct CAmRunSettings;
class CDirInfo;

// The walk of the scan phase: every path of the engine's selection into the listing database, one
// folder record per folder visited and one file record per file that passes the file filters.
// Runs on the listing worker with its settings, its services (database, stop event, problem log,
// progress channel) and its counters.
class CAmDirectoryScan {
public:
    // Walks the contents of a ZIP (1) or RAR (2) archive at path as folders.
    using ArchiveScan =
        std::function<void(CAmDirectoryScan& scan, const QString& path, int32_t rootLength, int archiveType)>;

    CAmDirectoryScan(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters);

    // The whole selection; true when the walk ended without the stop event being set. A selected path
    // that does not exist, or a failure at the level of a selected path, ends the walk with false.
    bool ScanSelection();

    // One folder: its record (found or inserted by path), its attributes and folder filter, and unless
    // scanEntries is false its entries. found is the entry of the folder in its parent, or null for a
    // selected path; parentId the folder whose entries the walk came from, when its path is the one
    // before this path's last separator (0 otherwise: the link is then found by path after the scan).
    void ScanFolder(const QString& path, bool withSubfolders, int32_t rootLength, int32_t level,
                    const CMorFileFind* found, bool scanEntries, int64_t parentId = 0);
    // One entry of a folder: a file record when it passes the file filters and is no container; else
    // the rows a file of that name left from an earlier run are deleted. True when a record was written.
    bool RecordEntry(CDirInfo& folder, const CMorFileFind& entry, int archiveType,
                     std::optional<uint32_t> crc = std::nullopt);
    // Whether the entry is entered like a folder (a directory, a directory link by its option, an
    // archive by its option). FIFOs, sockets and devices never are: they are never opened; nor is a
    // link that leads back into a folder the walk is in.
    bool IsContainerEntry(const CMorFileFind& entry, int archiveType) const;
    bool IsContainerEntry(const FoundEntry& entry, int archiveType) const;
    // segments: the matches of the folder's path segments when known already; else the filters find them.
    bool PassesFolderFilters(const CDirInfo& folder,
                             std::optional<FolderSegmentMatch> segments = std::nullopt) const;
    void SetFolderAttributes(CDirInfo& folder, const CMorFileFind* found) const;
    void UpdateDisplayDepthRange(const CDirInfo& folder);

    // The root prefix length of a selected path by the path display mode.
    int32_t RootLength(const QString& path) const;

    const CAmFileFilters& Filters() const { return m_filters; }

    // The archive walks; none by default, so that archives are then folders without entries.
    ArchiveScan m_archiveScan;

    // Folders are read ahead of the walk on a thread of its own, within these bounds; off, the walk
    // reads every folder itself.
    bool m_prefetchFolders = true;
    size_t m_prefetchHeldEntries = 65536;   // entries read ahead and not yet walked
    size_t m_prefetchFolderEntries = 16384; // entries of one folder read ahead, the rest as the walk goes
    // After each hint the walk waits until the thread has read what it can (for tests: every hinted
    // folder then comes from the thread).
    bool m_prefetchInStep = false;
    // The walk enters no folder whose path would bring the paths of the folders it is in past this
    // many characters (they stay in memory until the deepest is done); such a folder is listed without
    // its entries and reported.
    size_t m_maxWalkPathCharacters = size_t{1} << 29;
    // Called with an entry that is named like a hidden file a killed run left, before it is removed (for
    // tests: what may happen to its folder meanwhile).
    std::function<void(const CMorFileFind& entry)> m_beforeLeftoverRemoval;
    // Folders the read-ahead thread read in the walks so far.
    uint64_t FoldersPrefetched() const { return m_foldersPrefetched; }

private:
    bool ScanSelectedPaths();
    // The listing of the folder being scanned (at level), from the read-ahead or read here; hinted gets
    // the subfolders handed to the read-ahead for it.
    FolderListing TakeListing(const QString& path, bool withSubfolders, int32_t level,
                              std::vector<QString>& hinted);
    CAmSubfolderRule SubfolderRule() const;
    // The subfolders of the folder being scanned (at level) that the walk will enter.
    std::vector<CAmSubfolderRule::Subfolder> SubfoldersToEnter(const FolderListing& listing,
                                                               bool withSubfolders, int32_t level) const;
    // Whether the walk enters an entry found in a folder of the given level; child is the entry's path.
    bool EntersEntry(const FoundEntry& found, const QString& child, int archiveType, bool withSubfolders,
                     int32_t level) const;
    // A folder whose entries the walk is going through: what each level of the walk holds.
    struct PendingFolder;
    // The folder's record and, unless scanEntries is false, the start of its search, as a pending folder;
    // null when the walk is to stop.
    std::unique_ptr<PendingFolder> BeginFolder(const QString& path, bool withSubfolders, int32_t rootLength,
                                               int32_t level, const CMorFileFind* found, bool scanEntries,
                                               int64_t parentId, const PendingFolder* parent = nullptr);
    // Starts the search of a pending folder's entries.
    void StartEntries(PendingFolder& pending);
    // Goes on with a pending folder's entries; a subfolder to enter next (its entries not yet read), or
    // null when the folder's entries are done.
    std::unique_ptr<PendingFolder> NextEntries(PendingFolder& pending);
    // Ends the search of a pending folder and writes its record.
    void EndFolder(PendingFolder& pending);
    // A begun folder (none when null) and every folder below it, depth first, on a stack of pending
    // folders instead of the thread's own stack, so that any depth can be walked.
    void WalkFolders(std::unique_ptr<PendingFolder> top);
    // The subfolder an entry of the pending folder leads into, or null: a loop or an archive is handled
    // here, the entry's folder is returned to be walked.
    std::unique_ptr<PendingFolder> EnterSubfolder(PendingFolder& parent, const CMorFileFind& entry,
                                                  int archiveType);
    // The folder above that a directory entry leads back into (a loop), or null.
    const QString* LoopTarget(const FoundEntry& found) const;
    bool IsLoopLink(const FoundEntry& entry) const;
    // Whether the entry is the file this run writes its listing to.
    bool IsRunOutput(const FoundEntry& found) const;
    // Whether the entry of folder is a hidden file of the listing in each folder that a killed run of this
    // user left, which is removed here and left out (no other file named like one is left out).
    bool IsRemovedLeftover(const CDirInfo& folder, const CMorFileFind& entry) const;
    // Whether an entry (its name as bytes) is named like such a file of the listing in each folder.
    static bool IsLeftoverName(const CAmStagingName& staging, const char* name, const FoundEntry& found);
    // Which folders a listing keeps open for their leftovers: none unless the run writes such listings.
    KeepFolderFor KeepFolderForLeftovers() const;
    // Deletes the rows of a name in the folder (its properties first); a refused delete is a problem of the
    // run under path, and leaves the rest.
    void DeleteFileRows(int64_t folderId, const QString& name, const QString& path);
    // What becomes of an entry's file row: none (the run's own output), the rows of its name deleted (a
    // file the filters leave out, or an entry entered as a folder), or written.
    enum class EntryRow { None, Deleted, Written };
    EntryRow RowOfEntry(const CDirInfo& folder, const CMorFileFind& entry, int archiveType) const;
    // The size a file row stores: kUnknownSize, noted as a problem, for an entry that was not examined.
    int64_t StoredSize(const CMorFileFind& entry);
    // Adds a written file row to its folder's and the run's totals.
    void CountWritten(CDirInfo& folder, int64_t storedSize);
    // An entry of a folder being scanned (at path): like RecordEntry, but a file row may wait in the
    // batch of pending rows until WritePendingFiles.
    void QueueEntry(const QString& path, CDirInfo& folder, const CMorFileFind& entry, int archiveType);
    // Writes the pending file rows of the folder at path, which go before any other file row: before a
    // subfolder or an archive is entered and when the folder's entries end.
    void WritePendingFiles(const QString& path, CDirInfo& folder);

    const CAmRunSettings& m_settings;
    CAmRunServices& m_services;
    CAmRunCounters& m_counters;
    CAmFileFilters m_filters;
    // The folders from the selected path down to the one being scanned.
    std::shared_ptr<const FolderChain> m_chain;
    CAmFolderChainIndex m_chainIndex; // the folders of m_chain by identity
    // The selected path, or below a network level the share being walked: what the user chose.
    QString m_walkRoot;
    // (device, inode) of the run's output file while the walk runs, when it exists.
    std::optional<std::pair<dev_t, ino_t>> m_outputFile;
    // The hidden names of the listing written in each folder, when the run writes one.
    std::optional<CAmStagingName> m_perFolderStaging;
    CAmFolderPrefetch* m_prefetch = nullptr; // during ScanSelection when folders are read ahead
    CAmFileRowBatch m_pendingFiles;          // file rows of the folder being scanned, not yet written
    uint64_t m_foldersPrefetched = 0;
    size_t m_walkPathCharacters = 0; // of the folders on the walk's stack
};

// The walk of a run's selection (the scan phase's step); false when the walk did not complete.
bool ScanSelection(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters);
