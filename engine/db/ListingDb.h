#pragma once

#include "engine/db/Collations.h"
#include "engine/db/ListingStatements.h"
#include "engine/db/SqlValues.h"
#include "model/ColumnInfo.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct ListingOptions;
class CAmEvent;
class CDirInfo;

// The private SQLite database of one listing engine: folders, files and their properties. It is used
// through SQLite's UTF-16 interface only, on one thread at a time (the listing worker).
class CAmListingDb {
public:
    // The child checksum lists of one folder, in the order CRC32, MD5, SHA1, Whirlpool, SHA2_256,
    // SHA2_512, SHA3_256, SHA3_512 (kChildDigestColumns); one entry per child.
    using ChildDigestLists = std::array<std::vector<QByteArray>, 8>;

    // Opens a private temporary database (removed when the connection closes).
    CAmListingDb();
    ~CAmListingDb();
    CAmListingDb(const CAmListingDb&) = delete;
    CAmListingDb& operator=(const CAmListingDb&) = delete;

    // Binds the database to the options and the stop event of a run (the stop event may be null; both
    // must outlive every later call), registers the collations and SQL functions and creates the
    // tables afresh.
    void CreateListingSchema(const ListingOptions& options, const CAmEvent* stopEvent);
    // Prepares this run's statements from the options. Rebuilds the indexes when "Recognize numbers
    // while sorting" changed since the last run.
    void PrepareListingStatements();
    // Finalizes every statement and closes the connection. Safe to call twice.
    void Close();

    // Turns the connection's foreign-key checks on or off; SQLite ignores the change inside a
    // transaction. The scan turns them off: its file writes check their folder themselves (the upsert
    // in its statement, the plain insert through FolderHasRow), and the owner, type and volume ids of
    // its folder rows come from the lookups that find or create those rows.
    void SetForeignKeyChecks(bool on);
    // True when the folder has a row. The last folder found is remembered until folder rows may go
    // (a new schema, a run's stale marks or stale deletion).
    bool FolderHasRow(int64_t folderId);

    // Finalizes what the holder held and prepares the text into it; SQLite's result code.
    int PrepareStatement(StatementPtr& holder, const QString& sql);
    // Prepares, steps once and finalizes; the result code of the step (or of the preparation).
    int ExecSql(const QString& sql);
    // Steps a bound INSERT and resets it; the new row's id, or 0 when no row was inserted (a failed
    // or ignored insert), so that a caller never takes a stale row id for a new one.
    int64_t StepInsert(sqlite3_stmt* insert);

    sqlite3* Connection() const { return m_db; }
    // A statement of this run; null when it is not prepared.
    sqlite3_stmt* Statement(ListingStatement which) const { return m_statements.at(which).get(); }
    // The run's options; null before CreateListingSchema.
    const ListingOptions* Options() const { return m_options; }
    // True when the worker's stop event is set (a lock-free poll).
    bool StopRequested() const;
    // The catalog whose names the statements use.
    const std::vector<CColumnInfo>& Catalog() const;
    CAmCollations& Collations() { return m_collations; }
    const CAmCollations& Collations() const { return m_collations; }
    ChildDigestLists& ChildDigests() { return m_childDigests; }
    const ChildDigestLists& ChildDigests() const { return m_childDigests; }

    // What the SQL function displayed(n, path) gives: the folder path as the path display option
    // shows it, n being the length of the top-folder prefix.
    QString DisplayedPath(int64_t prefixLength, const QString& path) const;

    // The statement options of the current run.
    static ListingStatementOptions StatementOptionsOf(const ListingOptions& options);
    // The columns that the output's reading statements of this run deliver.
    const ColumnSet& OutputColumns() const { return m_outputColumns; }

