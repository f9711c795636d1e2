/*
 * Reads the rows of the output walk on a thread of its own and queues them in batches for the
 * caller of Next. The constructor starts the thread, which runs Run: the folder rows, each
 * followed by its entries, or all file rows in one run. Each row is filled into m_filling, and
 * HandOn moves full batches into m_full. Next gives emptied batches back through m_free. One mutex
 * and condition variable guard both queues, the done flag and the stored error. The cancelled flag
 * is checked before each row and also ends the wait in HandOn.
 */
#include "engine/rows/RowReader.h"

#include "engine/db/ListingDb.h"
#include "engine/db/RecordStorage.h"
#include "model/ListingOptions.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

CAmRowReader::CAmRowReader(CAmListingDb& db, Walk walk) : m_db(db), m_walk(walk) {
    m_filling.rows.reserve(kBatchRows);
    // m_thread is the last member, so every other member, and the reserved first batch, exists
    // before Run starts.
    m_thread = std::thread([this] { Run(); });
}

CAmRowReader::~CAmRowReader() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that HandOn cannot check the flag, miss the change and then sleep
        // through the notify.
        m_bCancelled.store(true, std::memory_order_relaxed);
    }
    m_changed.notify_all();
    m_thread.join();
}

CAmRowReader::Batch* CAmRowReader::Next() {
    // The rows taken are emptied for their next use here, not on the reading thread.
    for (size_t i = 0; i < m_current.count; ++i)
        m_current.rows[i] = CAmReadRow(&m_db);
    m_current.count = 0;
    std::unique_lock lock(m_mutex);
    // The first call holds no batch yet, so no empty batch goes to the free list.
    if (!m_current.rows.empty())
        m_free.push_back(std::move(m_current));
    m_changed.wait(lock, [this] { return !m_full.empty() || m_bDone; });
    // The stored error is thrown only once no full batch is left, so every row read before it is
    // still handed on; exchange clears it, so it is thrown once.
    if (m_full.empty()) {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return nullptr;
    }
    m_current = std::move(m_full.front());
    m_full.pop_front();
    lock.unlock();
    // Wakes a HandOn that is waiting for room in the queue.
    m_changed.notify_all();
    return &m_current;
}

void CAmRowReader::Run() {
    try {
        // Without options m_sort stays empty, and the database sorts the entries of every folder.
        if (const ListingOptions* options = m_db.Options())
            m_sort = CAmFolderEntrySort::For(*options, m_db.Collations());
        if (m_walk.folders) {
            m_db.ForEachFolderRow([&](sqlite3_stmt* row) {
                auto folder = std::make_shared<CDirInfo>(&m_db, false);
                ReadFolderRow(*folder, row);
                CAmReadRow& item = Add();
                item.m_bFolder = true;
                item.m_folder = folder;
                if (m_walk.fileRows)
                    ReadFolderEntries(folder);
            });
        } else if (m_walk.fileRows) {
            ReadFiles(m_db.Statement(STMT_ALL_ENTRIES), nullptr);
        }
    } catch (const Cancelled&) {
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_error = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        // The last, partly filled batch goes on here. For example, 600 rows give two batches of
        // 256 through HandOn and a final batch of 88 from here.
        if (m_filling.count > 0 && !m_bCancelled.load(std::memory_order_relaxed))
            m_full.push_back(std::move(m_filling));
        m_bDone = true;
    }
    m_changed.notify_all();
}

void CAmRowReader::ReadFolderEntries(const std::shared_ptr<const CDirInfo>& folder) {
    if (m_sort && m_db.HasFewEntries(*folder) && ReadSortedHere(folder))
        return;
    ReadFiles(Bound(m_db.FolderEntriesStatement(*folder), folder->m_nId), folder);
}

void CAmRowReader::ReadFiles(sqlite3_stmt* statement, const std::shared_ptr<const CDirInfo>& listedUnder) {
    RowContext context(listedUnder);
    m_db.ForEachFileRow(statement, [&](sqlite3_stmt* row) {
        CAmReadRow& item = Add();
        bool kept = false;
        try {
            kept = FillRow(item, row, context);
        } catch (...) {
            // A row that could not be read in full is not handed on.
            DropLast();
            throw;
        }
        if (!kept)
            DropLast();
    });
}

