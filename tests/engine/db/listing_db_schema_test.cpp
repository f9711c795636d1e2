#include "tests/engine/db/listing_db_test_helpers.h"

#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Returns StepInsert's row id, which is 0 when the schema refuses the path.
int64_t InsertFolder(CAmListingDb& db, const QString& path) {
    sqlite3_stmt* insert = db.Statement(STMT_FOLDER_INSERT);
    BindText(insert, 1, path);
    return db.StepInsert(insert);
}

// A plain insert, so that the schema's own uniqueness is what accepts or refuses the row.
int64_t InsertFile(CAmListingDb& db, int64_t folderId, const QString& name, int64_t size) {
    // Prepares its own statement on each call and always finalizes it. It returns 0 if preparation
    // fails, otherwise StepInsert's result.
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db.Connection(),
                           "INSERT INTO Files(FolderId,Name,Size,CreationDate,LastWriteDate,LastAccessDate,"
                           "Attributes)VALUES(?1,?2,?3,0,0,0,'-----');",
                           -1, &insert, nullptr) != SQLITE_OK)
        return 0;
    BindInt64(insert, 1, folderId);
    BindText(insert, 2, name);
    BindInt64(insert, 3, size);
    const int64_t id = db.StepInsert(insert);
    sqlite3_finalize(insert);
    return id;
}

int64_t FolderIdByPath(CAmListingDb& db, const QString& path) {
    sqlite3_stmt* select = db.Statement(STMT_FOLDER_BY_PATH);
    BindText(select, 1, path);
    // A missing path gives 0. The reset lets the cached statement be bound again.
    const int64_t id = sqlite3_step(select) == SQLITE_ROW ? ColumnInt64(select, 0) : 0;
    sqlite3_reset(select);
    return id;
}

} // namespace

TEST(ListingDbSchema, CreatesTheTablesIndexesAndConnectionSettings) {
    ListingDbHarness h;
    EXPECT_EQ(
        h.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;")),
        QStringList({"FileProperties", "Files", "Folders", "Owners", "StaleSizes", "Types", "Volumes"}));
    EXPECT_EQ(
        h.Column(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%' ORDER BY name;")),
        QStringList({"DISPARID", "FILEDISPARID", "FOLDERPATH", "PARID"}));
    // The database uses UTF-16le text, foreign keys are enforced and journaling is off.
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA encoding;")), QStringList({"UTF-16le"}));
    EXPECT_EQ(h.Scalar(QStringLiteral("PRAGMA foreign_keys;")), 1);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA journal_mode;")), QStringList({"off"}));
    // A private temporary database: no file name.
    EXPECT_EQ(h.Column(QStringLiteral("SELECT file FROM pragma_database_list WHERE name='main';")),
              QStringList({""}));

    const QStringList folders = h.Column(QStringLiteral("SELECT name FROM pragma_table_info('Folders');"));
    EXPECT_EQ(folders, QStringList({"Id",
                                    "FolderId",
                                    "DisplayFolderId",
                                    "Path",
                                    "FileCount",
                                    "TotalFileCount",
                                    "DirCount",
                                    "TopDirLength",
                                    "DirDrawed",
                                    "FileDrawed",
                                    "Level",
                                    "MatchesFilter",
                                    "Size",
                                    "TotalSize",
                                    "CreationDate",
                                    "LastWriteDate",
                                    "LastAccessDate",
                                    "TypeId",
                                    "Attributes",
                                    "OwnerId",
                                    "CRC32",
                                    "MD5",
                                    "SHA1",
                                    "Whirlpool",
                                    "VolumeId",
                                    "SHA2_256",
                                    "SHA2_512",
                                    "SHA3_256",
                                    "SHA3_512",
                                    "MulLength",
                                    "TotalLength"}));
    // Id, 67 property columns, the three counted flags.
    const QStringList properties =
        h.Column(QStringLiteral("SELECT name FROM pragma_table_info('FileProperties');"));
    // 71 = Id + 67 property columns + 3 counted flags, so mid(67) yields the last property column
    // followed by the three flags.
    ASSERT_EQ(properties.size(), 71);
    EXPECT_EQ(properties.mid(0, 4), QStringList({"Id", "TypeId", "OwnerId", "ExeFileVersion"}));
    EXPECT_EQ(properties.mid(67),
              QStringList({"MulVertResolution", "DocCounted", "MulCounted", "ExeCounted"}));
    // Rows come back in column order (cid), not in the order of the IN list.
    EXPECT_EQ(
        h.Column(QStringLiteral("SELECT type FROM pragma_table_info('FileProperties') WHERE name IN "
                                "('ExeProductVersion','MulLength','Whirlpool','MulFPS') ORDER BY cid;")),
        QStringList({"TEXT", "NUMERIC(4)", "NUMERIC(8)", "BLOB(64)"}));
}

TEST(ListingDbSchema, ANewSchemaStartsEmpty) {
    ListingDbHarness h;
    h.Prepare();
    const int64_t folder = InsertFolder(h.db, QStringLiteral("/srv"));
    ASSERT_NE(folder, 0);
    ASSERT_NE(InsertFile(h.db, folder, QStringLiteral("a"), 1), 0);
    // A folder and a file already exist, and recreating the schema must drop both.
    h.db.CreateListingSchema(h.options, &h.stop);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders;")), 0);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Files;")), 0);
}

