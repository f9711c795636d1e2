#include "engine/db/SqlFunctions.h"

#include "engine/db/ListingDb.h"

#include <QString>

#include <sqlite3.h>

#include <exception>

#include <string_view>

namespace {

std::u16string_view TextArgument(sqlite3_value* value) {
    const void* text = sqlite3_value_text16(value);
    if (!text)
        return {};
    return std::u16string_view(static_cast<const char16_t*>(text),
                               static_cast<size_t>(sqlite3_value_bytes16(value)) / 2);
}

void ResultText(sqlite3_context* context, std::u16string_view text) {
    sqlite3_result_text16(context, text.data() ? text.data() : u"", static_cast<int>(text.size() * 2),
                          SQLITE_TRANSIENT);
}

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

void FileName(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t slash = x.rfind(u'/');
    ResultText(context, slash == std::u16string_view::npos ? x : x.substr(slash + 1));
}

void Extension(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t dot = x.rfind(u'.');
    if (dot == std::u16string_view::npos)
        sqlite3_result_null(context);
    else
        ResultText(context, x.substr(dot + 1));
}

void FileBase(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string_view x = TextArgument(args[0]);
    const size_t dot = x.rfind(u'.');
    ResultText(context, dot == std::u16string_view::npos ? x : x.substr(0, dot));
}

// textKey(x): the byte key whose order is x's order under MT (NULL stays NULL).
void TextKey(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* owner = static_cast<const CAmListingDb*>(sqlite3_user_data(context));
    try {
        const QByteArray key = owner->Collations().TextKey(TextArgument(args[0]));
        sqlite3_result_blob(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& e) {
        // Nothing may be thrown through SQLite: the statement fails with the reason.
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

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

bool RegisterListingFunctions(sqlite3* db, const CAmListingDb* owner) {
    void* data = const_cast<CAmListingDb*>(owner);
    constexpr int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    bool ok =
        sqlite3_create_function16(db, u"displayed", 2, flags, data, Displayed, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"filePath", 1, flags, data, FilePath, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"fileName", 1, flags, data, FileName, nullptr, nullptr) == SQLITE_OK;
    ok &=
        sqlite3_create_function16(db, u"extension", 1, flags, data, Extension, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"fileBase", 1, flags, data, FileBase, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function16(db, u"textKey", 1, flags, data, TextKey, nullptr, nullptr) == SQLITE_OK;
    return ok;
}
