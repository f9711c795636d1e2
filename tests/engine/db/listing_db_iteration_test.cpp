/*
 * Builds a small folder tree on disk and refreshes it into the listing database under different
 * sort options. It then reads the rows back through the database's walks: the recursive
 * child-folder walk, the flat folder walk, the entry walks over prepared statements and the
 * bottom-up folder walk. Tests compare the row order with the chosen keys and check that a stop
 * request or a thrown exception ends the nested walks. They also check that Depth is 0 afterwards,
 * and that the bottom-up walk supplies each folder's child checksums. A second fixture,
 * ListingDbTies, checks how rows with equal sort keys are ordered, whichever order the scan listed
 * them in.
 */
#include "tests/engine/db/listing_db_tree_helpers.h"
#include "tests/support/scan_fixture_helpers.h"

#include "model/ColumnCatalog.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <vector>

namespace {

// Column positions in the rows of the walks.
constexpr int kFolderPath = 3;
// Entry rows hold the folder flag in column 0 and the display folder id in column 3; ListingDbTies
// also reads column 2 as the parent folder id.
constexpr int kEntryIsFolder = 0;
constexpr int kEntryDisplayFolder = 3;
constexpr int kEntryName = 4;

// root: r.txt; d2: file10.txt, file2.txt, File2.txt, a.doc, a.txt, b.txt; d2/sub: s; d10: z; D2: q.
class ListingDbIteration : public ::testing::Test {
protected:
    // The tree mixes d2 with d10, to test numeric against character order, and d2 with D2, which
    // differ in case only.
    void SetUp() override {
        for (const char* folder : {"d2", "d2/sub", "d10", "D2"})
            m_tree.Folder(folder);
        // The sizes are chosen to settle the size orders. b.txt and file10.txt tie at 5. d10 holds
        // 100 bytes, d2 holds 5+50+7+1+2+5+3 = 73 including sub, and D2 holds 1, so descending
        // total size lists d10, d2, d2/sub, D2.
        const std::pair<const char*, size_t> files[] = {
            {"r.txt", 9},    {"d2/file10.txt", 5}, {"d2/file2.txt", 50}, {"d2/File2.txt", 7}, {"d2/a.doc", 1},
            {"d2/a.txt", 2}, {"d2/b.txt", 5},      {"d2/sub/s", 3},      {"d10/z", 100},      {"D2/q", 1},
        };
        for (const auto& [rel, size] : files)
            m_tree.File(rel, size);
    }

    // Each call scans the whole tree again, so a single harness can be re-sorted once per case
    // with new options.
    void Refresh(ListingDbHarness& h) { RunRefresh(h, m_tree.Root()); }

    // The stored path is encoded back to bytes and the root plus its separator is cut off. For a
    // root R, the path R/d2/sub becomes "d2/sub", and R itself becomes ".".
    std::string Rel(const QString& path) const {
        const std::string bytes = EncodeFileName(path);
        return bytes == m_tree.Root() ? std::string(".") : bytes.substr(m_tree.Root().size() + 1);
    }

    // The tree walk in preorder, each folder's children walked from its callback.
    std::vector<std::string> TreeOrder(ListingDbHarness& h) {
        std::vector<std::string> order;
        // The walk recurses from inside the callback, so a child statement is stepped while its
        // parent's statement is still open. The database has to keep one statement per depth for
        // this to work.
        std::function<void(int64_t)> walk = [&](int64_t parent) {
            h.db.ForEachChildFolderRow(parent, [&](sqlite3_stmt* row) {
                order.push_back(Rel(ColumnText(row, kFolderPath)));
                // Column 0 of a folder row is its id, which becomes the parent id for the next
                // level down.
                walk(ColumnInt64(row, 0));
            });
        };
        // Parent id 0 yields the top folder, which is why every tree order starts with ".".
        walk(0);
        return order;
    }

    std::vector<std::string> FlatOrder(ListingDbHarness& h) {
        std::vector<std::string> order;
        h.db.ForEachFolderRow([&](sqlite3_stmt* row) { order.push_back(Rel(ColumnText(row, kFolderPath))); });
        return order;
    }

