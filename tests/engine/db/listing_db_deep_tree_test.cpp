#include "tests/engine/db/listing_db_test_helpers.h"
#include "tests/support/sql_work_counter.h"

#include "engine/db/DirInfo.h"
#include "engine/db/RecordStorage.h"
#include "engine/db/SqlValues.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A chain of folders /chain/d/d/... depth folders deep below the top one, each holding one file of
// 3 bytes with a media length of 5 ms, as the scan and the property pass leave them.
void WriteChain(ListingDbHarness& h, int depth) {
    h.Prepare();
    ASSERT_EQ(h.db.ExecSql(QStringLiteral("BEGIN;")), SQLITE_DONE);
    StatementPtr folder;
    StatementPtr file;
    StatementPtr properties;
    ASSERT_EQ(h.db.PrepareStatement(folder, QStringLiteral("INSERT INTO Folders(Path,FileCount,Size,"
                                                           "MatchesFilter,Level) VALUES(?1,1,3,1,0);")),
              SQLITE_OK);
    ASSERT_EQ(h.db.PrepareStatement(
                  file, QStringLiteral("INSERT INTO Files(FolderId,DisplayFolderId,Name,Size) VALUES(?1,?1,"
                                       "'f',3);")),
              SQLITE_OK);
    ASSERT_EQ(h.db.PrepareStatement(properties,
                                    QStringLiteral("INSERT INTO FileProperties(Id,MulLength) VALUES(?1,5);")),
              SQLITE_OK);
    QString path = QStringLiteral("/chain");
    for (int level = 0; level <= depth; ++level) {
        BindText(folder.get(), 1, path);
        const int64_t folderId = h.db.StepInsert(folder.get());
        ASSERT_NE(folderId, 0);
        BindInt64(file.get(), 1, folderId);
        const int64_t fileId = h.db.StepInsert(file.get());
        ASSERT_NE(fileId, 0);
        BindInt64(properties.get(), 1, fileId);
        ASSERT_NE(h.db.StepInsert(properties.get()), 0);
        path += QStringLiteral("/d");
    }
    ASSERT_EQ(h.db.ExecSql(QStringLiteral("COMMIT;")), SQLITE_DONE);
}

// What a run does with the rows after the scan; the levels found.
uint32_t PostProcess(ListingDbHarness& h) {
    h.db.FixParentIds();
    const uint32_t levels = h.db.ComputeLevels();
    h.db.ComputeFolderTotals();
    h.db.ApplyFolderFilters();
    h.db.ComputeCounts();
    h.db.ComputeLengthTotals();
    return levels;
}

// The bytes this process has handed to write calls so far (the sorters' temporary files among them).
int64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

// The level of a folder of the chain is its number of path separators below the top folder's.
constexpr char kPathLevel[] = "(length(Path)-length(replace(Path,'/','')))-1";

} // namespace