    // Refresh and post-processing of a run, in the order the run calls them.
    struct ListingCounts {
        uint32_t folders = 0; // listed folders
        uint32_t files = 0;   // files listed under listed folders
        uint64_t bytes = 0;   // their sizes
    };
    void MarkAllStale();
    // True when the last MarkAllStale found no file rows: the run's scan only adds new ones.
    bool FilesStartedEmpty() const { return m_bFilesStartedEmpty; }
    // True when the last MarkAllStale found no folder rows: a folder is only found again when the run
    // meets it twice, and a parent link written by this run's scan is right.
    bool FoldersStartedEmpty() const { return m_bFoldersStartedEmpty; }
    void DeleteStale();
    // Around the scan of a run that started without file rows: the indexes that the scan never reads are
    // dropped first and built once instead of row by row: the files by display folder after the scan
    // (BuildDeferredIndexes), the folders by parent once FixParentIds and by display folder once
    // ComputeLevels have set those columns.
    void DeferIndexes();
    void BuildDeferredIndexes();
    // True when the folder's row was written in this run.
    bool IsFolderListed(const QString& path);
    void FixParentIds();
    // Numbers the levels and sets the display folders; the number of levels (0 without folders).
    uint32_t ComputeLevels();
    void ComputeFolderTotals();
    void ApplyFolderFilters();
    // Counts what is listed after the folder filters.
    ListingCounts ComputeCounts();
    void ComputeLengthTotals();

    // Sorted walks. Each hands the statement, positioned on a row, to the callback and stops before
    // the next row once the stop event is set; a callback's exception passes through, the statement
    // being reset on the way. Folder rows have the columns of FolderSelectList, file rows those of
    // FileSelectList.
    using RowCallback = std::function<void(sqlite3_stmt* row)>;
    // The listed folders displayed under a folder (0: the top folders), in the folder sort order; a
    // callback may walk the children of its folder in turn, after it has read its row (the nested walk
    // moves the row's statement on).
    void ForEachChildFolderRow(int64_t parentId, RowCallback callback);
    // The same in two steps, for a walk that keeps its own stack: the ids of the children in order, then
    // each child's row (false when it has none or the stop event is set).
    std::vector<int64_t> ChildFolderIds(int64_t parentId);
    bool VisitFolderRow(int64_t id, const RowCallback& callback);
    // Every listed folder in the folder sort order.
    void ForEachFolderRow(RowCallback callback);
    // Every folder, listed or not, deepest level first, each after GatherChildDigests.
    void ForEachFolderRowBottomUp(RowCallback callback);
    // The statement of the entries listed under a folder (STMT_FOLDER_ENTRIES's rows in its order) that
    // sorts them at the least cost: a folder of a few entries compares their names through the
    // collation, a larger one builds a byte key of each name once.
    sqlite3_stmt* FolderEntriesStatement(const CDirInfo& folder) const;
    // True when the folder lists at most kFewFolderEntries entries (never for grouped folders, which list
    // the files of folders below them too).
    bool HasFewEntries(const CDirInfo& folder) const;
    static constexpr int64_t kFewFolderEntries = 32;
    // The rows of a file statement of this run, its parameters bound by the caller.
    void ForEachFileRow(sqlite3_stmt* statement, RowCallback callback);
    // The child folders walk with records: each row read into a CDirInfo that lives for the call.
    void ForEachChildFolder(int64_t parentId, std::function<void(CDirInfo*)> callback);
    // Fills the child checksum lists with the checksums of the folder's subfolders and files, for the
    // checksum columns of this run.
    void GatherChildDigests(int64_t folderId);
    // The folder's level; 0 when it has no row.
    int32_t GetFolderLevel(int64_t folderId);
    void ResetChildFolderStatements();
    int Depth() const { return m_depth; }

private:
    // The ids a statement gives in its first column, in its order.
    std::vector<int64_t> OrderedFolderIds(sqlite3_stmt* statement);
    // The row of each folder of ids in turn (STMT_FOLDER_BY_ID's columns).
    void ForEachFolderRowById(const std::vector<int64_t>& ids, const RowCallback& callback);
    void RegisterCollations();
    void SyncNumericSort();

    ChildDigestLists m_childDigests;
    sqlite3* m_db = nullptr;
    const ListingOptions* m_options = nullptr;
    const CAmEvent* m_stop = nullptr;
    std::array<StatementPtr, STMT_COUNT> m_statements;
    ColumnSet m_outputColumns = AllColumns();
    bool m_bFilesStartedEmpty = false;
    bool m_bFoldersStartedEmpty = false;
    int64_t m_nFolderWithRow = 0; // the last folder FolderHasRow found, 0 for none
    int m_depth = 0;
    // The child-folder walk's ordered ids and its row by id, shared by every depth.
    bool PrepareChildFolderStatements();
    StatementPtr m_childIdsStatement;
    StatementPtr m_childRowStatement;
    StatementPtr m_folderRowStatement; // a folder's row by id, for the walks over all folders
    CAmCollations m_collations;
};