    // The entries listed under a folder: names, folders in angle brackets.
    std::vector<std::string> Entries(ListingDbHarness& h, const char* folder,
                                     ListingStatement statement = STMT_FOLDER_ENTRIES) {
        // The statement comes from the database's own cache and is rebound on each call, so
        // Entries can be called again for another folder or statement kind.
        sqlite3_stmt* entries = h.db.Statement(statement);
        BindInt64(entries, 1, FolderIdOf(h, DecodeFileName(m_tree.Root() + "/" + folder)));
        std::vector<std::string> names;
        h.db.ForEachFileRow(entries, [&](sqlite3_stmt* row) {
            const std::string name = EncodeFileName(ColumnText(row, kEntryName));
            // Folders are wrapped in angle brackets so the expected lists can tell <sub> apart
            // from a file of the same name.
            names.push_back(ColumnInt64(row, kEntryIsFolder) ? "<" + name + ">" : name);
        });
        return names;
    }

    ScanFixture m_tree;
};

} // namespace

// The flags are ints because they are copied straight into the option fields. keys lists up to
// three sort columns, padded with kNotSorted, and descending holds one flag per key.
struct FolderOrderCase {
    const char* name;
    int numbers;
    std::array<int32_t, 3> keys;
    std::array<int32_t, 3> descending;
    std::vector<std::string> tree; // preorder of the tree walk
    std::vector<std::string> flat;
};

TEST_F(ListingDbIteration, FoldersComeInTheChosenOrder) {
    // Numeric sorting puts d2 before d10, while character order puts "d10" first because '1' sorts
    // below '2'. In the tree walk a folder always precedes its children, so descending keys
    // reorder only siblings there. In the flat walk they reorder all rows, so "." comes last.
    const FolderOrderCase cases[] = {
        {"name, numbers",
         1,
         {COL_NAME, kNotSorted, kNotSorted},
         {0, 0, 0},
         {".", "D2", "d2", "d2/sub", "d10"},
         {".", "D2", "d2", "d2/sub", "d10"}},
        {"name, no numbers",
         0,
         {COL_NAME, kNotSorted, kNotSorted},
         {0, 0, 0},
         {".", "d10", "D2", "d2", "d2/sub"},
         {".", "d10", "D2", "d2", "d2/sub"}},
        {"name descending",
         1,
         {COL_NAME, kNotSorted, kNotSorted},
         {1, 0, 0},
         {".", "d10", "d2", "d2/sub", "D2"},
         {"d10", "d2/sub", "d2", "D2", "."}},
        {"total size descending",
         1,
         {COL_SIZE, kNotSorted, kNotSorted},
         {1, 0, 0},
         {".", "d10", "d2", "d2/sub", "D2"},
         {".", "d10", "d2", "d2/sub", "D2"}},
        // Equal keys (three folders of level 1) fall back to the path.
        {"folder level descending",
         1,
         {COL_FOLDER_LEVEL, COL_FOLDER_LEVEL, COL_FOLDER_LEVEL},
         {1, 1, 1},
         {".", "D2", "d2", "d2/sub", "d10"},
         {"d2/sub", "D2", "d2", "d10", "."}},
        {"parent folder id",
         1,
         {COL_PARENT_FOLDER_ID, COL_NAME, kNotSorted},
         {0, 1, 0},
         {".", "d10", "d2", "d2/sub", "D2"},
         {".", "d10", "d2", "D2", "d2/sub"}},
    };
    ListingDbHarness h;
    for (const FolderOrderCase& c : cases) {
        h.options.m_bNumericSort = c.numbers;
        h.options.m_nDirSort = c.keys;
        h.options.m_bDirSortDesc = c.descending;
        Refresh(h);
        EXPECT_EQ(TreeOrder(h), c.tree) << c.name;
        EXPECT_EQ(FlatOrder(h), c.flat) << c.name;
        // After each full walk the nesting depth must be back to 0, or the next walk would start
        // with statements still in use.
        EXPECT_EQ(h.db.Depth(), 0);
    }
}

struct EntryOrderCase {
    const char* name;
    int numbers;
    int subdirsInFront;
    std::array<int32_t, 3> keys;
    std::array<int32_t, 3> descending;
    std::vector<std::string> entries; // of d2
};

