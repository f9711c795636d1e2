#pragma once

#include "engine/db/FileInfo.h"
#include "engine/db/SqlValues.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CAmListingDb;

// New Files rows of one folder, written several to a statement in a run that started without file rows
// (one statement per file costs more than its row). Rows are written in the order they were added, so
// that each gets the id it would get alone; a name the folder holds already is written again as an
// update, as a single write would do. The caller writes the rows before any other file row goes in.
class CAmFileRowBatch {
public:
    // The most rows a statement writes.
    static constexpr int kMaxRows = 32;

    // Per row written or not, in the order they were added.
    using Written = std::function<void(const CFileInfo& row, bool written)>;

    explicit CAmFileRowBatch(CAmListingDb* db);

    // True when this run's file rows can wait here: a database whose run started without file rows.
    bool Enabled() const;
    // Queues a row of the folder (its name, size, times and attributes); rows of another folder must
    // be written first. Nothing is written before Write.
    void Add(int64_t folderId, const QString& name, int64_t size, FileTime created, FileTime lastWritten,
             FileTime lastAccessed, const QString& attributes);
    bool Empty() const { return m_count == 0; }
    bool Full() const { return m_count == kMaxRows; }
    // True when a queued row has this name.
    bool Holds(const QString& name) const;
    // Writes the queued rows and empties the batch, telling each row's result.
    void Write(const Written& written);

private:
    // Writes rows [first, first + count) through one statement; false when some were not written by it.
    bool WriteChunk(int first, int count);
    sqlite3_stmt* StatementFor(int count);

    CAmListingDb* m_db;
    std::vector<CFileInfo> m_rows; // kMaxRows slots, the first m_count queued
    int m_count = 0;
    // The prepared statements for 2, 4, ... kMaxRows rows, made when first needed.
    std::array<StatementPtr, 5> m_statements;
};
