/*
 * Copies a folder tree from disk into a listing database the way a scan would, and checks the
 * database against what find and du report. WriteFolder walks the tree depth first through the
 * run's prepared statements, so Prepare must come first. RunRefresh lays down the order of a whole
 * run, from stale marking to the post-processing steps. TotalsFromFind and FileBytesByDu compute
 * the expected numbers without the database, and ExpectTotalsMatchFind compares them against each
 * folder row.
 */
#include "tests/engine/db/listing_db_tree_helpers.h"

#include "platform/FileNameCodec.h"
#include "tests/support/scan_fixture_helpers.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Per folder (relative path, "" for the root), what find says about it.
struct FindTotals {
    uint64_t totalSize = 0;
    uint64_t totalFiles = 0;
    uint64_t ownFiles = 0;
    // Stays 0 unless find lists the folder as a directory row.
    int depth = 0;
};

std::map<std::string, FindTotals> TotalsFromFind(const std::string& root) {
    std::map<std::string, FindTotals> totals;
    // The root gets an entry even if find lists no directory row for it.
    totals[""];
    const auto rows = RunFind(root, false);
    for (const auto& [rel, row] : rows)
        if (row.type == 'd')
            totals[rel].depth = row.depth;
    // Each file counts once as its own folder's file and once in the totals of every folder up to
    // the root. A 5-byte file a/b/f adds 5 to a/b, to a and to the root.
    for (const auto& [rel, row] : rows) {
        if (row.type != 'f')
            continue;
        const size_t slash = rel.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : rel.substr(0, slash);
        ++totals[folder].ownFiles;
        for (;;) {
            totals[folder].totalSize += row.size;
            ++totals[folder].totalFiles;
            // The root, keyed by the empty string, ends the climb.
            if (folder.empty())
                break;
            const size_t up = folder.rfind('/');
            folder = up == std::string::npos ? std::string() : folder.substr(0, up);
        }
    }
    return totals;
}

// du counts the folders' own sizes too; find gives those to take off again.
uint64_t FileBytesByDu(const std::string& root) {
    // du -s prints the total apparent bytes, a tab, and the path; the first field is the number.
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("--apparent-size"), QStringLiteral("-b"),
                                    QStringLiteral("-s"), DecodeFileName(root)});
    du.waitForFinished(30000);
    uint64_t bytes = du.readAllStandardOutput().split('\t').value(0).toULongLong();
    QProcess find;
    find.start(QStringLiteral("find"), {DecodeFileName(root), QStringLiteral("-type"), QStringLiteral("d"),
                                        QStringLiteral("-printf"), QStringLiteral("%s\\n")});
    find.waitForFinished(30000);
    for (const QByteArray& line : find.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            bytes -= line.toULongLong();
    return bytes;
}

// A folder's entries in the order asked for.
std::vector<fs::directory_entry> EntriesOf(const fs::path& folder, RowOrder order) {
    std::vector<fs::directory_entry> entries;
    // If the folder cannot be opened, the list is empty instead of an exception being thrown.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        entries.push_back(entry);
    if (order != RowOrder::Disk)
        std::sort(entries.begin(), entries.end(), [order](const auto& a, const auto& b) {
            const std::string& x = a.path().filename().native();
            const std::string& y = b.path().filename().native();
            // Compares the raw filename bytes, so ByName is byte order, not the order of the
            // decoded text.
            return order == RowOrder::ByName ? x < y : y < x;
        });
    return entries;
}

void WriteFolder(ListingDbHarness& h, const fs::path& folder, int topLength, RowOrder order) {
    const QString path = DecodeFileName(folder.native());
    // A folder already in the table keeps its row; only a missing folder is inserted.
    int64_t id = FolderIdOf(h, path);
    if (id == 0) {
        sqlite3_stmt* insert = h.db.Statement(STMT_FOLDER_INSERT);
        BindText(insert, 1, path);
        id = h.db.StepInsert(insert);
    }
    // When the insert failed, the folder and everything under it are skipped.
    if (id == 0)
        return;

    int32_t files = 0;
    int64_t bytes = 0;
    std::error_code ec;
    const std::vector<fs::directory_entry> entries = EntriesOf(folder, order);
    for (const fs::directory_entry& entry : entries) {
        // is_regular_file follows links, so the symlink test is needed to leave linked files out.
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec))
            continue;
        const int64_t size = static_cast<int64_t>(entry.file_size(ec));
        sqlite3_stmt* write = h.db.Statement(STMT_FILE_WRITE);
        // Clearing sets every parameter not bound below to NULL, so nothing carries over from the
        // previous file.
        sqlite3_clear_bindings(write);
        BindInt64(write, 1, id);
        BindText(write, 2, DecodeFileName(entry.path().filename().native()));
        BindInt64(write, 3, size);
        BindText(write, 7, QStringLiteral("-----"));
        sqlite3_step(write);
        sqlite3_reset(write);
        ++files;
        bytes += size;
    }

    // Only the parameters present with every column off are bound; the rest stay NULL after the
    // clear.
    sqlite3_stmt* update = h.db.Statement(STMT_FOLDER_UPDATE);
    sqlite3_clear_bindings(update);
    BindInt64(update, 1, files);
    BindInt64(update, 4, topLength);
    BindInt64(update, 5, 0);
    BindInt64(update, 6, 0);
    BindInt64(update, 7, 0);
    BindInt64(update, 8, 1);
    BindInt64(update, 9, bytes);
    BindText(update, 15, QStringLiteral("-----"));
    BindInt64(update, 26, id);
    sqlite3_step(update);
    sqlite3_reset(update);

    // Subfolders come after the folder's own files and update, so a parent row exists before its
    // children. Every folder gets the root's topLength.
    for (const fs::directory_entry& entry : entries)
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            WriteFolder(h, entry.path(), topLength, order);
}

} // namespace

