#pragma once

#include <cstddef>
#include <string_view>

struct sqlite3;
class CAmListingDb;

// Registers the scalar SQL functions of the listing database on its connection (UTF-16 text, '/' the
// path separator):
//   displayed(n, path)  the displayed form of a folder path (CAmListingDb::DisplayedPath)
//   filePath(x)         the text before the last '/', "/" for a path directly below the root,
//                       NULL when x holds no '/' or is the root itself
//   fileName(x)         the text after the last '/', the whole text when there is none
//   extension(x)        the text after the last '.', NULL when there is none
//   fileBase(x)         the text before the last '.', the whole text when there is none
//   textKey(x)          a BLOB whose order is x's order under MT (CAmCollations::TextKey); NULL for NULL
// Other NULL arguments count as empty texts. Returns false when a registration failed.
bool RegisterListingFunctions(sqlite3* db, const CAmListingDb* owner);

// The dot that starts a name's extension, as extension() and fileBase() split it; npos for none (a name
// ending in a dot has none: that dot is part of the name).
size_t ExtensionDot(std::u16string_view name);