// Names that a case-insensitive or number-folding order would merge must stay separate rows, and
// names that are not UTF-8 must come back byte for byte.
TEST(ListingDbSchema, KeepsCaseVariantsAndUndecodableNamesApart) {
    // The list mixes case pairs, zero-padded numbers, pairs that a normalizing order could merge,
    // and names with non-UTF-8 bytes. Sizes count up from 1, so a.txt has size 1.
    const std::string names[] = {"a.txt",       "A.txt",        "file01",      "file1",
                                 "file2",       "file10",       "bad\xFF.bin", "bad\xFE.bin",
                                 "caf\xC3\xA9", "cafe\xCC\x81", "back\\slash"};
    ListingDbHarness h;
    h.Prepare();
    const int64_t folder = InsertFolder(h.db, QStringLiteral("/srv/data"));
    ASSERT_NE(folder, 0);
    int64_t size = 1;
    for (const std::string& name : names)
        ASSERT_NE(InsertFile(h.db, folder, DecodeFileName(name), size++), 0) << name;
    // Folders whose paths differ only in case or padding are separate rows too.
    for (const char* path : {"/srv/Data", "/srv/data/d2", "/srv/data/d10", "/srv/data/d02"})
        ASSERT_NE(InsertFolder(h.db, QString::fromUtf8(path)), 0) << path;

    // Updating "A.txt" changes that row only.
    sqlite3_stmt* update = h.db.Statement(STMT_FILE_WRITE);
    // Parameters are the folder, the name, the size, three dates (zeroed) and the attributes.
    BindInt64(update, 1, folder);
    BindText(update, 2, QStringLiteral("A.txt"));
    BindInt64(update, 3, 777);
    for (int i = 4; i <= 6; ++i)
        BindInt64(update, i, 0);
    BindText(update, 7, QStringLiteral("r----"));
    ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
    // Exactly one row changes, and a.txt keeps size 1.
    EXPECT_EQ(sqlite3_changes(h.db.Connection()), 1);
    sqlite3_reset(update);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT Size FROM Files WHERE Name='a.txt';")), 1);

    // Deleting "file1" leaves "file01".
    sqlite3_stmt* remove = h.db.Statement(STMT_FILE_DELETE);
    BindInt64(remove, 1, folder);
    BindText(remove, 2, QStringLiteral("file1"));
    ASSERT_EQ(sqlite3_step(remove), SQLITE_DONE);
    sqlite3_reset(remove);

    std::vector<std::string> stored;
    for (const QString& name : h.Column(QStringLiteral("SELECT Name FROM Files ORDER BY Id;")))
        stored.push_back(EncodeFileName(name));
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::erase(expected, std::string("file1"));
    EXPECT_EQ(stored, expected);
    // /srv/data plus the four folders inserted after it.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders;")), 5);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
    EXPECT_EQ(FolderIdByPath(h.db, QStringLiteral("/srv/Data")), folder + 1);
    // Lookups by path are exact, so an all-uppercase path finds nothing.
    EXPECT_EQ(FolderIdByPath(h.db, QStringLiteral("/SRV/DATA")), 0);
}

