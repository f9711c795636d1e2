#pragma once

#include <cstddef>
#include <cstdint>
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
//   pathHash(x)         HashPath(x) as an INTEGER (NULL hashes as the empty text)
//   textKey(x)          a BLOB whose order is x's order under MT (CAmCollations::TextKey); NULL for NULL
// Other NULL arguments count as empty texts. Returns false when a registration failed.
bool RegisterListingFunctions(sqlite3* db, const CAmListingDb* owner);

// The dot that starts a name's extension, as extension() and fileBase() split it; npos for none (a name
// ending in a dot has none: that dot is part of the name).
size_t ExtensionDot(std::u16string_view name);

// A 64-bit hash of the text's code units, four at a time in the machine's byte order: the same in every
// process on the machine, so that an index keyed by it stays valid.
uint64_t HashPath(std::u16string_view text);
