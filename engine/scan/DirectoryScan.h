#pragma once

#include "engine/scan/FileFilters.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

class CAmListingEngine;
class CDirInfo;
class CMorFileFind;

// The walk of the scan phase: every path of the engine's selection into the listing database, one
// folder record per folder visited and one file record per file that passes the file filters.
// Runs on the listing worker with the worker's own engine (options, database, stop event, counters).
class CAmDirectoryScan {
public:
    // Walks the contents of a ZIP (1) or RAR (2) archive at path as folders.
    using ArchiveScan =
        std::function<void(CAmDirectoryScan& scan, const QString& path, int32_t rootLength, int archiveType)>;

    explicit CAmDirectoryScan(CAmListingEngine& engine);

    // The whole selection; true when the walk ended without the stop event being set. A selected path
    // that does not exist, or a failure at the level of a selected path, ends the walk with false.
    bool ScanSelection();

    // One folder: its record (found or inserted by path), its attributes and folder filter, and unless
    // scanEntries is false its entries. found is the entry of the folder in its parent, or null for a
    // selected path.
    void ScanFolder(const QString& path, bool withSubfolders, int32_t rootLength, int32_t level,
                    const CMorFileFind* found, bool scanEntries);
    // One entry of a folder: a file record when it passes the file filters and is no container; else
    // the rows a file of that name left from an earlier run are deleted. True when a record was written.
    bool RecordEntry(CDirInfo& folder, const CMorFileFind& entry, int archiveType,
                     std::optional<uint32_t> crc = std::nullopt);
    // Whether the entry is entered like a folder (a directory, a directory link by its option, an
    // archive by its option). FIFOs, sockets and devices never are: they are never opened.
    bool IsContainerEntry(const CMorFileFind& entry, int archiveType) const;
    bool PassesFolderFilters(const CDirInfo& folder) const;
    void SetFolderAttributes(CDirInfo& folder, const CMorFileFind* found) const;
    void UpdateDisplayDepthRange(const CDirInfo& folder);

    // The root prefix length of a selected path by the path display mode.
    int32_t RootLength(const QString& path) const;

    const CAmFileFilters& Filters() const { return m_filters; }

    // The archive walks; none by default, so that archives are then folders without entries.
    ArchiveScan m_archiveScan;

private:
    void ScanEntries(const QString& path, CDirInfo& folder, bool withSubfolders, int32_t rootLength,
                     int32_t level);
    void EnterSubfolder(const CMorFileFind& entry, int archiveType, bool withSubfolders, int32_t rootLength,
                        int32_t level);
    bool IsOnDescentPath(dev_t device, ino_t inode) const;
    bool IsPseudoFileSystemPath(const QString& path) const;
    void DeleteFileRows(int64_t folderId, const QString& name);

    CAmListingEngine& m_engine;
    CAmFileFilters m_filters;
    // (device, inode) of the folders from the selected path down to the one being scanned.
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
    // The selected path, or below a network level the share being walked: what the user chose.
    QString m_walkRoot;
};

// The walk of a run's selection (the scan phase's step); false when the walk did not complete.
bool ScanSelection(CAmListingEngine& engine);