bool CAmRowReader::ReadSortedHere(const std::shared_ptr<const CDirInfo>& folder) {
    sqlite3_stmt* statement = Bound(m_db.Statement(STMT_FOLDER_ENTRIES_UNSORTED), folder->m_nId);
    if (!statement)
        return false;
    struct TooMany {};
    RowContext context(folder);
    m_staged.clear();
    try {
        m_db.ForEachFileRow(statement, [&](sqlite3_stmt* row) {
            if (m_bCancelled.load(std::memory_order_relaxed))
                throw Cancelled{};
            // The check comes before the row is added, so at most kMostStagedRows rows are staged.
            // Nothing has gone through Add yet, so the database-sorted fallback adds no row twice.
            if (m_staged.size() >= kMostStagedRows)
                throw TooMany{};
            CAmReadRow& item = m_staged.emplace_back(&m_db);
            if (!FillRow(item, row, context))
                m_staged.pop_back();
        });
    } catch (const TooMany&) {
        m_staged.clear(); // more entries than the folder's counts said: the database sorts them
        return false;
    }
    // A stopped walk hands on no part of a folder: its rows would be a part of another order.
    if (m_db.StopRequested()) {
        m_staged.clear();
        return true;
    }
    // Indices are sorted instead of the rows themselves, and each row is then moved once into the
    // batches.
    m_order.resize(m_staged.size());
    std::iota(m_order.begin(), m_order.end(), size_t{0});
    std::sort(m_order.begin(), m_order.end(),
              [&](size_t a, size_t b) { return m_sort->Before(m_staged[a].m_file, m_staged[b].m_file); });
    for (const size_t i : m_order)
        Add() = std::move(m_staged[i]);
    m_staged.clear();
    return true;
}

// Fills a row from the statement; false for a row the walk does not hand on.
bool CAmRowReader::FillRow(CAmReadRow& item, sqlite3_stmt* row, RowContext& context) {
    CFileInfo& file = item.m_file;
    ReadFileRow(file, row, true, &m_db.OutputColumns());
    if (file.m_bIsFolder && !m_walk.subfolderRows)
        return false;
    // The folder record is loaded again only when a row's folder differs from the previous row's
    // folder.
    if (!context.folder || context.folder->m_nId != file.m_nFolderId)
        context.folder = std::make_shared<const CDirInfo>(CDirInfo::LoadById(file.m_nFolderId, &m_db));
    item.m_folder = context.folder;
    if (m_walk.folderLevels) {
        if (!context.levelKnown || context.levelFolderId != file.m_nDisplayFolderId) {
            context.level = m_db.GetFolderLevel(file.m_nDisplayFolderId);
            context.levelFolderId = file.m_nDisplayFolderId;
            context.levelKnown = true;
        }
        item.m_nDisplayFolderLevel = context.level;
    }
    return true;
}

sqlite3_stmt* CAmRowReader::Bound(sqlite3_stmt* statement, int64_t folderId) {
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, folderId);
    }
    return statement;
}

// The next row of the batch being filled; a full batch is handed on first.
CAmReadRow& CAmRowReader::Add() {
    if (m_bCancelled.load(std::memory_order_relaxed))
        throw Cancelled{};
    // A full batch is handed on only when one more row is needed, so the last batch is left for
    // Run to queue.
    if (m_filling.count >= kBatchRows)
        HandOn();
    // Recycled batches already hold empty records, so the vector grows only when the batch is
    // fresh.
    if (m_filling.count == m_filling.rows.size())
        m_filling.rows.emplace_back(&m_db);
    return m_filling.rows[m_filling.count++];
}

void CAmRowReader::DropLast() {
    m_filling.rows[--m_filling.count] = CAmReadRow(&m_db);
}

void CAmRowReader::HandOn() {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] {
            // Blocks while kQueuedBatches batches wait, so the reading stays at most that many
            // batches ahead.
            return m_full.size() < kQueuedBatches || m_bCancelled.load(std::memory_order_relaxed);
        });
        if (m_bCancelled.load(std::memory_order_relaxed))
            throw Cancelled{};
        m_full.push_back(std::move(m_filling));
        // A fresh batch is used when none has been given back; its space is reserved after the
        // lock is released.
        m_filling = Batch();
        if (!m_free.empty()) {
            m_filling = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    m_changed.notify_all();
    m_filling.rows.reserve(kBatchRows);
}
