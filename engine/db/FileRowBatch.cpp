/*
 * Queues new file rows of one folder in fixed slots and writes them through multi-row inserts. Add
 * fills the next slot, and Write splits the queue into power-of-two chunks. WriteChunk binds each
 * chunk to the statement that StatementFor prepares for that size, and every row of a chunk that
 * was not fully written goes through FlushFile.
 */
#include "engine/db/FileRowBatch.h"

#include "engine/db/ListingDb.h"
#include "engine/db/ListingStatements.h"
#include "engine/db/RecordStorage.h"

#include <sqlite3.h>

#include <bit>

CAmFileRowBatch::CAmFileRowBatch(CAmListingDb* db) : m_db(db), m_rows(kMaxRows) {}

bool CAmFileRowBatch::Enabled() const {
    return m_db && m_db->FilesStartedEmpty();
}

void CAmFileRowBatch::Add(int64_t folderId, const QString& name, int64_t size, FileTime created,
                          FileTime lastWritten, FileTime lastAccessed, const QString& attributes) {
    // The caller keeps m_count below kMaxRows by writing the batch once Full() is true.
    CFileInfo& row = m_rows[static_cast<size_t>(m_count++)];
    row.m_nFolderId = folderId;
    row.m_strName = name;
    row.m_nSize = size;
    row.m_ftCreationDate = created;
    row.m_ftLastWriteDate = lastWritten;
    row.m_ftLastAccessDate = lastAccessed;
    row.m_strAttributes = attributes;
}

bool CAmFileRowBatch::Holds(const QString& name) const {
    for (int i = 0; i < m_count; ++i)
        if (m_rows[static_cast<size_t>(i)].m_strName == name)
            return true;
    return false;
}

void CAmFileRowBatch::Write(const Written& written) {
    const int queued = m_count;
    m_count = 0; // empty whatever happens below
    // Chunks of falling powers of two, each through its own statement; a single row and every row of a
    // chunk that did not write them all go through the one-row write, which updates a name held already.
    int first = 0;
    while (first < queued) {
        // Takes the largest power of two left: 13 queued rows go as chunks of 8 and 4, then a
        // single row that only FlushFile writes.
        const int count = static_cast<int>(std::bit_floor(static_cast<unsigned>(queued - first)));
        const bool all = count > 1 && WriteChunk(first, count);
        for (int i = first; i < first + count; ++i) {
            const CFileInfo& row = m_rows[static_cast<size_t>(i)];
            written(row, all || FlushFile(*m_db, row));
        }
        first += count;
    }
}

bool CAmFileRowBatch::WriteChunk(int first, int count) {
    sqlite3_stmt* insert = StatementFor(count);
    if (!insert || !m_db->FolderHasRow(m_rows[static_cast<size_t>(first)].m_nFolderId))
        return false;
    // The folder id is bound once, at ?1, because all rows share it; row r then takes six
    // parameters from 2 + 6r, so row 1 uses 8 to 13.
    bool bound = BindInt64(insert, 1, m_rows[static_cast<size_t>(first)].m_nFolderId) == SQLITE_OK;
    for (int r = 0; r < count; ++r)
        bound = BindScannedFile(insert, 2 + 6 * r, m_rows[static_cast<size_t>(first + r)]) && bound;
    const int rc = bound ? sqlite3_step(insert) : SQLITE_MISUSE;
    // Success needs exactly count changes; with fewer, every row of the chunk is sent through the
    // one-row write.
    const bool all = rc == SQLITE_DONE && sqlite3_changes(m_db->Connection()) == count;
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    return all;
}

sqlite3_stmt* CAmFileRowBatch::StatementFor(int count) {
    // Counts are powers of two from 2 to 32, so countr_zero − 1 maps 2 to slot 0 and 32 to slot 4.
    const size_t slot = static_cast<size_t>(std::countr_zero(static_cast<unsigned>(count)) - 1);
    StatementPtr& statement = m_statements.at(slot);
    // A failed prepare leaves the slot empty, so the next chunk of that size tries to prepare
    // again.
    if (!statement && m_db->PrepareStatement(statement, FileRowsAddSql(m_db->Catalog(), count)) != SQLITE_OK)
        statement.reset();
    return statement.get();
}
