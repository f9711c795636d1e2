/*
 * Checks the SQL that CAmListingDb prepares for a run. One test steps through many combinations of
 * options and asserts that every statement prepares and that every reading statement steps to
 * completion. The other tests pin down specific texts and parameter sets for given options. Each
 * test sets the options of a ListingDbHarness, calls Prepare, and then inspects the statements
 * through Statement(). SqlOf reads a statement's text back with sqlite3_sql, ParameterNames lists
 * the named parameters it uses, and Parameters builds the expected names from inclusive ranges. A
 * harness may be prepared again after its options change, and the new statements then follow the
 * new options.
 */
#include "tests/engine/db/listing_db_test_helpers.h"

#include "model/Globals.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>

namespace {

// Returns an empty string for a null statement, so a failed prepare makes the text checks fail
// instead of crashing.
QString SqlOf(const CAmListingDb& db, ListingStatement which) {
    sqlite3_stmt* statement = db.Statement(which);
    return statement ? QString::fromUtf8(sqlite3_sql(statement)) : QString();
}

// sqlite3 counts parameters up to the highest ?NNN index used. Indexes that no parameter uses have
// no name and are skipped, so the set holds only the ?N names that really occur in the text.
std::set<QString> ParameterNames(sqlite3_stmt* statement) {
    std::set<QString> names;
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i)
        if (const char* name = sqlite3_bind_parameter_name(statement, i))
            names.insert(QString::fromUtf8(name));
    return names;
}

// Both ends of each range are included: {{4, 6}} gives ?4, ?5 and ?6. A range whose first number
// is past its last adds nothing.
std::set<QString> Parameters(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<QString> names;
    for (const auto& [first, last] : ranges)
        for (int i = first; i <= last; ++i)
            names.insert(QStringLiteral("?%1").arg(i));
    return names;
}

// A small tree so that the reading statements also run, not only prepare.
void InsertSampleRows(ListingDbHarness& h) {
    // A root /r with one child /r/a, each holding one file. TopDirLength 2 is the length of "/r".
    h.db.ExecSql(QStringLiteral("INSERT INTO Folders(Id,Path,Size,MatchesFilter,TopDirLength,Level,FileCount)"
                                "VALUES(1,'/r',0,1,2,0,1),(2,'/r/a',0,1,2,1,1);"));
    // Makes folder 2 a child of folder 1; the root keeps no parent.
    h.db.ExecSql(QStringLiteral("UPDATE Folders SET FolderId=1,DisplayFolderId=1 WHERE Id=2;"));
    h.db.ExecSql(
        QStringLiteral("INSERT INTO Files(Id,FolderId,DisplayFolderId,Name,Size)VALUES(1,1,1,'x.txt',3),"
                       "(2,2,2,'y',4);"));
    // Only file 1 gets a properties row, so the reads meet both a file with properties and a file
    // without.
    h.db.ExecSql(QStringLiteral("INSERT INTO FileProperties(Id,MulLength)VALUES(1,10);"));
}

// Steps a reading statement to its end; false when a step fails.
bool RunsToTheEnd(sqlite3_stmt* statement, int64_t parameter) {
    // Statements that take parameters get the value bound as ?1; the test passes 1, the root's id.
    // Statements without parameters run as they are.
    if (sqlite3_bind_parameter_count(statement) > 0)
        sqlite3_bind_int64(statement, 1, parameter);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Reset lets the same statement be stepped again in a later round. Bindings survive the reset.
    sqlite3_reset(statement);
    // A failed step ends the loop with a code other than SQLITE_DONE.
    return rc == SQLITE_DONE;
}

// kNotSorted first, then every column id that the catalog marks as a folder column (when folders
// is set) or as a file column.
std::vector<int> OfferedSortKeys(bool folders) {
    std::vector<int> keys{kNotSorted};
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        const CColumnInfo& info = Globals().Column(id);
        if (folders ? info.m_bFolder : info.m_bFile)
            keys.push_back(id);
    }
    return keys;
}

} // namespace

