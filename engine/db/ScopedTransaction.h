#pragma once

#include <sqlite3.h>

// Groups the many small statements of a step into one transaction: without it every row written and
// every read statement is a transaction of its own, and each one's end walks the whole page cache of
// the private database.
// Commits when it leaves scope, also when the step throws.
class CAmScopedTransaction {
public:
    explicit CAmScopedTransaction(sqlite3* db)
        : m_db(db), m_open(db && sqlite3_get_autocommit(db) &&
                           sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK) {}
    ~CAmScopedTransaction() {
        // A commit cut short by a stop's interrupt is tried once more; a stopped run's database is
        // not used again.
        if (m_open && sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    CAmScopedTransaction(const CAmScopedTransaction&) = delete;
    CAmScopedTransaction& operator=(const CAmScopedTransaction&) = delete;

private:
    sqlite3* m_db;
    bool m_open;
};
