#pragma once

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/rows/FolderEntrySort.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3_stmt;

// One row of the output walk as read from the database: a folder row, or a file row with the record
// of the folder it is in and, when asked for, the level of the folder it is displayed under.
struct CAmReadRow {
    explicit CAmReadRow(CAmListingDb* db) : m_file(db, false) {}

    bool m_bFolder = false;
    CFileInfo m_file;
    // The folder row itself, or the folder of the file.
    std::shared_ptr<const CDirInfo> m_folder;
    int32_t m_nDisplayFolderLevel = 0;
};

// Reads the rows of the output walk on a thread of its own and hands them on in batches through a
// bounded queue, so that the database side of the walk overlaps the building and writing of rows.
// While a reader lives, it alone uses the database connection. The walk stops, like the walks of
// the database, before the next row once the stop event is set. Batches go back and forth: the
// thread that takes the rows also empties them for the next use, which leaves the reading thread,
// the slower of the two, only the reading.
class CAmRowReader {
public:
    // The first count rows are filled; the others are empty records ready for reading into.
    struct Batch {
        std::vector<CAmReadRow> rows;
        size_t count = 0;
        const CAmReadRow* begin() const { return rows.data(); }
        const CAmReadRow* end() const { return rows.data() + count; }
    };
    struct Walk {
        bool folders = true;       // every listed folder, each followed by its file rows
        bool fileRows = true;      // with file rows (without folders: all of them in one sorted run)
        bool subfolderRows = true; // the subfolder entries among the file rows
        bool folderLevels = false; // the display folder's level of every file row
    };

    CAmRowReader(CAmListingDb& db, Walk walk);
    // Ends the reading early when it has not come to its end, and waits for the thread.
    ~CAmRowReader();
    CAmRowReader(const CAmRowReader&) = delete;
    CAmRowReader& operator=(const CAmRowReader&) = delete;

    // The next batch of rows, in walk order; null at the end of the walk. An exception that ended
    // the reading is thrown once every row read before it was handed on. The batch stays valid until
    // the next call.
    Batch* Next();

    static constexpr size_t kBatchRows = 256;
    // The most rows of a folder sorted here.
    static constexpr size_t kMostStagedRows = 4 * CAmListingDb::kFewFolderEntries;
    static constexpr size_t kQueuedBatches = 8;

private:
    struct Cancelled {};

    // What the rows of one statement share: the record of the folder of the last row and the level of
    // its display folder. Most rows listed under a folder are in it and shown under it: the folder's own
    // record and level serve them.
    struct RowContext {
        explicit RowContext(const std::shared_ptr<const CDirInfo>& listedUnder)
            : folder(listedUnder), levelFolderId(listedUnder ? listedUnder->m_nId : 0),
              level(listedUnder ? listedUnder->m_nLevel : 0), levelKnown(listedUnder != nullptr) {}
        std::shared_ptr<const CDirInfo> folder;
        int64_t levelFolderId;
        int32_t level;
        bool levelKnown;
    };

    void Run();
    void ReadFolderEntries(const std::shared_ptr<const CDirInfo>& folder);
    // The rows of a file statement; listedUnder, when they are those listed under a folder, is its record.
    void ReadFiles(sqlite3_stmt* statement, const std::shared_ptr<const CDirInfo>& listedUnder);
    // The entries of a folder of a few entries read unsorted and sorted here; false, with nothing handed
    // on, when the database has to sort them.
    bool ReadSortedHere(const std::shared_ptr<const CDirInfo>& folder);
    bool FillRow(CAmReadRow& item, sqlite3_stmt* row, RowContext& context);
    static sqlite3_stmt* Bound(sqlite3_stmt* statement, int64_t folderId);
    CAmReadRow& Add();
    // Takes back the last row added (empty again).
    void DropLast();
    void HandOn();

    CAmListingDb& m_db;
    const Walk m_walk;

    // Only the reader thread touches the batch being filled; only the caller of Next the current one.
    Batch m_filling;
    Batch m_current;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_full;
    std::vector<Batch> m_free; // emptied already
    bool m_bDone = false;
    std::exception_ptr m_error;
    std::atomic<bool> m_bCancelled{false};

    // The order of the folder entries when it is computed here, and the rows being sorted.
    std::optional<CAmFolderEntrySort> m_sort;
    std::vector<CAmReadRow> m_staged;
    std::vector<size_t> m_order;

    std::thread m_thread;
};