// Every statement prepares, and every reading statement runs, for every sort key the option pages
// offer (78 "Parent folder id" and 79 "Folder level" included) and for combinations of the options
// that shape the texts or the run.
TEST(ListingDbStatements, EveryStatementPreparesForEveryOfferedOption) {
    ListingDbHarness h;
    InsertSampleRows(h);
    const std::vector<int> folderKeys = OfferedSortKeys(true);
    const std::vector<int> fileKeys = OfferedSortKeys(false);
    // With this many rounds, each key of the longer list comes once as the first key, and the
    // shorter list wraps around by modulo.
    const size_t rounds = std::max(folderKeys.size(), fileKeys.size());
    for (size_t i = 0; i < rounds; ++i) {
        ListingOptions& o = h.options;
        o = DefaultTestOptions();
        const bool odd = i % 2 != 0;
        // The second key walks the list with stride 7 from offset 3, so it is usually not the
        // first key. With 10 keys, round 2 uses keys[2] and keys[7].
        o.m_nDirSort = {folderKeys[i % folderKeys.size()], folderKeys[(i * 7 + 3) % folderKeys.size()],
                        kNotSorted};
        o.m_bDirSortDesc = {odd, !odd, odd};
        o.m_nFileSort = {fileKeys[i % fileKeys.size()], kNotSorted, fileKeys[(i * 5 + 1) % fileKeys.size()]};
        o.m_bFileSortDesc = {!odd, odd, !odd};
        // Each flag flips on its own period: every round, or every 2, 3, 4 or 5 rounds. Over the
        // rounds they meet in many combinations.
        o.m_bSubdirectories = (i / 2) % 2;
        o.m_bSubdirsFirst = (i / 4) % 2;
        o.m_bDrawDirsTree = odd;
        o.m_bFilesAllTogether = (i / 3) % 2;
        o.m_bGroupDirs = (i / 5) % 2;
        o.m_nGroupDirsLevel = 1;
        o.m_bHideEmptyDirs = odd;
        o.m_dirFilter.m_bSizeMore = (i / 2) % 2;
        o.m_bNumericSort = (i / 3) % 2;
        o.m_bVolumeLabelForDrives = odd;
        // About a third of the columns are on in each round, and a different third as i grows.
        for (int id = 0; id < COLUMN_COUNT; ++id)
            o.m_columnOn[static_cast<size_t>(id)] = ((id + i) % 3) == 0;
        h.Prepare();
        // A null statement means its prepare failed, and the connection's error message says why.
        for (int s = 0; s < STMT_COUNT; ++s)
            ASSERT_NE(h.db.Statement(static_cast<ListingStatement>(s)), nullptr)
                << "statement " << s << " round " << i << ": " << sqlite3_errmsg(h.db.Connection());
        for (ListingStatement reading :
             {STMT_FOLDER_BY_ID, STMT_FOLDER_BY_PATH, STMT_FLAT_FOLDERS, STMT_FOLDER_FILES,
              STMT_FOLDER_ENTRIES, STMT_ALL_ENTRIES, STMT_CHILD_DIGESTS, STMT_LEVEL_SELECT})
            EXPECT_TRUE(RunsToTheEnd(h.db.Statement(reading), 1))
                << "statement " << reading << " round " << i << ": " << sqlite3_errmsg(h.db.Connection());
    }
}

TEST(ListingDbStatements, FolderUpdateAssignsByTheColumnOptions) {
    ListingDbHarness h;
    // Parameter numbers are tied to fields, not to positions in the text. Switching columns off
    // therefore leaves gaps instead of renumbering, and the Id stays ?26.
    h.options.m_columnOn = {};
    h.Prepare();
    const QString none = SqlOf(h.db, STMT_FOLDER_UPDATE);
    EXPECT_TRUE(none.endsWith(QLatin1String("Attributes=?15 WHERE Id=?26;"))) << none.toStdString();
    EXPECT_EQ(ParameterNames(h.db.Statement(STMT_FOLDER_UPDATE)),
              Parameters({{1, 1}, {4, 9}, {11, 13}, {15, 15}, {26, 26}}));

    // With every column on, ?11 to ?26 fill in; ?2, ?3 and ?10 stay unused in both cases.
    h.options.m_columnOn.fill(1);
    h.Prepare();
    const QString all = SqlOf(h.db, STMT_FOLDER_UPDATE);
    EXPECT_TRUE(all.endsWith(QLatin1String("SHA3_512=?25 WHERE Id=?26;"))) << all.toStdString();
    EXPECT_EQ(ParameterNames(h.db.Statement(STMT_FOLDER_UPDATE)), Parameters({{1, 1}, {4, 9}, {11, 26}}));

    // The volume id follows any of four options.
    h.options.m_columnOn = {};
    // Only the drive-label option is on and no column is on, yet the volume id is still assigned.
    h.options.m_bVolumeLabelForDrives = 1;
    h.Prepare();
    EXPECT_TRUE(SqlOf(h.db, STMT_FOLDER_UPDATE).contains(QLatin1String("VolumeId=?21")));
}

