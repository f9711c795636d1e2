#pragma once

#include <sqlite3.h>

#include <cstdint>

// Sums the virtual-machine steps of every statement the connection finishes: the work SQLite did,
// whatever the machine's speed.
class SqlWorkCounter {
public:
    explicit SqlWorkCounter(sqlite3* db) : m_db(db) {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_PROFILE, &SqlWorkCounter::OnStatement, this);
    }
    ~SqlWorkCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    SqlWorkCounter(const SqlWorkCounter&) = delete;
    SqlWorkCounter& operator=(const SqlWorkCounter&) = delete;

    int64_t Steps() const { return m_steps; }

private:
    static int OnStatement(unsigned, void* context, void* statement, void*) {
        static_cast<SqlWorkCounter*>(context)->m_steps +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }

    sqlite3* m_db;
    int64_t m_steps = 0;
};