// Levels, display folders and the totals of every folder of a deep chain agree with its paths, with
// and without grouping.
TEST(ListingDbDeepTree, LevelsDisplayFoldersAndTotalsFollowThePaths) {
    constexpr int kDepth = 300;
    const struct {
        int groupOn;
        int group;
    } cases[] = {{0, 0}, {1, 0}, {1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groupOn * 100 + c.group);
        ListingDbHarness h;
        h.options.m_bGroupDirs = c.groupOn;
        h.options.m_nGroupDirsLevel = c.group;
        h.options.m_bDirLengths = 1;
        WriteChain(h, kDepth);
        EXPECT_EQ(PostProcess(h), uint32_t{kDepth + 1});
        const QString level = QString::fromLatin1(kPathLevel);
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders WHERE Level IS NOT %1;").arg(level)),
                  0);
        // Without grouping everything is listed under its own parent; with grouping at G, folders
        // deeper than G + 1 and files of folders deeper than G are listed under the ancestor of level G.
        const QString groupLevel = c.groupOn ? QString::number(c.group) : QStringLiteral("1e9");
        // Totals of the folder at level L: its own file and those of the kDepth - L folders below it. The
        // media lengths count the files listed in the subtree: none below the level of grouping.
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders WHERE TotalFileCount IS NOT %1-Level "
                                          "OR TotalSize IS NOT 3*(%1-Level) OR TotalLength IS NOT (CASE WHEN "
                                          "Level>%2 THEN 0 ELSE 5*(%1-Level) END);")
                               .arg(QString::number(kDepth + 1), groupLevel)),
                  0);
        const QString ancestorOf =
            QStringLiteral("(SELECT A.Id FROM Folders A WHERE A.Level=%1)").arg(groupLevel);
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders WHERE DisplayFolderId IS NOT "
                                          "(CASE WHEN Level>%1+1 THEN %2 ELSE FolderId END);")
                               .arg(groupLevel, ancestorOf)),
                  0);
        EXPECT_EQ(
            h.Scalar(QStringLiteral("SELECT count(*) FROM Files,Folders F WHERE F.Id=Files.FolderId AND "
                                    "Files.DisplayFolderId IS NOT (CASE WHEN F.Level>%1 THEN %2 ELSE "
                                    "F.Id END);")
                         .arg(groupLevel, ancestorOf)),
            0);
        // Each folder but the deepest lists one subfolder; each folder's length is its own file's.
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT sum(DirCount) FROM Folders;")), kDepth);
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT sum(MulLength) FROM Folders;")), 5 * (kDepth + 1));
    }
}

// The work of the post-processing grows with the number of folders, not with the square of the
// depth: a chain eight times as deep costs about eight times as much.
TEST(ListingDbDeepTree, WorkGrowsLinearlyWithTheDepth) {
    const auto work = [](int depth, int groupOn) {
        ListingDbHarness h;
        h.options.m_bGroupDirs = groupOn;
        h.options.m_nGroupDirsLevel = 2;
        h.options.m_bDirLengths = 1;
        WriteChain(h, depth);
        SqlWorkCounter counter(h.db.Connection());
        EXPECT_EQ(PostProcess(h), static_cast<uint32_t>(depth + 1));
        return counter.Steps();
    };
    for (const int groupOn : {0, 1}) {
        SCOPED_TRACE(groupOn);
        const int64_t shallow = work(250, groupOn);
        const int64_t deep = work(2000, groupOn);
        ASSERT_GT(shallow, 0);
        EXPECT_LT(deep, 12 * shallow) << "250 deep: " << shallow << " steps, 2000 deep: " << deep;
    }
}

// A walk down the tree, each folder's children walked from its callback, keeps no statement open for
// each level above it: SQLite looks at every open cursor when it opens one, so statements left open per
// level make the walk of a deep chain cost the square of its depth.
TEST(ListingDbDeepTree, ATreeWalkKeepsNoStatementOpenPerLevel) {
    constexpr int kDepth = 300;
    ListingDbHarness h;
    WriteChain(h, kDepth);
    PostProcess(h);
    const auto busyStatements = [&h] {
        int busy = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(h.db.Connection(), nullptr); s;
             s = sqlite3_next_stmt(h.db.Connection(), s))
            busy += sqlite3_stmt_busy(s) ? 1 : 0;
        return busy;
    };
    int visited = 0;
    int mostBusy = 0;
    int32_t lastLevel = -1;
    std::function<void(int64_t)> walk = [&](int64_t parent) {
        h.db.ForEachChildFolder(parent, [&](CDirInfo* folder) {
            ++visited;
            EXPECT_EQ(folder->m_nLevel, lastLevel + 1);
            lastLevel = folder->m_nLevel;
            mostBusy = std::max(mostBusy, busyStatements());
            walk(folder->m_nId);
        });
    };
    walk(0);
    EXPECT_EQ(visited, kDepth + 1);
    EXPECT_LE(mostBusy, 1);
    EXPECT_EQ(h.db.Depth(), 0);
}

