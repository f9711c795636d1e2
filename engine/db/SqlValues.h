#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3_stmt;

// Owns a prepared statement and finalizes it.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Binding helpers: SQLite copies every text and blob (SQLITE_TRANSIENT), so temporaries may go away
// before the statement is stepped. Each returns SQLite's result code.
int BindText(sqlite3_stmt* statement, int index, const QString& text);
// Binds text that stays unchanged and alive until the statement is stepped (SQLITE_STATIC).
int BindTextUncopied(sqlite3_stmt* statement, int index, const QString& text);
// SQLite takes a UTF-16 text that begins with U+FEFF or U+FFFE for a byte-order mark: it drops the
// character, or reads the whole text in the other byte order. The text helpers here hand such a text
// over behind a byte-order mark of its own (WithOwnByteOrderMark), which SQLite drops instead.
bool SqliteTakesForByteOrderMark(std::u16string_view text);
std::u16string WithOwnByteOrderMark(std::u16string_view text);
// An empty byte array binds NULL.
int BindBlob(sqlite3_stmt* statement, int index, const QByteArray& bytes);
// An id of 0 binds NULL.
int BindId(sqlite3_stmt* statement, int index, int64_t id);
int BindInt64(sqlite3_stmt* statement, int index, int64_t value);
int BindNull(sqlite3_stmt* statement, int index);

// Reading helpers: NULL reads as an empty text, an empty byte array or 0.
QString ColumnText(sqlite3_stmt* statement, int column);
QByteArray ColumnBlob(sqlite3_stmt* statement, int column);
int64_t ColumnInt64(sqlite3_stmt* statement, int column);
int32_t ColumnInt32(sqlite3_stmt* statement, int column);
bool ColumnIsNull(sqlite3_stmt* statement, int column);
