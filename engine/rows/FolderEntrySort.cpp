/*
 * Orders the entries of one folder in memory the way the listing database's statements sort them,
 * so rows read unsorted can be put in that order afterwards. For returns a sorter only when every
 * file sort key slot is the name, the extension or unsorted and folders are not grouped; otherwise
 * the caller keeps the database's order. Compare settles folders first when asked, then each
 * active key slot in turn with its own direction, then the whole name, then a file before a folder
 * of equal name. Before turns that into a strict less-than for sorting.
 */
#include "engine/rows/FolderEntrySort.h"

#include "engine/db/Collations.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/db/SqlFunctions.h"
#include "model/ColumnCatalog.h"

#include <algorithm>
#include <string_view>

namespace {

// Views the QString's UTF-16 storage without copying: the view is valid only while the string
// lives unchanged, so the keys built from it must not outlive the CFileInfo they came from.
std::u16string_view View(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<size_t>(text.size()));
}

// What the name sort key compares: a file's name without its extension, a folder's whole name.
std::u16string_view NameKey(const CFileInfo& entry) {
    const std::u16string_view name = View(entry.m_strName);
    // A folder's name is never split, so a folder "a.b" compares by its whole name; for a file,
    // npos from ExtensionDot means it has no extension.
    const size_t dot = entry.m_bIsFolder ? std::u16string_view::npos : ExtensionDot(name);
    return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

// What the extension sort key compares: a file's extension; nothing (before every text) for a folder
// and a name without one.
std::optional<std::u16string_view> ExtensionKey(const CFileInfo& entry) {
    if (entry.m_bIsFolder)
        return std::nullopt;
    const std::u16string_view name = View(entry.m_strName);
    const size_t dot = ExtensionDot(name);
    if (dot == std::u16string_view::npos)
        return std::nullopt;
    // The key starts after the dot, so the dot itself never takes part in the comparison.
    return name.substr(dot + 1);
}

} // namespace

std::optional<CAmFolderEntrySort> CAmFolderEntrySort::For(const ListingOptions& options,
                                                          const CAmCollations& collations) {
    // The sorter works from the same statement options the database gets, so its keys and
    // directions are the ones the statements use.
    const ListingStatementOptions o = CAmListingDb::StatementOptionsOf(options);
    // Each key slot must be a name, an extension or unsorted; any other column needs data this
    // comparison does not read, so such options get no sorter.
    const bool namesOnly = std::all_of(o.fileSortKeys.begin(), o.fileSortKeys.end(), [](int key) {
        return key == COL_NAME || key == COL_EXTENSION || key == kNotSorted;
    });
    if (!namesOnly || o.groupFolders)
        return std::nullopt;
    return CAmFolderEntrySort(o, collations);
}

// Folders go first only when subfolders are listed and asked to be in front. The collations are
// kept by pointer and must outlive the sorter.
CAmFolderEntrySort::CAmFolderEntrySort(const ListingStatementOptions& options,
                                       const CAmCollations& collations)
    : m_collations(&collations), m_bFoldersFirst(options.subdirectoriesInFront && options.subdirectories),
      m_keys(options.fileSortKeys), m_descending(options.fileDescending) {}

int CAmFolderEntrySort::Compare(const CFileInfo& a, const CFileInfo& b) const {
    // With folders first, a folder and a file are settled before any key: the folder gives -1, the
    // file 1.
    if (m_bFoldersFirst && a.m_bIsFolder != b.m_bIsFolder)
        return a.m_bIsFolder ? -1 : 1;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // An unsorted slot is skipped, so the slots after it still count.
        if (m_keys[i] == kNotSorted)
            continue;
        // The first slot that tells the two apart decides, negated when that slot is descending.
        // With the extension descending, "a.doc" against "b.txt" compares "doc" with "txt", and
        // the negated result puts "b.txt" first when the collation orders "doc" before "txt".
        const int c = CompareKey(m_keys[i], a, b);
        if (c != 0)
            return m_descending[i] ? -c : c;
    }
    // A tie on every key falls back to the whole name, ascending whatever the slots' directions,
    // so "a.doc" and "a.txt" under a name-only key still get a fixed order.
    if (const int c = m_collations->CompareText(View(a.m_strName), View(b.m_strName)); c != 0)
        return c;
    // A file (0) minus a folder (1) gives -1, putting the file first; two files or two folders of
    // equal name give 0.
    return int{a.m_bIsFolder} - int{b.m_bIsFolder};
}

int CAmFolderEntrySort::CompareKey(int key, const CFileInfo& a, const CFileInfo& b) const {
    // The name key leaves out a file's extension, so the files "a.zip" and "a" tie here and are
    // parted by a later key or the whole name.
    if (key == COL_NAME)
        return m_collations->CompareText(NameKey(a), NameKey(b));
    const std::optional<std::u16string_view> x = ExtensionKey(a);
    const std::optional<std::u16string_view> y = ExtensionKey(b);
    // An entry without an extension comes before any entry that has one: x absent and y present
    // gives 0 - 1 = -1; both absent gives 0 and leaves the tie to the next slot.
    if (!x || !y)
        return int{x.has_value()} - int{y.has_value()};
    return m_collations->CompareText(*x, *y);
}
