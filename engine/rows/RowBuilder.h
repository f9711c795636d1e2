#pragma once

#include "engine/db/DirInfo.h"

#include <QString>

#include <cstdint>
#include <optional>

class CAmListingDb;
class CFileInfo;
struct CAmOutputPass;
struct CAmRowTarget;

// The folder that the file rows being written belong to, read from the database once for each run of
// rows of the same folder. Only its path, display prefix, volume and id are used, which the output
// never changes.
class CAmRowFolder {
public:
    const CDirInfo& Of(int64_t folderId, CAmListingDb& db);
    // The level of the folder rows are displayed under, read once for each run of rows under it.
    int32_t LevelOf(int64_t displayFolderId, CAmListingDb& db);

private:
    std::optional<CDirInfo> m_folder;
    int64_t m_nLevelFolderId = 0;
    int32_t m_nLevel = 0;
    bool m_bLevelKnown = false;
};

// The output phase's walk: every listed folder and file, in the layout of the
// options, filled into the row's column cells and handed to the run's
// writer between its header and its footer; with "Listing in each directory" in
// a save run, every folder also gets a listing file of its own. False when the
// listing could not be written in full, the name of the listings in each folder
// is no plain file name or the run was given up (the reasons are in the run's
// output problems); a folder that gets no listing of its own is a problem of the
// run, and the others go on. An error while the rows are walked ends the listing
// without its footer. The rows are read ahead on a second thread where the layout allows; SingleThread
// keeps every read on the caller's thread.
enum class RowWalk { ReadAhead, SingleThread };
bool GenerateListing(const CAmOutputPass& pass, RowWalk rowWalk = RowWalk::ReadAhead);

// The file rows of one folder, numbered from 1.
void WriteFolderFiles(const CAmOutputPass& pass, const CDirInfo& folder, CAmRowTarget& target);
// The listing file of one folder, into the folder the scan listed. Whatever keeps it from being written is
// a problem of the run (in its output problems); false only when the run was given up.
bool WritePerFolderListing(const CAmOutputPass& pass, const CDirInfo& folder);

// Fill the cells of one row and hand it to the writer. counter numbers the file
// rows.
void BuildFileRow(const CAmOutputPass& pass, const CFileInfo& file, uint32_t& counter, CAmRowTarget& target,
                  CAmRowFolder& folders);
// The same for a file of a folder read already; displayFolderLevel fills the folder level cell.
void BuildFileRow(const CAmOutputPass& pass, const CFileInfo& file, const CDirInfo& folder,
                  int32_t displayFolderLevel, uint32_t& counter, CAmRowTarget& target);
void BuildFolderRow(const CAmOutputPass& pass, const CDirInfo& folder, CAmRowTarget& target);