// The entries of d2 are checked under numeric or character name order, with or without folders in
// front. In the size case, folder sub counts as 3 bytes, so the order is a.doc 1, a.txt 2, sub 3,
// then b.txt and file10.txt at 5 by name, then File2.txt 7 and file2.txt 50.
TEST_F(ListingDbIteration, EntriesComeInTheChosenOrder) {
    const EntryOrderCase cases[] = {
        {"name, numbers, folders first",
         1,
         1,
         {COL_NAME, COL_EXTENSION, kNotSorted},
         {0, 0, 0},
         {"<sub>", "a.doc", "a.txt", "b.txt", "File2.txt", "file2.txt", "file10.txt"}},
        {"name, no numbers",
         0,
         1,
         {COL_NAME, COL_EXTENSION, kNotSorted},
         {0, 0, 0},
         {"<sub>", "a.doc", "a.txt", "b.txt", "file10.txt", "File2.txt", "file2.txt"}},
        {"extension, then name descending",
         1,
         0,
         {COL_EXTENSION, COL_NAME, kNotSorted},
         {0, 1, 0},
         {"<sub>", "a.doc", "file10.txt", "file2.txt", "File2.txt", "b.txt", "a.txt"}},
        // Equal sizes (b.txt and file10.txt) fall to the next key.
        {"size, then name",
         1,
         0,
         {COL_SIZE, COL_NAME, kNotSorted},
         {0, 0, 0},
         {"a.doc", "a.txt", "<sub>", "b.txt", "file10.txt", "File2.txt", "file2.txt"}},
    };
    ListingDbHarness h;
    for (const EntryOrderCase& c : cases) {
        h.options.m_bNumericSort = c.numbers;
        // Subfolders must be listed as entries, or <sub> would never appear.
        h.options.m_bSubdirectories = 1;
        h.options.m_bSubdirsFirst = c.subdirsInFront;
        h.options.m_nFileSort = c.keys;
        h.options.m_bFileSortDesc = c.descending;
        Refresh(h);
        EXPECT_EQ(Entries(h, "d2"), c.entries) << c.name;
        // Both entry statements must give the same rows in the same order for every case.
        EXPECT_EQ(Entries(h, "d2", STMT_FEW_FOLDER_ENTRIES), c.entries) << c.name;
    }
}

// The statement for folders of a few entries compares the names through the collation where the other
// compares byte keys: the same rows in the same order, for names that differ in case only, in accents,
// in zero padding, in punctuation, with no extension or no base, undecodable, and in every sort option.
TEST_F(ListingDbIteration, FewEntriesComeInTheOrderOfTheByteKeys) {
    // These files are added after SetUp has run, so d2 holds them alongside its usual six files.
    // The escaped bytes stand for names outside plain ASCII, including one that cannot be decoded.
    for (const char* name : {"e.txt",     "E.TXT",   "\xc3\xa9.txt", "\xc3\x89.txt", "file01.txt",
                             "file1.txt", "a b.txt", "a-b.txt",      "a_b.txt",      "a,b",
                             "a.",        ".hidden", "..x",          "x.tar.gz",     "\xce\xa9",
                             "\xff.bin",  "Z",       "z.Z",          "z.z",          "10",
                             "9"})
        m_tree.File(std::string("d2/") + name, 1);
    // These folders clash in case with the files e.txt and E.TXT, so folder and file ties are
    // tested as well.
    m_tree.Folder("d2/e");
    m_tree.Folder("d2/E.txt");
    const std::array<int32_t, 3> keySets[] = {{COL_NAME, COL_EXTENSION, kNotSorted},
                                              {COL_EXTENSION, COL_NAME, kNotSorted},
                                              {COL_EXTENSION, kNotSorted, kNotSorted},
                                              {COL_SIZE, COL_NAME, kNotSorted},
                                              {kNotSorted, kNotSorted, kNotSorted}};
    // The loops cover 5 key sets times 16 flag combinations, 80 runs in all, each with a fresh
    // harness so no option carries over.
    for (const auto& keys : keySets)
        for (int descending = 0; descending < 2; ++descending)
            for (int numbers = 0; numbers < 2; ++numbers)
                for (int front = 0; front < 2; ++front)
                    for (int grouped = 0; grouped < 2; ++grouped) {
                        SCOPED_TRACE(testing::Message() << keys[0] << " " << keys[1] << " descending "
                                                        << descending << " numbers " << numbers << " front "
                                                        << front << " grouped " << grouped);
                        ListingDbHarness h;
                        h.options.m_bNumericSort = numbers;
                        h.options.m_bSubdirectories = 1;
                        h.options.m_bSubdirsFirst = front;
                        h.options.m_bGroupDirs = grouped;
                        h.options.m_nGroupDirsLevel = 1;
                        h.options.m_nFileSort = keys;
                        // The second key always sorts the opposite way from the first, so mixed
                        // directions are covered.
                        h.options.m_bFileSortDesc = {descending, 1 - descending, 0};
                        Refresh(h);
                        // This guards against both statements agreeing on an empty or short
                        // listing.
                        EXPECT_GT(Entries(h, "d2").size(), 20u);
                        for (const char* folder : {"d2", "d2/sub"})
                            EXPECT_EQ(Entries(h, folder, STMT_FEW_FOLDER_ENTRIES), Entries(h, folder))
                                << folder;
                    }
}

