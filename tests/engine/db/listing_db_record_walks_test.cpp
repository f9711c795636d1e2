/*
 * Tests the two kinds of row walk over a refreshed fixture tree. First a property pass reads each
 * folder row and then that folder's file rows, and stores a media length back on every file.
 * ComputeLengthTotals and a bottom-up walk then check the 64-bit folder sums. Finally an output
 * walk recurses from the root through ForEachChildFolder, reading each folder's entries with the
 * output columns and storing nothing. It checks the order of the listed rows and their lengths.
 */
#include "tests/engine/db/listing_db_tree_helpers.h"
#include "tests/support/scan_fixture_helpers.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/RecordStorage.h"
#include "model/ColumnCatalog.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Maps a stored path to one relative to the fixture root by encoding it back to bytes. The root
// itself becomes ".", and any other path loses the root and its slash. For example, a root of
// "/tmp/r" and a path of "/tmp/r/cd2/bonus" give "cd2/bonus".
std::string Rel(const ScanFixture& tree, const QString& path) {
    const std::string bytes = EncodeFileName(path);
    return bytes == tree.Root() ? std::string(".") : bytes.substr(tree.Root().size() + 1);
}

} // namespace

// Records read from the row walks; the property pass's write-back stores what it added, and the media
// lengths then total in 64 bits up the tree.
TEST(ListingDbRecordWalks, PropertyPassStoresAndTotalsLengths) {
    ScanFixture tree;
    for (const char* folder : {"cd1", "cd2", "cd2/bonus"})
        tree.Folder(folder);
    for (const char* file : {"cd1/t1", "cd1/t2", "cd2/t1", "cd2/bonus/t1"})
        tree.File(file, 10);
    ListingDbHarness h;
    h.options.m_bNumericSort = 1;
    h.options.m_bDirLengths = 1;
    RunRefresh(h, tree.Root());

    // Property pass: every listed folder, then its own files with write-back.
    int filesSeen = 0;
    h.db.ForEachFolderRow([&](sqlite3_stmt* folderRow) {
        CDirInfo folder(&h.db, false);
        ReadFolderRow(folder, folderRow);
        sqlite3_stmt* files = h.db.Statement(STMT_FOLDER_FILES);
        BindInt64(files, 1, folder.m_nId);
        h.db.ForEachFileRow(files, [&](sqlite3_stmt* fileRow) {
            CFileInfo file(&h.db, true);
            ReadFileRow(file, fileRow, false);
            EXPECT_EQ(file.m_nFolderId, folder.m_nId);
            EXPECT_FALSE(file.m_bIsFolder);
            // 4000000000 fits below 2^32, but any two of them add up to 8000000000, so every
            // folder sum checked below needs 64 bits.
            file.m_media.m_nLength = 4000000000u; // 46 days
            file.m_media.m_bMulCounted = 1;
            EXPECT_TRUE(file.Store());
            ++filesSeen;
        });
    });
    EXPECT_EQ(filesSeen, 4);
    h.db.ComputeLengthTotals();

    std::map<std::string, std::pair<int64_t, int64_t>> lengths;
    std::vector<int32_t> levels;
    // Deepest folders come first, so cd2/bonus is read before cd2 and the root, and the levels
    // list becomes 2, 1, 1, 0.
    h.db.ForEachFolderRowBottomUp([&](sqlite3_stmt* row) {
        CDirInfo folder(&h.db, true);
        ReadFolderRow(folder, row);
        levels.push_back(folder.m_nLevel);
        lengths[Rel(tree, folder.m_strPath)] = {folder.m_nMulLength, folder.m_nTotalLength};
        EXPECT_TRUE(folder.Store());
    });
    EXPECT_EQ(levels, (std::vector<int32_t>{2, 1, 1, 0}));
    // cd1 owns t1 and t2, so both its own and its total length are 2 × 4000000000. cd2 owns one
    // file, but its total adds bonus. The root owns no files, and its total is all four files:
    // 16000000000.
    EXPECT_EQ(lengths["cd1"], std::make_pair(int64_t{8000000000}, int64_t{8000000000}));
    EXPECT_EQ(lengths["cd2"], std::make_pair(int64_t{4000000000}, int64_t{8000000000}));
    EXPECT_EQ(lengths["."], std::make_pair(int64_t{0}, int64_t{16000000000}));

    // Output walk: the tree with each folder's entries, without write-back; folder entries carry
    // IsFolder and their folder's media length, which needs more than 32 bits.
    h.options.m_bSubdirectories = 1;
    h.options.m_bSubdirsFirst = 1;
    h.options.m_columnOn[COL_LENGTH] = 1;
    h.Prepare();
    std::vector<std::string> rows;
    // The lambda is held in a std::function so that it can call itself, and 0 stands for the
    // parent of the root folder.
    std::function<void(int64_t)> walk = [&](int64_t parent) {
        h.db.ForEachChildFolder(parent, [&](CDirInfo* folder) {
            rows.push_back('[' + Rel(tree, folder->m_strPath) + ']');
            sqlite3_stmt* entries = h.db.Statement(STMT_FOLDER_ENTRIES);
            BindInt64(entries, 1, folder->m_nId);
            h.db.ForEachFileRow(entries, [&](sqlite3_stmt* row) {
                CFileInfo file(&h.db, false);
                ReadFileRow(file, row, true, &h.db.OutputColumns());
                std::string name = file.m_strName.toStdString();
                if (file.m_bIsFolder)
                    name = '<' + name + '>';
                rows.push_back(name + ':' + std::to_string(file.m_media.m_nLength));
            });
            walk(folder->m_nId);
        });
    };
    walk(0);
    // With subfolders first, each folder heading lists its subfolder entries before its files, and
    // then recursion visits those subfolders. A folder entry shows that folder's own media length:
    // cd2 shows 4000000000, not its total of 8000000000.
    EXPECT_EQ(rows, (std::vector<std::string>{"[.]", "<cd1>:8000000000", "<cd2>:4000000000", "[cd1]",
                                              "t1:4000000000", "t2:4000000000", "[cd2]", "<bonus>:4000000000",
                                              "t1:4000000000", "[cd2/bonus]", "t1:4000000000"}));
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
}