// The rows of the Files table as "folder-relative-path/name" byte strings.
std::set<std::string> StoredFiles(CAmListingDb& db, const std::string& root) {
    std::set<std::string> files;
    for (const QString& path : QueryColumn(
             db,
             QStringLiteral(
                 "SELECT Folders.Path||'/'||Files.Name FROM Files,Folders WHERE Folders.Id=Files.FolderId;")))
        files.insert(EncodeFileName(path).substr(root.size() + 1));
    return files;
}

std::set<std::string> FilesOnDisk(const std::string& root) {
    std::set<std::string> files;
    for (const auto& [rel, row] : RunFind(root, false))
        if (row.type == 'f')
            files.insert(rel);
    return files;
}

void ExpectTotalsMatchFind(CAmListingDb& db, const std::string& root) {
    const auto expected = TotalsFromFind(root);
    StatementPtr rows;
    ASSERT_EQ(
        db.PrepareStatement(
            rows, QStringLiteral("SELECT Path,TotalSize,TotalFileCount,FileCount,Level,Size FROM Folders;")),
        SQLITE_OK);
    size_t seen = 0;
    while (sqlite3_step(rows.get()) == SQLITE_ROW) {
        const std::string path = EncodeFileName(ColumnText(rows.get(), 0));
        // The root row maps to the empty key that TotalsFromFind uses.
        const std::string rel = path == root ? std::string() : path.substr(root.size() + 1);
        ASSERT_TRUE(expected.count(rel)) << rel;
        const FindTotals& t = expected.at(rel);
        EXPECT_EQ(static_cast<uint64_t>(ColumnInt64(rows.get(), 1)), t.totalSize) << rel;
        EXPECT_EQ(static_cast<uint64_t>(ColumnInt64(rows.get(), 2)), t.totalFiles) << rel;
        EXPECT_EQ(static_cast<uint64_t>(ColumnInt64(rows.get(), 3)), t.ownFiles) << rel;
        EXPECT_EQ(ColumnInt64(rows.get(), 4), t.depth) << rel;
        ++seen;
    }
    // Every row found a key and the counts agree, so the table holds exactly find's folders.
    EXPECT_EQ(seen, expected.size());
    // The row without a parent is the root. Its total must match du, which is a check independent
    // of the sizes find gives per file.
    EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT TotalSize FROM Folders WHERE FolderId IS NULL;")),
              static_cast<int64_t>(FileBytesByDu(root)));
}

int64_t WriteProperties(CAmListingDb& db, const QString& folder, const QString& name, int64_t length) {
    // Bound, not spliced: SQL text cannot hold the lone surrogates of names that are not UTF-8.
    StatementPtr find;
    int64_t id = 0;
    // If the prepare fails or no row matches, id stays 0, and the write below still runs with ?86
    // bound to 0.
    if (db.PrepareStatement(
            find, QStringLiteral("SELECT Files.Id FROM Files,Folders WHERE "
                                 "Folders.Id=Files.FolderId AND Folders.Path=?1 AND Files.Name=?2;")) ==
        SQLITE_OK) {
        // The byte length is size() * 2, because a QString holds UTF-16 code units.
        sqlite3_bind_text16(find.get(), 1, folder.utf16(), static_cast<int>(folder.size() * 2),
                            SQLITE_TRANSIENT);
        sqlite3_bind_text16(find.get(), 2, name.utf16(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
        if (sqlite3_step(find.get()) == SQLITE_ROW)
            id = sqlite3_column_int64(find.get(), 0);
    }
    sqlite3_stmt* write = db.Statement(STMT_FILE_PROPERTIES_WRITE);
    // Unbound property parameters are written as NULL.
    sqlite3_clear_bindings(write);
    BindInt64(write, 50, length);
    BindInt64(write, 83, 1);
    BindInt64(write, 84, 1);
    BindInt64(write, 85, 0);
    BindInt64(write, 86, id);
    EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
    sqlite3_reset(write);
    return id;
}

int64_t FolderIdOf(ListingDbHarness& h, const QString& path) {
    sqlite3_stmt* select = h.db.Statement(STMT_FOLDER_BY_PATH);
    BindText(select, 1, path);
    // No row gives 0. The reset frees the shared statement for the next lookup.
    const int64_t id = sqlite3_step(select) == SQLITE_ROW ? ColumnInt64(select, 0) : 0;
    sqlite3_reset(select);
    return id;
}

void WriteTreeRows(ListingDbHarness& h, const std::string& root, RowOrder order) {
    // The top-dir length is the root's length in decoded characters, and every folder gets it.
    WriteFolder(h, fs::path(root), static_cast<int>(DecodeFileName(root).size()), order);
}

uint32_t RunRefresh(ListingDbHarness& h, const std::string& root, RowOrder order) {
    // The writes use the prepared statements, so Prepare comes first. Marking stale before writing
    // lets DeleteStale drop exactly the rows this run did not write again.
    h.Prepare();
    h.db.MarkAllStale();
    WriteTreeRows(h, root, order);
    h.db.DeleteStale();
    h.db.FixParentIds();
    const uint32_t levels = h.db.ComputeLevels();
    h.db.ComputeFolderTotals();
    h.db.ApplyFolderFilters();
    h.db.ComputeCounts();
    return levels;
}