// Sort keys 78 and 79 order all files by their display folder's id and level.
TEST_F(ListingDbIteration, AllEntriesSortByParentFolderAndLevel) {
    // Each key gets a fresh harness with the name as second key.
    for (int key : {COL_PARENT_FOLDER_ID, COL_FOLDER_LEVEL}) {
        ListingDbHarness h;
        h.options.m_nFileSort = {key, COL_NAME, kNotSorted};
        Refresh(h);
        std::vector<int64_t> keys;
        std::vector<std::string> names;
        h.db.ForEachFileRow(h.db.Statement(STMT_ALL_ENTRIES), [&](sqlite3_stmt* row) {
            const int64_t display = ColumnInt64(row, kEntryDisplayFolder);
            // For the level key the walk looks up the display folder's level, so the sortedness
            // check tests the value that is really being sorted on.
            keys.push_back(key == COL_PARENT_FOLDER_ID ? display : h.db.GetFolderLevel(display));
            names.push_back(EncodeFileName(ColumnText(row, kEntryName)));
        });
        EXPECT_EQ(names.size(), 14u) << key; // ten files and four folders below the top
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << key;
        if (key == COL_FOLDER_LEVEL) {
            // The root level comes first, and d10 precedes D2 and d2 by name under character
            // order.
            EXPECT_EQ(names.front(), "d10"); // listed under the root: folders d10, D2, d2 and r.txt
            EXPECT_EQ(names.back(), "s");    // the one file two levels down
        }
    }
}

