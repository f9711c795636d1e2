#include "engine/rows/RowReader.h"

#include "engine/db/ListingDb.h"
#include "engine/db/RecordStorage.h"

#include <sqlite3.h>

CAmRowReader::CAmRowReader(CAmListingDb& db, Walk walk) : m_db(db), m_walk(walk) {
    m_filling.rows.reserve(kBatchRows);
    m_thread = std::thread([this] { Run(); });
}

CAmRowReader::~CAmRowReader() {
    {
        std::lock_guard lock(m_mutex);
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
    if (!m_current.rows.empty())
        m_free.push_back(std::move(m_current));
    m_changed.wait(lock, [this] { return !m_full.empty() || m_bDone; });
    if (m_full.empty()) {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return nullptr;
    }
    m_current = std::move(m_full.front());
    m_full.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return &m_current;
}

void CAmRowReader::Run() {
    try {
        if (m_walk.folders) {
            m_db.ForEachFolderRow([&](sqlite3_stmt* row) {
                auto folder = std::make_shared<CDirInfo>(&m_db, false);
                ReadFolderRow(*folder, row);
                CAmReadRow& item = Add();
                item.m_bFolder = true;
                item.m_folder = folder;
                sqlite3_stmt* entries = m_walk.fileRows ? m_db.FolderEntriesStatement(*folder) : nullptr;
                if (!entries)
                    return;
                sqlite3_reset(entries);
                sqlite3_bind_int64(entries, 1, folder->m_nId);
                ReadFiles(entries, folder);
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
        if (m_filling.count > 0 && !m_bCancelled.load(std::memory_order_relaxed))
            m_full.push_back(std::move(m_filling));
        m_bDone = true;
    }
    m_changed.notify_all();
}

void CAmRowReader::ReadFiles(sqlite3_stmt* statement, const std::shared_ptr<const CDirInfo>& listedUnder) {
    // Most rows listed under a folder are in it and shown under it: its record and level serve them.
    std::shared_ptr<const CDirInfo> folder = listedUnder;
    // Rows come in runs of the same display folder: its level is read once per run.
    int64_t levelFolderId = listedUnder ? listedUnder->m_nId : 0;
    int32_t level = listedUnder ? listedUnder->m_nLevel : 0;
    bool levelKnown = listedUnder != nullptr;
    m_db.ForEachFileRow(statement, [&](sqlite3_stmt* row) {
        CAmReadRow& item = Add();
        CFileInfo& file = item.m_file;
        try {
            ReadFileRow(file, row, true, &m_db.OutputColumns());
            if (file.m_bIsFolder && !m_walk.subfolderRows) {
                DropLast();
                return;
            }
            if (!folder || folder->m_nId != file.m_nFolderId)
                folder = std::make_shared<const CDirInfo>(CDirInfo::LoadById(file.m_nFolderId, &m_db));
            item.m_folder = folder;
            if (m_walk.folderLevels) {
                if (!levelKnown || levelFolderId != file.m_nDisplayFolderId) {
                    level = m_db.GetFolderLevel(file.m_nDisplayFolderId);
                    levelFolderId = file.m_nDisplayFolderId;
                    levelKnown = true;
                }
                item.m_nDisplayFolderLevel = level;
            }
        } catch (...) {
            // A row that could not be read in full is not handed on.
            DropLast();
            throw;
        }
    });
}

// The next row of the batch being filled; a full batch is handed on first.
CAmReadRow& CAmRowReader::Add() {
    if (m_bCancelled.load(std::memory_order_relaxed))
        throw Cancelled{};
    if (m_filling.count >= kBatchRows)
        HandOn();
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
            return m_full.size() < kQueuedBatches || m_bCancelled.load(std::memory_order_relaxed);
        });
        if (m_bCancelled.load(std::memory_order_relaxed))
            throw Cancelled{};
        m_full.push_back(std::move(m_filling));
        m_filling = Batch();
        if (!m_free.empty()) {
            m_filling = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    m_changed.notify_all();
    m_filling.rows.reserve(kBatchRows);
}