TEST(ListingDbStatements, FilePropertiesWriteNumbersParametersByColumnId) {
    ListingDbHarness h;
    h.Prepare();
    sqlite3_stmt* write = h.db.Statement(STMT_FILE_PROPERTIES_WRITE);
    ASSERT_NE(write, nullptr);
    // 71 names in all. WriteProperties binds ?86 as the file Id and ?83 to ?85 besides the length.
    EXPECT_EQ(ParameterNames(write), Parameters({{9, 9}, {11, 55}, {57, 58}, {60, 63}, {65, 76}, {80, 86}}));
    EXPECT_EQ(ParameterNames(write).size(), 67u + 4u);
}

TEST(ListingDbStatements, ChildDigestSelectFollowsTheEnabledChecksumColumns) {
    ListingDbHarness h;
    h.options.m_columnOn = {};
    h.Prepare();
    // With no checksum column on, Path is the only column.
    EXPECT_EQ(sqlite3_column_count(h.db.Statement(STMT_CHILD_DIGESTS)), 1);
    EXPECT_TRUE(SqlOf(h.db, STMT_CHILD_DIGESTS)
                    .startsWith(QLatin1String("SELECT Path FROM Folders WHERE FolderId=?1")));

    h.options.m_columnOn[COL_SHA2_256] = 1;
    h.options.m_columnOn[COL_WHIRLPOOL] = 1;
    h.options.m_columnOn[COL_CRC32] = 1;
    h.Prepare();
    // The digests come first in a fixed order, not in the order they were switched on. Path always
    // comes last.
    EXPECT_TRUE(
        SqlOf(h.db, STMT_CHILD_DIGESTS).startsWith(QLatin1String("SELECT CRC32,Whirlpool,SHA2_256,Path ")));
    EXPECT_EQ(sqlite3_column_count(h.db.Statement(STMT_CHILD_DIGESTS)), 4);
}

TEST(ListingDbStatements, EntryOrderPutsFoldersFirstOnlyWithSubdirectories) {
    struct Case {
        int subdirs, front;
        bool foldersFirst;
    };
    // Folders sort first only when both subdirectories and subdirs-first are on. With either one
    // off, the plain name order applies.
    for (const Case& c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}}) {
        ListingDbHarness h;
        h.options.m_bSubdirectories = c.subdirs;
        h.options.m_bSubdirsFirst = c.front;
        h.options.m_nFileSort = {kNotSorted, kNotSorted, kNotSorted};
        h.Prepare();
        // Keys that sort nothing add no term: the whole name decides, then (all files together) the path.
        const QString expected =
            QLatin1String(c.foldersFirst ? "ORDER BY IsFolder DESC,Name" : "ORDER BY Name");
        EXPECT_TRUE(SqlOf(h.db, STMT_FOLDER_ENTRIES).endsWith(expected + u';')) << c.subdirs << c.front;
        // The one-list statement appends the path under the MP collation after the same terms.
        EXPECT_TRUE(SqlOf(h.db, STMT_ALL_ENTRIES).endsWith(expected + QLatin1String(",PathKey COLLATE MP;")));
    }
}

TEST(ListingDbStatements, ASecondRunUsesItsOwnOptions) {
    ListingDbHarness h;
    h.Prepare();
    // The default name sort goes through displayed(. After the options change, the second Prepare
    // rebuilds the text instead of keeping the first run's.
    EXPECT_TRUE(SqlOf(h.db, STMT_FLAT_FOLDERS).contains(QLatin1String("ORDER BY displayed(")));
    h.options.m_nDirSort = {COL_SIZE, kNotSorted, kNotSorted};
    h.options.m_bDirSortDesc = {1, 0, 0};
    h.Prepare();
    // Descending total size, with Path as the final tie-breaker.
    EXPECT_TRUE(SqlOf(h.db, STMT_FLAT_FOLDERS).endsWith(QLatin1String("ORDER BY TotalSize DESC,Path;")));
}