TEST_F(ListingDbIteration, AStopEndsEveryWalkAtTheNextRow) {
    ListingDbHarness h;
    h.options.m_bNumericSort = 1;
    Refresh(h);

    int seen = 0;
    // Setting the stop inside the callback lets the current row finish, but no further row is
    // delivered.
    h.db.ForEachFileRow(h.db.Statement(STMT_ALL_ENTRIES), [&](sqlite3_stmt*) {
        if (++seen == 3)
            h.stop.Set();
    });
    EXPECT_EQ(seen, 3);

    // In the tree walk, a stop deep down ends the walks of every depth.
    h.stop.Reset();
    // A stop at d2/sub ends its own child walk and also the walks above it, so d10 is never
    // visited.
    std::vector<std::string> visited;
    std::function<void(int64_t)> walk = [&](int64_t parent) {
        h.db.ForEachChildFolderRow(parent, [&](sqlite3_stmt* row) {
            visited.push_back(Rel(ColumnText(row, kFolderPath)));
            if (visited.back() == "d2/sub")
                h.stop.Set();
            walk(ColumnInt64(row, 0));
        });
    };
    walk(0);
    EXPECT_EQ(visited, (std::vector<std::string>{".", "D2", "d2", "d2/sub"}));
    EXPECT_EQ(h.db.Depth(), 0);

    // The stop is still set here, so the bottom-up walk delivers no rows at all.
    seen = 0;
    h.db.ForEachFolderRowBottomUp([&](sqlite3_stmt*) { ++seen; });
    EXPECT_EQ(seen, 0);

    // A callback's exception passes through and leaves the walks usable.
    h.stop.Reset();
    // The exception leaves the callback in the middle of a walk; the checks after it show that the
    // depth is unwound and a full walk of 5 folders still works.
    EXPECT_THROW(h.db.ForEachChildFolderRow(0, [](sqlite3_stmt*) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(h.db.Depth(), 0);
    EXPECT_EQ(TreeOrder(h).size(), 5u);
}

TEST_F(ListingDbIteration, BottomUpWalkGathersEachFoldersChildChecksums) {
    ListingDbHarness h;
    // Only the CRC32 and Whirlpool columns are switched on, which is why the MD5 and SHA-256 lists
    // are expected to stay empty.
    h.options.m_columnOn[COL_CRC32] = 1;
    h.options.m_columnOn[COL_WHIRLPOOL] = 1;
    Refresh(h);
    const QString d2 = DecodeFileName(m_tree.Root() + "/d2");
    const int64_t d2Id = FolderIdOf(h, d2);
    // Only the subfolder gets a stored checksum. Its entry in d2's Whirlpool list is therefore an
    // empty array, next to the two file values.
    h.db.ExecSql(QStringLiteral("UPDATE Folders SET CRC32=x'0A0B0C0D' WHERE Path='%1/sub';").arg(d2));
    // Only a.txt and b.txt get property rows. d2's lists hold these two files and the subfolder,
    // and none of its other files.
    h.db.ExecSql(
        QStringLiteral("INSERT INTO FileProperties(Id,CRC32,MD5,Whirlpool) SELECT Id,x'01020304',x'FF',x'EE' "
                       "FROM Files WHERE FolderId=%1 AND Name IN ('a.txt','b.txt');")
            .arg(d2Id));

    std::vector<int32_t> levels;
    std::map<std::string, std::vector<QByteArray>> crcs, whirlpools;
    h.db.ForEachFolderRowBottomUp([&](sqlite3_stmt* row) {
        // Column 10 holds the folder level; the expected 2, 1, 1, 1, 0 shows each folder coming
        // before its parent.
        levels.push_back(ColumnInt32(row, 10));
        const std::string rel = Rel(ColumnText(row, kFolderPath));
        const auto& lists = h.db.ChildDigests();
        crcs[rel] = lists[0];
        whirlpools[rel] = lists[3];
        EXPECT_TRUE(lists[1].empty() && lists[4].empty()) << rel; // MD5 and SHA-256 are not shown
    });
    EXPECT_EQ(levels, (std::vector<int32_t>{2, 1, 1, 1, 0}));
    // d2: its subfolder, then its two files with stored properties.
    ASSERT_EQ(crcs["d2"].size(), 3u);
    EXPECT_EQ(crcs["d2"][0], QByteArray::fromHex("0A0B0C0D"));
    EXPECT_EQ(crcs["d2"][1], QByteArray::fromHex("01020304"));
    EXPECT_EQ(whirlpools["d2"],
              (std::vector<QByteArray>{QByteArray(), QByteArray("\xEE"), QByteArray("\xEE")}));
    // The root's three child folders appear as empty entries, while r.txt, which has no property
    // row, adds nothing.
    EXPECT_EQ(crcs["."].size(), 3u); // d2, d10, D2 have no checksums: empty entries
    EXPECT_TRUE(crcs["d2/sub"].empty());

    EXPECT_EQ(h.db.GetFolderLevel(FolderIdOf(h, d2 + QStringLiteral("/sub"))), 2);
    // An id with no folder row gives level 0 rather than an error.
    EXPECT_EQ(h.db.GetFolderLevel(987654), 0);
}

namespace {

// root: a.3, a.2, a.1; folders python3.11-venv, python3.11-dev, python3-dev, x (same.txt), y (same.txt).
class ListingDbTies : public ::testing::Test {
protected:
    // The python folder names contain dots, so cutting them into name and extension would change
    // their order. The files are created in reverse name order, and x and y each hold a same.txt,
    // so only the path can break that tie.
    void SetUp() override {
        for (const char* folder : {"python3.11-venv", "python3.11-dev", "python3-dev", "x", "y"})
            m_tree.Folder(folder);
        for (const char* file : {"a.3", "a.2", "a.1", "x/same.txt", "y/same.txt"})
            m_tree.File(file, 1);
    }

    std::string Rel(const QString& path) const {
        const std::string bytes = EncodeFileName(path);
        return bytes == m_tree.Root() ? std::string(".") : bytes.substr(m_tree.Root().size() + 1);
    }

    // The rows of an entries statement as paths relative to the root, folders in angle brackets.
    std::vector<std::string> Walk(ListingDbHarness& h, ListingStatement which, bool bindRoot) {
        std::map<int64_t, std::string> folders;
        for (const QString& row : h.Column(QStringLiteral("SELECT Id||'|'||Path FROM Folders")))
            folders[row.section(u'|', 0, 0).toLongLong()] = Rel(row.section(u'|', 1));
        sqlite3_stmt* entries = h.db.Statement(which);
        // Only the per-folder statement takes a folder id; the statement for all entries is
        // stepped unbound.
        if (bindRoot)
            BindInt64(entries, 1, FolderIdOf(h, m_tree.RootPath()));
        std::vector<std::string> rows;
        h.db.ForEachFileRow(entries, [&](sqlite3_stmt* row) {
            const bool isFolder = ColumnInt64(row, kEntryIsFolder) != 0;
            const std::string& parent = folders[ColumnInt64(row, 2)];
            const std::string name =
                (parent == "." ? "" : parent + "/") + EncodeFileName(ColumnText(row, kEntryName));
            rows.push_back(isFolder ? "<" + name + ">" : name);
        });
        return rows;
    }

    std::vector<std::string> Folders(ListingDbHarness& h) {
        std::vector<std::string> order;
        h.db.ForEachFolderRow([&](sqlite3_stmt* row) { order.push_back(Rel(ColumnText(row, kFolderPath))); });
        return order;
    }

    ScanFixture m_tree;
};

} // namespace

// Rows equal in every chosen sort key come by their whole name, then by path, whatever order the file
// system listed them in; a folder's name is never cut into name and extension.
TEST_F(ListingDbTies, EqualKeysAreOrderedByNameThenPathInAnyDiskOrder) {
    // allTogether switches from the root's entries to all entries, which brings in x/same.txt and
    // y/same.txt.
    struct Case {
        const char* what;
        std::array<int32_t, 3> fileKeys;
        std::array<int32_t, 3> folderKeys;
        bool allTogether;
        std::vector<std::string> entries;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"name",
         {COL_NAME, kNotSorted, kNotSorted},
         {COL_NAME, kNotSorted, kNotSorted},
         false,
         {"a.1", "a.2", "a.3", "<python3-dev>", "<python3.11-dev>", "<python3.11-venv>", "<x>", "<y>"},
         {".", "python3-dev", "python3.11-dev", "python3.11-venv", "x", "y"}},
        {"extension",
         {COL_EXTENSION, kNotSorted, kNotSorted},
         {COL_SIZE, kNotSorted, kNotSorted},
         false,
         {"<python3-dev>", "<python3.11-dev>", "<python3.11-venv>", "<x>", "<y>", "a.1", "a.2", "a.3"},
         {".", "x", "y", "python3-dev", "python3.11-dev", "python3.11-venv"}}, // total size, descending
        {"not sorted",
         {kNotSorted, kNotSorted, kNotSorted},
         {kNotSorted, kNotSorted, kNotSorted},
         false,
         {"a.1", "a.2", "a.3", "<python3-dev>", "<python3.11-dev>", "<python3.11-venv>", "<x>", "<y>"},
         {".", "python3-dev", "python3.11-dev", "python3.11-venv", "x", "y"}},
        {"all together by name",
         {COL_NAME, kNotSorted, kNotSorted},
         {COL_NAME, kNotSorted, kNotSorted},
         true,
         {"a.1", "a.2", "a.3", "<python3-dev>", "<python3.11-dev>", "<python3.11-venv>", "x/same.txt",
          "y/same.txt", "<x>", "<y>"},
         {".", "python3-dev", "python3.11-dev", "python3.11-venv", "x", "y"}},
    };
    for (const Case& c : cases) {
        // The tree is scanned in both name orders, and both scans must produce the same rows.
        for (const RowOrder order : {RowOrder::ByName, RowOrder::ByNameReversed}) {
            SCOPED_TRACE(std::string(c.what) +
                         (order == RowOrder::ByName ? ", rows by name" : ", rows reversed"));
            ListingDbHarness h;
            h.options.m_bSubdirectories = 1;
            h.options.m_bSubdirsFirst = 0;
            h.options.m_nFileSort = c.fileKeys;
            h.options.m_nDirSort = c.folderKeys;
            // Folders sort descending only by size. This puts x and y, one byte each, ahead of the
            // empty python folders, and equal sizes then fall back to the name.
            h.options.m_bDirSortDesc = {c.folderKeys[0] == COL_SIZE ? 1 : 0, 0, 0};
            RunRefresh(h, m_tree.Root(), order);
            // With extension as key, folders come before files even though folders are not put
            // first. The folders are not split into name and extension, and among themselves they
            // follow their whole names.
            EXPECT_EQ(Walk(h, c.allTogether ? STMT_ALL_ENTRIES : STMT_FOLDER_ENTRIES, !c.allTogether),
                      c.entries);
            EXPECT_EQ(Folders(h), c.folders);
        }
    }
}