// Folders are found and kept unique by path through short keys: the indexes of a deep chain's folders
// hold a few bytes per folder, not a copy of each path, whose keys would overflow their pages and be
// compared whole at every step of every insert. A path met again, in a run that started empty or not,
// finds its row and never gets a second one.
TEST(ListingDbDeepTree, FoldersAreFoundByPathThroughShortKeys) {
    constexpr int kDepth = 2000;
    for (const bool startsEmpty : {true, false}) {
        SCOPED_TRACE(startsEmpty);
        ListingDbHarness h;
        h.Prepare();
        if (!startsEmpty) {
            ASSERT_NE(CDirInfo::LoadByPath(QStringLiteral("/other"), &h.db).m_nId, 0);
        }
        h.db.MarkAllStale();
        ASSERT_EQ(h.db.FoldersStartedEmpty(), startsEmpty);
        std::vector<int64_t> ids;
        QString path = QStringLiteral("/chain");
        int64_t parent = 0;
        for (int level = 0; level <= kDepth; ++level) {
            parent = CDirInfo::LoadByPath(path, &h.db, parent).m_nId;
            ASSERT_NE(parent, 0);
            ids.push_back(parent);
            path += QStringLiteral("/d");
        }
        // Every path again, and one differing from a stored one in its last character only. (A folder
        // counts as listed once the walk wrote its size.)
        ASSERT_EQ(h.db.ExecSql(QStringLiteral("UPDATE Folders SET Size=0;")), SQLITE_DONE);
        path = QStringLiteral("/chain");
        for (int level = 0; level <= kDepth; level += 97) {
            EXPECT_EQ(CDirInfo::LoadByPath(path, &h.db).m_nId, ids[static_cast<size_t>(level)]);
            EXPECT_TRUE(h.db.IsFolderListed(path));
            path += QString(QStringLiteral("/d")).repeated(97);
        }
        EXPECT_FALSE(h.db.IsFolderListed(QStringLiteral("/chain/D")));
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders;")), kDepth + (startsEmpty ? 1 : 2));
        EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(DISTINCT Path) FROM Folders;")),
                  kDepth + (startsEmpty ? 1 : 2));
        // The paths hold about 2 * kDepth * kDepth bytes of UTF-16; the indexes of 2,000 short keys a few
        // pages.
        const int64_t indexBytes = h.Scalar(QStringLiteral(
            "SELECT sum(pgsize) FROM dbstat WHERE name IN (SELECT name FROM sqlite_schema WHERE "
            "type='index' AND tbl_name='Folders');"));
        EXPECT_LT(indexBytes, 64 * (kDepth + 2)) << indexBytes << " bytes of indexes";
    }
}

// The walk over all folders deepest first sorts their ids by level, not their rows: a sorter of whole
// rows writes every path once more to its temporary files when the rows outgrow its memory (here held
// to its least, 4 MiB, below the chain's 8 MB of paths).
TEST(ListingDbDeepTree, TheBottomUpWalkSortsIdsNotRows) {
    constexpr int kDepth = 2000;
    ListingDbHarness h;
    WriteChain(h, kDepth);
    PostProcess(h);
    h.Prepare();
    ASSERT_EQ(h.db.ExecSql(QStringLiteral("PRAGMA cache_size=-1024;")), SQLITE_DONE);
    const int64_t pathBytes = h.Scalar(QStringLiteral("SELECT sum(length(Path))*2 FROM Folders;"));
    ASSERT_GT(pathBytes, 8000000);
    std::vector<int> lengths;
    const int64_t before = BytesWritten();
    ASSERT_GE(before, 0);
    h.db.ForEachFolderRowBottomUp([&lengths](sqlite3_stmt* row) {
        CDirInfo folder(nullptr, false);
        ReadFolderRow(folder, row);
        lengths.push_back(static_cast<int>(folder.m_strPath.size()));
    });
    const int64_t written = BytesWritten() - before;
    // Every folder once, deepest first: the chain's paths grow by two characters a level.
    ASSERT_EQ(lengths.size(), size_t{kDepth + 1});
    for (size_t i = 1; i < lengths.size(); ++i)
        ASSERT_EQ(lengths[i - 1] - lengths[i], 2) << i;
    EXPECT_LT(written, pathBytes / 16) << written << " bytes written";
}