// The indexes are ordered by the collations; when "Recognize numbers while sorting" changes, the next
// run rebuilds them, or lookups and uniqueness would go wrong.
TEST(ListingDbSchema, RebuildsIndexesWhenNumericSortingChanges) {
    ListingDbHarness h;
    h.Prepare();
    const int64_t folder = InsertFolder(h.db, QStringLiteral("/m"));
    for (const char* name : {"file10", "file2", "file1", "file20", "file3", "x9", "x10", "x100"})
        ASSERT_NE(InsertFile(h.db, folder, QString::fromUtf8(name), 1), 0);
    for (const char* path : {"/m/d10", "/m/d9", "/m/d100", "/m/d9/d10", "/m/d9/d9"})
        ASSERT_NE(InsertFolder(h.db, QString::fromUtf8(path)), 0);
    // Paths and names are unique byte for byte; the type names' index follows the collation.
    for (const char* type : {"Type 10", "Type 9", "Type 100"})
        ASSERT_EQ(
            h.db.ExecSql(QStringLiteral("INSERT INTO Types(Type)VALUES('%1');").arg(QLatin1String(type))),
            SQLITE_DONE);

    // Switching the order under the stored indexes leaves them inconsistent...
    h.db.Collations().SetRecognizeNumbers(true);
    EXPECT_NE(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
    h.db.Collations().SetRecognizeNumbers(false);

    // ...which the next run's preparation repairs.
    for (int numbers : {1, 0, 1}) {
        h.options.m_bNumericSort = numbers;
        h.Prepare();
        EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
        EXPECT_NE(FolderIdByPath(h.db, QStringLiteral("/m/d9/d10")), 0);
        EXPECT_EQ(InsertFile(h.db, folder, QStringLiteral("file2"), 1), 0) << "duplicate accepted";
    }
}

// A second insert of a stored path must neither replace the folder (and lose it to the foreign key
// of its files) nor hand out a stale row id.
TEST(ListingDbSchema, AClashingFolderInsertFailsVisibly) {
    ListingDbHarness h;
    h.Prepare();
    const int64_t folder = InsertFolder(h.db, QStringLiteral("/x"));
    ASSERT_NE(folder, 0);
    ASSERT_NE(InsertFile(h.db, folder, QStringLiteral("f"), 5), 0);
    const int64_t empty = InsertFolder(h.db, QStringLiteral("/y"));
    ASSERT_NE(empty, 0);

    // Both clashes return 0, whether or not the folder has files. The ids stay the same and f
    // keeps its folder.
    EXPECT_EQ(InsertFolder(h.db, QStringLiteral("/x")), 0);
    EXPECT_EQ(InsertFolder(h.db, QStringLiteral("/y")), 0);
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Id FROM Folders ORDER BY Id;")),
              QStringList({QString::number(folder), QString::number(empty)}));
    EXPECT_EQ(
        h.Scalar(QStringLiteral("SELECT count(*) FROM Files WHERE FolderId=") + QString::number(folder)), 1);
}

TEST(ListingDbSchema, NameTablesKeepOneRowPerExactName) {
    ListingDbHarness h;
    h.Prepare();
    // Binds and steps the same cached statement. StepInsert returns 0 when a name is ignored.
    const auto insertOwner = [&](const QString& name) {
        BindText(h.db.Statement(STMT_OWNER_INSERT), 1, name);
        return h.db.StepInsert(h.db.Statement(STMT_OWNER_INSERT));
    };
    EXPECT_NE(insertOwner(QStringLiteral("admin")), 0);
    EXPECT_NE(insertOwner(QStringLiteral("Admin")), 0); // user names are case-sensitive here
    EXPECT_EQ(insertOwner(QStringLiteral("admin")), 0); // ignored: no new row, no stale id
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Owners;")), 2);
}

