/*
 * Implements the SQL functions that RegisterListingFunctions puts on the listing database's
 * connection. Every text argument is read as a UTF-16 view straight from SQLite's value buffer,
 * and every text result goes through ResultText, which has SQLite copy it and guards a leading
 * U+FEFF or U+FFFE. displayed() and textKey() call the CAmListingDb handed over as user data and
 * turn any exception into a failed statement, since nothing may be thrown through SQLite. satSum
 * is an aggregate whose running total lives in SQLite's per-group aggregate memory. The functions
 * exist on a connection only after RegisterListingFunctions has run on it.
 */
#include "engine/db/SqlFunctions.h"

#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "model/Utilities.h"

#include <QString>

#include <sqlite3.h>

#include <cstring>
#include <exception>

#include <string_view>

namespace {

// The view points into SQLite's own converted buffer, so it is valid only while the value is
// unchanged. The byte count divided by 2 gives the code units. A NULL value gives a null pointer
// and so an empty view.
std::u16string_view TextArgument(sqlite3_value* value) {
    const void* text = sqlite3_value_text16(value);
    if (!text)
        return {};
    return std::u16string_view(static_cast<const char16_t*>(text),
                               static_cast<size_t>(sqlite3_value_bytes16(value)) / 2);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so both the local marked string and a view into an
// argument may go away at once. An empty view with no data is passed as u"", so the result is an
// empty text, not NULL.
void ResultText(sqlite3_context* context, std::u16string_view text) {
    if (SqliteTakesForByteOrderMark(text)) {
        const std::u16string marked = WithOwnByteOrderMark(text);
        sqlite3_result_text16(context, marked.data(), static_cast<int>(marked.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    sqlite3_result_text16(context, text.data() ? text.data() : u"", static_cast<int>(text.size() * 2),
                          SQLITE_TRANSIENT);
}

// Examples: "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0 and gives "/"; "/"
// (size 1) and "abc" (no slash) give NULL.
void FilePath(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t slash = x.rfind(u'/');
    if (slash == std::u16string_view::npos || x.size() == 1) {
        sqlite3_result_null(context);
        return;
    }
    // The root is the one folder whose path ends in the separator.
    ResultText(context, x.substr(0, slash == 0 ? 1 : slash));
}

// "/a/b.txt" gives "b.txt", a text without a slash comes back whole, and "/" gives the empty text.
void FileName(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t slash = x.rfind(u'/');
    ResultText(context, slash == std::u16string_view::npos ? x : x.substr(slash + 1));
}

// "a.tar.gz" gives "gz"; "name." and "abc" give NULL; ".bashrc" has its dot at 0 and gives
// "bashrc".
void Extension(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t dot = ExtensionDot(x);
    if (dot == std::u16string_view::npos)
        sqlite3_result_null(context);
    else
        ResultText(context, x.substr(dot + 1));
}

// "a.tar.gz" gives "a.tar"; ".bashrc" gives the empty text; "name." comes back whole.
void FileBase(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t dot = ExtensionDot(x);
    ResultText(context, dot == std::u16string_view::npos ? x : x.substr(0, dot));
}

// satAdd(a, b): a + b held at the int64 range (NULL counts as 0).
void SatAdd(sqlite3_context* context, int, sqlite3_value** args) {
    // sqlite3_value_int64 reads NULL as 0 and converts text and real arguments by SQLite's own
    // rules before the saturating add.
    sqlite3_result_int64(
        context, SaturatingAdd(int64_t{sqlite3_value_int64(args[0])}, int64_t{sqlite3_value_int64(args[1])}));
}

// satSum(x): sum() whose total is held at the int64 range instead of failing on overflow; NULL over no
// values, like sum().
struct SatSumState {
    // Starts at 0 because SQLite zero-fills the aggregate block when it first allocates it.
    int64_t total;
    // Tells a group with at least one non-NULL value apart from one with none, so that a real
    // total of 0 is not reported as NULL.
    bool any;
};

// A NULL value returns before any allocation, so a group of only NULLs never gets a state block
// and ends as NULL.
void SatSumStep(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return;
    // The first call of each group allocates the zeroed block; later calls in the same group get
    // that same block back.
    auto* state = static_cast<SatSumState*>(sqlite3_aggregate_context(context, sizeof(SatSumState)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    state->total = SaturatingAdd(state->total, int64_t{sqlite3_value_int64(args[0])});
    state->any = true;
}

void SatSumFinal(sqlite3_context* context) {
    // A size of 0 returns the existing block without allocating, or null when no step ever
    // allocated one; both that and any == false give NULL.
    const auto* state = static_cast<SatSumState*>(sqlite3_aggregate_context(context, 0));
    if (state && state->any)
        sqlite3_result_int64(context, state->total);
    else
        sqlite3_result_null(context);
}

// textKey(x): the byte key whose order is x's order under MT (NULL stays NULL).
void TextKey(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The owner is the pointer passed as user data at registration; its collations build the key.
    const auto* owner = static_cast<const CAmListingDb*>(sqlite3_user_data(context));
    try {
        const QByteArray key = owner->Collations().TextKey(TextArgument(args[0]));
        // The key is a local array, so SQLITE_TRANSIENT has SQLite copy the bytes before the array
        // is destroyed.
        sqlite3_result_blob(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& e) {
        // Nothing may be thrown through SQLite: the statement fails with the reason.
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        // An exception that is not a std::exception carries no message, so the statement fails as
        // out of memory.
        sqlite3_result_error_nomem(context);
    }
}

// pathHash(x): a 64-bit hash of x's UTF-16 code units, so that an index keyed by it stays short
// however long the paths grow. NULL counts as the empty text.
void PathHash(sqlite3_context* context, int, sqlite3_value** args) {
    // The unsigned hash is cast to SQLite's signed integer, keeping its bits. NULL and the empty
    // text both hash to 0: the seed is 0 * multiplier and no loop runs.
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(HashPath(TextArgument(args[0]))));
}

// NULL for n reads as 0, and a NULL path as the empty text; the displayed path is built by the
// owner and copied back as the result.
void Displayed(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* owner = static_cast<const CAmListingDb*>(sqlite3_user_data(context));
    const int64_t n = sqlite3_value_int64(args[0]);
    const std::u16string_view path = TextArgument(args[1]);
    try {
        const QString shown =
            owner->DisplayedPath(n, QString(reinterpret_cast<const QChar*>(path.data()), path.size()));
        ResultText(context,
                   std::u16string_view(reinterpret_cast<const char16_t*>(shown.utf16()), shown.size()));
    } catch (const std::exception& e) {
        // Nothing may be thrown through SQLite: the statement fails with the reason.
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

// Each step copies 8 bytes (4 code units) with memcpy, which avoids an unaligned read; the chunk's
// value depends on the machine's byte order. The seed mixes in the length. A 6-unit text runs one
// 4-unit step and then two single-unit steps. The final xor folds the high half into the low half.
uint64_t HashPath(std::u16string_view text) {
    // Four code units per step: a deep folder's path is hashed at memory speed.
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    uint64_t hash = text.size() * kMultiplier;
    size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        uint64_t chunk;
        std::memcpy(&chunk, text.data() + i, sizeof chunk);
        hash = (hash ^ chunk) * kMultiplier;
        hash ^= hash >> 29;
    }
    for (; i < text.size(); ++i) {
        hash = (hash ^ text[i]) * kMultiplier;
        hash ^= hash >> 29;
    }
    return hash ^ (hash >> 32);
}

// "a." gives npos because the dot is the last character, "abc" gives npos, and "a.b" gives 1.
size_t ExtensionDot(std::u16string_view name) {
    if (!name.empty() && name.back() == u'.')
        return std::u16string_view::npos;
    return name.rfind(u'.');
}

bool RegisterListingFunctions(sqlite3* db, const CAmListingDb* owner) {
    // const is cast away only because SQLite takes the user data as void*; the functions read it
    // back through a const pointer. The owner must outlive every statement on the connection that
    // uses these functions.
    void* data = const_cast<CAmListingDb*>(owner);
    // SQLITE_DETERMINISTIC lets SQLite use the functions in index expressions and fold repeated
    // calls with equal arguments.
    constexpr int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    bool ok =
        sqlite3_create_function16(db, u"displayed", 2, flags, data, Displayed, nullptr, nullptr) == SQLITE_OK;
    // Every registration is attempted even after one has failed; ok only records whether all of
    // them succeeded.
    ok &= sqlite3_create_function16(db, u"filePath", 1, flags, data, FilePath, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"fileName", 1, flags, data, FileName, nullptr, nullptr) == SQLITE_OK;
    ok &=
        sqlite3_create_function16(db, u"extension", 1, flags, data, Extension, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"fileBase", 1, flags, data, FileBase, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"textKey", 1, flags, data, TextKey, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"pathHash", 1, flags, data, PathHash, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"satAdd", 2, flags, data, SatAdd, nullptr, nullptr) == SQLITE_OK;
    // satSum is registered as an aggregate: it has no scalar function, only a step and a final.
    ok &= sqlite3_create_function16(db, u"satSum", 1, flags, data, nullptr, SatSumStep, SatSumFinal) ==
          SQLITE_OK;
    return ok;
}
