/*
 * Binding and reading helpers that move texts, blobs and integers between Qt types and SQLite
 * prepared statements. Texts are bound as UTF-16 through BindUtf16. When a text starts with a
 * character that SQLite would take for a byte-order mark, BindUtf16 prefixes a mark of its own and
 * has SQLite copy it. The column readers copy out of SQLite's buffers, so their results stay valid
 * after the statement is stepped or reset.
 */
#include "engine/db/SqlValues.h"

#include <sqlite3.h>

void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    // sqlite3_finalize on a null statement does nothing.
    sqlite3_finalize(statement);
}

bool SqliteTakesForByteOrderMark(std::u16string_view text) {
    return !text.empty() && (text.front() == u'\uFEFF' || text.front() == u'\uFFFE');
}

std::u16string WithOwnByteOrderMark(std::u16string_view text) {
    std::u16string marked;
    marked.reserve(text.size() + 1);
    marked += u'\uFEFF';
    marked += text;
    return marked;
}

namespace {

// The marked copy is local, so it is always bound with SQLITE_TRANSIENT, whatever lifetime the
// caller asked for. Otherwise SQLite would keep a pointer to freed memory. The byte count is the
// number of code units times 2.
int BindUtf16(sqlite3_stmt* statement, int index, const QString& text, void (*lifetime)(void*)) {
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<size_t>(text.size()));
    if (SqliteTakesForByteOrderMark(view)) {
        const std::u16string marked = WithOwnByteOrderMark(view);
        return sqlite3_bind_text16(statement, index, marked.data(), static_cast<int>(marked.size() * 2),
                                   SQLITE_TRANSIENT);
    }
    return sqlite3_bind_text16(statement, index, view.data(), static_cast<int>(view.size() * 2), lifetime);
}

} // namespace

int BindText(sqlite3_stmt* statement, int index, const QString& text) {
    return BindUtf16(statement, index, text, SQLITE_TRANSIENT);
}

int BindTextUncopied(sqlite3_stmt* statement, int index, const QString& text) {
    // With SQLITE_STATIC the caller must keep the QString alive and unchanged until the statement
    // is stepped or rebound.
    return BindUtf16(statement, index, text, SQLITE_STATIC);
}

int BindBlob(sqlite3_stmt* statement, int index, const QByteArray& bytes) {
    // An empty array and NULL are both stored as NULL, and ColumnBlob reads both back as an empty
    // array.
    if (bytes.isEmpty())
        return sqlite3_bind_null(statement, index);
    return sqlite3_bind_blob(statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                             SQLITE_TRANSIENT);
}

int BindId(sqlite3_stmt* statement, int index, int64_t id) {
    return id == 0 ? sqlite3_bind_null(statement, index) : sqlite3_bind_int64(statement, index, id);
}

int BindInt64(sqlite3_stmt* statement, int index, int64_t value) {
    return sqlite3_bind_int64(statement, index, value);
}

int BindNull(sqlite3_stmt* statement, int index) {
    return sqlite3_bind_null(statement, index);
}

QString ColumnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its byte count, as SQLite requires for the count to match the
    // converted UTF-16 text. A NULL column gives a null pointer and so an empty QString.
    const void* text = sqlite3_column_text16(statement, column);
    if (!text)
        return QString();
    const int bytes = sqlite3_column_bytes16(statement, column);
    return QString(reinterpret_cast<const QChar*>(text), bytes / 2);
}

QByteArray ColumnBlob(sqlite3_stmt* statement, int column) {
    const void* data = sqlite3_column_blob(statement, column);
    const int bytes = sqlite3_column_bytes(statement, column);
    // SQLite returns a null pointer for a zero-length blob, so an empty blob also reads as an
    // empty array.
    if (!data || bytes <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(data), bytes);
}

int64_t ColumnInt64(sqlite3_stmt* statement, int column) {
    return sqlite3_column_int64(statement, column);
}

int32_t ColumnInt32(sqlite3_stmt* statement, int column) {
    // Values outside the int32 range are truncated by the cast rather than clamped.
    return static_cast<int32_t>(sqlite3_column_int64(statement, column));
}

bool ColumnIsNull(sqlite3_stmt* statement, int column) {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}