// Bound texts and blobs are copied: a buffer that changes (or goes away) after binding does not
// change what is stored.
TEST(ListingDbSchema, BoundValuesAreCopied) {
    ListingDbHarness h;
    h.Prepare();
    QString path = QString::fromLatin1("/copied");
    sqlite3_stmt* insert = h.db.Statement(STMT_FOLDER_INSERT);
    BindText(insert, 1, path);
    // This changes "/copied" after the bind, and the stored row must not follow it.
    path[1] = u'X';
    const int64_t id = h.db.StepInsert(insert);
    ASSERT_NE(id, 0);
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Path FROM Folders;")), QStringList({"/copied"}));

    QByteArray crc = QByteArray::fromHex("01020304");
    StatementPtr update;
    ASSERT_EQ(h.db.PrepareStatement(update, QStringLiteral("UPDATE Folders SET CRC32=?1;")), SQLITE_OK);
    BindBlob(update.get(), 1, crc);
    // The same check for a blob: the first byte is changed after binding, and the stored hex stays
    // 01020304.
    crc[0] = 'X';
    ASSERT_EQ(sqlite3_step(update.get()), SQLITE_DONE);
    EXPECT_EQ(h.Column(QStringLiteral("SELECT hex(CRC32) FROM Folders;")), QStringList({"01020304"}));
}

// A stop ends a long statement under way, also one that starts after the stop was requested.
TEST(ListingDbSchema, AStopEndsLongStatements) {
    ListingDbHarness h;
    // Counting to 400000000 takes long enough that the stop arrives while the statement is
    // running.
    const QString endless =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE "
                       "x<400000000) SELECT count(*) FROM c;");
    h.stop.Set();
    // A stop that is already set ends the statement with SQLITE_INTERRUPT.
    EXPECT_EQ(h.db.ExecSql(endless), SQLITE_INTERRUPT);

    h.stop.Reset();
    // This time the stop comes 50 ms after the statement has started.
    std::thread stopper([&h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        h.stop.Set();
    });
    EXPECT_EQ(h.db.ExecSql(endless), SQLITE_INTERRUPT);
    stopper.join();

    h.stop.Reset();
    // Once the stop is reset, statements run again. ExecSql returns the step result, which is
    // SQLITE_ROW for a query that yields a row.
    EXPECT_EQ(h.db.ExecSql(QStringLiteral("SELECT 1;")), SQLITE_ROW);
}

TEST(ListingDbSchema, LookupsByFolderAndNameUseTheUniqueIndex) {
    ListingDbHarness h(DefaultTestOptions());
    h.Prepare();
    for (ListingStatement s :
         {STMT_CRC32_UPDATE, STMT_CRC32_INSERT, STMT_FILE_PROPERTIES_DELETE, STMT_FILE_DELETE}) {
        const char* text = sqlite3_sql(h.db.Statement(s));
        ASSERT_NE(text, nullptr) << s;
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h.db.Connection(), (std::string("EXPLAIN QUERY PLAN ") + text).c_str(),
                                     -1, &plan, nullptr),
                  SQLITE_OK)
            << text;
        std::string details;
        while (sqlite3_step(plan) == SQLITE_ROW)
            details += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("; ");
        sqlite3_finalize(plan);
        // A search by folder and name, never a scan of every file or of the folder's files.
        EXPECT_EQ(details.find("SCAN Files"), std::string::npos) << text << "\n" << details;
        // The plan must show a search on both columns of the unique folder-and-name index.
        EXPECT_NE(details.find("(FolderId=? AND Name=?)"), std::string::npos) << text << "\n" << details;
    }
}
