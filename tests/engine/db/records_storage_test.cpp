/*
 * Tests how file and folder records (CFileInfo, CDirInfo) and the row batch (CAmFileRowBatch)
 * store to the listing database and read back from it. A record is made with a database pointer,
 * filled, and written only by Store(). Folders come from LoadByPath or LoadById. File rows are
 * read back with ReadFileRow, either through STMT_FOLDER_FILES (the property pass's full row) or
 * through STMT_ALL_ENTRIES (the one-list layout, limited to shown columns and sort keys). The
 * cases cover names and paths that must stay apart, every property field, the column options,
 * owner and type lookup, failed stores, and runs that start with empty tables.
 */
#include "tests/engine/db/listing_db_test_helpers.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/FileRowBatch.h"
#include "engine/db/RecordStorage.h"
#include "engine/db/SqlValues.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <vector>

namespace {

// Consecutive byte values from seed. Bytes(4, 0x20) is 20 21 22 23 in hex, the CRC the archive
// test expects from its second pass.
QByteArray Bytes(int length, char seed) {
    QByteArray b;
    for (int i = 0; i < length; ++i)
        b.append(static_cast<char>(seed + i));
    return b;
}

class RecordsTest : public ::testing::Test {
protected:
    // Statements are prepared at construction, so every test can store at once. Subclasses pass
    // their own options.
    explicit RecordsTest(ListingOptions options = DefaultTestOptions()) : h(options) { h.Prepare(); }

    // LoadByPath already gives the folder a non-zero id, and Store then writes the row as fresh.
    int64_t NewFolder(const QString& path) {
        CDirInfo folder = CDirInfo::LoadByPath(path, &h.db);
        EXPECT_NE(folder.m_nId, 0);
        folder.m_nSize = 0; // written: no longer stale
        EXPECT_TRUE(folder.Store());
        return folder.m_nId;
    }

    // The file rows of a folder read back as records (the property pass reads them so).
    std::vector<CFileInfo> FilesOf(int64_t folderId) {
        std::vector<CFileInfo> files;
        sqlite3_stmt* select = h.db.Statement(STMT_FOLDER_FILES);
        BindInt64(select, 1, folderId);
        while (sqlite3_step(select) == SQLITE_ROW) {
            CFileInfo file(&h.db, false);
            // false: these rows have no leading IsFolder column, unlike the one-list rows read
            // below.
            ReadFileRow(file, select, false);
            files.push_back(std::move(file));
        }
        // Reset frees the shared statement for the next read.
        sqlite3_reset(select);
        return files;
    }

    // Every entry of the listing as one list, folders among them (IsFolder column first).
    std::vector<CFileInfo> AllEntries() {
        std::vector<CFileInfo> entries;
        sqlite3_stmt* select = h.db.Statement(STMT_ALL_ENTRIES);
        while (sqlite3_step(select) == SQLITE_ROW) {
            CFileInfo file(&h.db, false);
            // The output column list tells the reader which columns the statement carries. The
            // one-list statement selects only shown columns and sort keys.
            ReadFileRow(file, select, true, &h.db.OutputColumns());
            entries.push_back(std::move(file));
        }
        sqlite3_reset(select);
        return entries;
    }

    ListingDbHarness h;
};

TEST_F(RecordsTest, ScanRecordsRoundTripAndCaseVariantsStayApart) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    // Case variants and numeric look-alikes are stored as distinct names. a.txt comes twice.
    struct Entry {
        QString name;
        int64_t size;
    } entries[] = {{"a.txt", 10}, {"A.txt", 20}, {"file1", 1}, {"file01", 2},
                   {"bad", 3},    {"sp ace", 4}, {"a.txt", 11}}; // the last one rewrites the first
    entries[4].name = QStringLiteral("bad") + QChar(0xDCFF);     // a name with an invalid byte
    // A new name adds a row, and a.txt a second time overwrites the first row, which leaves six.
    for (const Entry& e : entries) {
        CFileInfo file(e.name, folder, &h.db);
        file.m_nSize = e.size;
        file.m_ftCreationDate = 1000 + e.size;
        file.m_ftLastAccessDate = 2000 + e.size;
        file.m_ftLastWriteDate = 3000 + e.size;
        file.m_strAttributes = QStringLiteral("r-h--");
        EXPECT_TRUE(file.Store()) << e.name.toStdString();
    }

    const std::vector<CFileInfo> files = FilesOf(folder);
    ASSERT_EQ(files.size(), 6u);
    // Rows come back in the order names were first stored, so the rewritten a.txt keeps the first
    // place and holds size 11.
    const Entry expected[] = {{"a.txt", 11}, {"A.txt", 20},        {"file1", 1},
                              {"file01", 2}, {entries[4].name, 3}, {"sp ace", 4}};
    for (size_t i = 0; i < files.size(); ++i) {
        const CFileInfo& f = files[i];
        EXPECT_EQ(f.m_strName, expected[i].name);
        EXPECT_EQ(f.m_nSize, expected[i].size);
        EXPECT_EQ(f.m_ftCreationDate, 1000 + expected[i].size);
        EXPECT_EQ(f.m_ftLastAccessDate, 2000 + expected[i].size);
        EXPECT_EQ(f.m_ftLastWriteDate, 3000 + expected[i].size);
        EXPECT_EQ(f.m_strAttributes, QStringLiteral("r-h--"));
        EXPECT_EQ(f.m_nFolderId, folder);
        EXPECT_NE(f.m_nId, 0);
        // No properties row yet: everything empty.
        EXPECT_EQ(f.m_version, CVersionInfo{});
        EXPECT_EQ(f.m_document, DocumentProperties{});
        EXPECT_EQ(f.m_media, CMultimediaInfo{});
        EXPECT_EQ(f.m_tags, CMusicTagInfo{});
        EXPECT_TRUE(f.m_digests.IsEmpty());
        EXPECT_EQ(f.m_nOwnerId, 0);
        EXPECT_EQ(f.m_nTypeId, 0);
        EXPECT_EQ(f.m_bIsFolder, 0);
    }
}

TEST_F(RecordsTest, FolderPathsDifferingInCaseAreTwoFoldersAndAPathIsFoundAgain) {
    const int64_t upper = NewFolder(QStringLiteral("/data/Photos"));
    const int64_t lower = NewFolder(QStringLiteral("/data/photos"));
    EXPECT_NE(upper, lower);
    EXPECT_EQ(CDirInfo::LoadByPath(QStringLiteral("/data/Photos"), &h.db).m_nId, upper);
    EXPECT_EQ(CDirInfo::LoadByPath(QStringLiteral("/data/photos"), &h.db).m_nId, lower);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Folders")), 2);
    // integrity_check returns the single row "ok" when the table and its indexes agree.
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// Paths that the folder order puts side by side or calls alike (numbers compared by value, letter case,
// composed and decomposed accents, an undecodable byte) are distinct folders, each found again by its
// own path, and each child is linked to the parent spelled exactly as its path.
TEST(RecordsPaths, PathsSortedAlikeStayDistinctFoldersAndFindTheirOwnParent) {
    ListingOptions options = DefaultTestOptions();
    // Numeric sort makes file01 and file1 compare alike in the folder order, one of the look-alike
    // cases.
    options.m_bNumericSort = 1;
    ListingDbHarness h(options);
    h.Prepare();
    // The é paths differ only in composed and decomposed form. The last path ends in a lone
    // surrogate for an undecodable byte.
    const QString parents[] = {QStringLiteral("/d/file01"),     QStringLiteral("/d/file1"),
                               QStringLiteral("/d/File1"),      QString::fromUtf8("/d/\u00e9"),
                               QString::fromUtf8("/d/e\u0301"), QStringLiteral("/d/x") + QChar(0xDCE9)};
    std::vector<int64_t> parentIds;
    std::vector<int64_t> childIds;
    for (const QString& parent : parents) {
        parentIds.push_back(CDirInfo::LoadByPath(parent, &h.db).m_nId);
        // Each parent gets a child path under it: six parents and six children.
        childIds.push_back(CDirInfo::LoadByPath(parent + QStringLiteral("/sub"), &h.db).m_nId);
    }
    // Twelve distinct ids, so no two spellings shared a row.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(DISTINCT Id) FROM Folders")), 12);
    // Each child must be linked to the parent whose path is its exact prefix, not to a neighbour
    // that sorts alike.
    h.db.FixParentIds();
    for (size_t i = 0; i < std::size(parents); ++i) {
        SCOPED_TRACE(parents[i].toStdString());
        EXPECT_NE(parentIds[i], 0);
        EXPECT_EQ(CDirInfo::LoadByPath(parents[i], &h.db).m_nId, parentIds[i]);
        EXPECT_EQ(
            h.Scalar(QStringLiteral("SELECT FolderId FROM Folders WHERE Id=") + QString::number(childIds[i])),
            parentIds[i]);
    }
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Folders")), 12);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// In a run that started without folder rows a path is inserted before it is looked up: a folder met a
// second time (overlapping selections) is still found with what its row holds, and gets no second row.
TEST(RecordsPaths, AFolderMetTwiceInARunThatStartedEmptyIsFoundAgain) {
    ListingDbHarness h;
    h.Prepare();
    // On a fresh database the stale marking finds no folder rows, so the run starts empty.
    h.db.MarkAllStale();
    ASSERT_TRUE(h.db.FoldersStartedEmpty());
    CDirInfo first = CDirInfo::LoadByPath(QStringLiteral("/a"), &h.db);
    ASSERT_NE(first.m_nId, 0);
    first.m_nFileCount = 4;
    first.m_strAttributes = QStringLiteral("r----");
    ASSERT_TRUE(first.Store());
    // The second lookup reads back the stored values, so it found the row that the first lookup
    // inserted and did not add another.
    const CDirInfo again = CDirInfo::LoadByPath(QStringLiteral("/a"), &h.db);
    EXPECT_EQ(again.m_nId, first.m_nId);
    EXPECT_EQ(again.m_nFileCount, 4);
    EXPECT_EQ(again.m_strAttributes, QStringLiteral("r----"));
    // The case-differing /A is a separate folder, the second of the two rows counted below.
    EXPECT_NE(CDirInfo::LoadByPath(QStringLiteral("/A"), &h.db).m_nId, first.m_nId);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT count(*) FROM Folders")), 2);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// Every property field set, written back by the property pass and read again.
CFileInfo FullProperties(CAmListingDb* db, int64_t id) {
    // The record holds only an id and properties, the form the property pass stores.
    CFileInfo f(db, true);
    f.m_nId = id;
    CVersionInfo& v = f.m_version;
    v.m_strFileVersion = "1.2.3.4";
    v.m_strProductVersion = "10.0";
    v.m_strProductName = "Product";
    v.m_strComments = "Comments";
    v.m_strCompany = "Company";
    v.m_strDescription = "Description";
    v.m_strCopyright = "(c) 2024";
    v.m_strLanguage = "English";
    v.m_bExeCounted = 1;
    DocumentProperties& d = f.m_document;
    d.m_bDocCounted = 1;
    const QString docTexts[] = {"T", "S", "Au", "K", "C", "Tp", "LA", "R", "M", "Co", "App", "Cat"};
    QString* docFields[] = {&d.m_strTitle,    &d.m_strSubject,  &d.m_strAuthor,     &d.m_strKeywords,
                            &d.m_strComments, &d.m_strTemplate, &d.m_strLastAuthor, &d.m_strRevision,
                            &d.m_strManager,  &d.m_strCompany,  &d.m_strAppName,    &d.m_strCategory};
    // Each text gets é and an emoji appended, so the round trip covers two-byte and four-byte
    // UTF-8.
    for (int i = 0; i < 12; ++i)
        *docFields[i] = docTexts[i] + QStringLiteral(" \u00e9\U0001F600");
    d.m_ftLastPrinted = 131000000000000001;
    d.m_ftCreated = 131000000000000002;
    d.m_ftLastSaved = 131000000000000003;
    d.m_editTime.Set(0); // present, and 0
    d.m_pageCount.Set(12);
    d.m_wordCount.Set(-5);
    // m_charCount stays absent
    d.m_security.Set(2);
    CMultimediaInfo& m = f.m_media;
    m.m_bMulCounted = 1;
    m.m_strVideoFormat = "XVID";
    m.m_nWidth = 1920;
    m.m_nHeight = 1080;
    m.m_nBPP = 24;
    m.m_nFrames = 250;
    m.m_nFPS = 2500;
    m.m_strAudioFormat = "MPEG-1 Layer 3";
    m.m_nFrequency = 4410;
    m.m_nBPC = 16;
    m.m_nChannels = 2;
    m.m_nLength = 3'000'000'000u; // beyond the signed 32-bit range
    m.m_nVideoRate = 5000;
    m.m_nAudioRate = 128;
    m.m_bIsVBR = 1;
    m.m_strCamera = "Camera";
    m.m_nHorzResolution = 300;
    m.m_nVertResolution = 301;
    m.m_strBodySerial = "B1";
    m.m_strLens = "Lens";
    m.m_strLensSerial = "L1";
    m.m_fFocalLength = 35.5f;
    m.m_fExposure = 0.004f;
    m.m_fAperture = 2.8f;
    m.m_nISOSpeed = 400;
    f.m_tags = CMusicTagInfo{"3/12", "Artist", "Album", "1999a", "Rock"};
    // Each digest kind gets its full length with its own bytes: kind 0 starts at 'A', kind 1 at
    // 'B'.
    for (int kind = 0; kind < DIGEST_COUNT; ++kind)
        f.m_digests[kind] = Bytes(kDigestLengths[static_cast<size_t>(kind)], static_cast<char>('A' + kind));
    return f;
}

class PropertyRecordsTest : public RecordsTest {
protected:
    // Owner and type columns on, so Store resolves those names to ids. The hidden-owner test below
    // covers the off case.
    static ListingOptions Options() {
        ListingOptions o = DefaultTestOptions();
        o.m_columnOn[COL_OWNER] = 1;
        o.m_columnOn[COL_TYPE] = 1;
        return o;
    }
    PropertyRecordsTest() : RecordsTest(Options()) {}

    // The new row's id is taken from the last row of the folder's file list.
    int64_t ScannedFile(int64_t folder, const QString& name, int64_t size = 0) {
        CFileInfo file(name, folder, &h.db);
        file.m_nSize = size;
        EXPECT_TRUE(file.Store());
        return FilesOf(folder).back().m_nId;
    }
};

TEST_F(PropertyRecordsTest, EveryPropertyRoundTripsThroughTheDatabase) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    const int64_t id = ScannedFile(folder, QStringLiteral("movie.avi"));
    // The properties are stored over the existing file row by id.
    CFileInfo written = FullProperties(&h.db, id);
    written.m_strOwner = QStringLiteral("alice");
    written.m_strType = QStringLiteral("AVI video");
    EXPECT_TRUE(written.Store());
    // Store fills in the owner and type ids that it looked up by name.
    EXPECT_NE(written.m_nOwnerId, 0);
    EXPECT_NE(written.m_nTypeId, 0);

    const std::vector<CFileInfo> files = FilesOf(folder);
    ASSERT_EQ(files.size(), 1u);
    const CFileInfo& read = files[0];
    EXPECT_EQ(read.m_version, written.m_version);
    EXPECT_EQ(read.m_document, written.m_document);
    // The absent char count stays absent, and the edit time 0 stays present, so presence is stored
    // apart from value.
    EXPECT_FALSE(read.m_document.m_charCount.m_bPresent);
    EXPECT_TRUE(read.m_document.m_editTime.m_bPresent);
    EXPECT_EQ(read.m_media, written.m_media);
    EXPECT_EQ(read.m_tags, written.m_tags);
    EXPECT_EQ(read.m_digests, written.m_digests);
    EXPECT_EQ(read.m_strOwner, QStringLiteral("alice"));
    EXPECT_EQ(read.m_strType, QStringLiteral("AVI video"));
    EXPECT_EQ(read.m_nOwnerId, written.m_nOwnerId);
    EXPECT_EQ(read.m_nTypeId, written.m_nTypeId);

    // The same row read as an entry of the one-list layout, every column shown: every position one
    // further right.
    h.options.m_columnOn.fill(1);
    h.Prepare();
    const std::vector<CFileInfo> entries = AllEntries();
    ASSERT_EQ(entries.size(), 1u);
    // The one-list row reports a file, not a folder.
    EXPECT_EQ(entries[0].m_bIsFolder, 0);
    EXPECT_EQ(entries[0].m_media, written.m_media);
    EXPECT_EQ(entries[0].m_document, written.m_document);
    EXPECT_EQ(entries[0].m_strName, QStringLiteral("movie.avi"));
}

TEST_F(PropertyRecordsTest, OutputRowsDeliverShownColumnsAndSortKeysOnly) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    // Size equals length, so both columns follow the same sort.
    const struct {
        const char* name;
        uint64_t length;
    } files[] = {{"a.avi", 30}, {"b.avi", 10}, {"c.avi", 20}};
    for (const auto& f : files) {
        CFileInfo written = FullProperties(
            &h.db, ScannedFile(folder, QString::fromLatin1(f.name), static_cast<int64_t>(f.length)));
        written.m_media.m_nLength = f.length;
        written.m_strOwner = QStringLiteral("alice");
        ASSERT_TRUE(written.Store());
    }

    // Only the name shown, sorted by the hidden length: the sort key is still read.
    h.options.m_columnOn.fill(0);
    h.options.m_columnOn[COL_NAME] = 1;
    h.options.m_columnOn[COL_ARTIST] = 1;
    h.options.m_nFileSort = {COL_LENGTH, kNotSorted, kNotSorted};
    h.Prepare();
    const std::vector<CFileInfo> entries = AllEntries();
    ASSERT_EQ(entries.size(), 3u);
    // Ascending length 10, 20, 30 gives b, c, a.
    const QString names[] = {QStringLiteral("b.avi"), QStringLiteral("c.avi"), QStringLiteral("a.avi")};
    const uint64_t lengths[] = {10, 20, 30};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].m_strName, names[i]);
        EXPECT_EQ(entries[i].m_media.m_nLength, lengths[i]);
        EXPECT_EQ(entries[i].m_nSize, static_cast<int64_t>(lengths[i])); // the Files table's own: always read
        EXPECT_FALSE(entries[i].m_tags.m_strArtist.isEmpty());           // shown
        EXPECT_TRUE(entries[i].m_strOwner.isEmpty());                    // hidden: not read
        EXPECT_TRUE(entries[i].m_version.m_strFileVersion.isEmpty());
        EXPECT_TRUE(entries[i].m_digests[DIGEST_SHA256].isEmpty());
    }

    // The property pass reads every column whatever is shown: it writes the whole row back.
    const std::vector<CFileInfo> full = FilesOf(folder);
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].m_strOwner, QStringLiteral("alice"));
    EXPECT_FALSE(full[0].m_version.m_strFileVersion.isEmpty());
    EXPECT_FALSE(full[0].m_digests[DIGEST_SHA256].isEmpty());
}

TEST_F(PropertyRecordsTest, StoredPropertiesSurviveARescanOfTheUnchangedFile) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    const int64_t id = ScannedFile(folder, QStringLiteral("song.mp3"));
    EXPECT_TRUE(FullProperties(&h.db, id).Store());
    // A new record for the same name in the same folder: Store finds the existing row and updates
    // it.
    CFileInfo rescan(QStringLiteral("song.mp3"), folder, &h.db);
    rescan.m_ftLastAccessDate = 99; // reading the file changed only its access time
    EXPECT_TRUE(rescan.Store());
    const std::vector<CFileInfo> files = FilesOf(folder);
    ASSERT_EQ(files.size(), 1u);
    // The id is kept, and the properties written earlier are still joined to it.
    EXPECT_EQ(files[0].m_nId, id);
    EXPECT_EQ(files[0].m_ftLastAccessDate, 99);
    EXPECT_EQ(files[0].m_media.m_bMulCounted, 1);
    EXPECT_EQ(files[0].m_tags.m_strArtist, QStringLiteral("Artist"));
}

TEST_F(PropertyRecordsTest, OwnerAndTypeIdsByName) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    // Owner lookup tells case apart, and so does type lookup ("Text" and "text" get two ids).
    // Empty names give 0.
    struct Case {
        QString name, owner, type;
    } cases[] = {{"1", "alice", "Text"}, {"2", "alice", "text"}, {"3", "Alice", ""}, {"4", "", "Text"}};
    std::vector<int64_t> owners, types;
    for (const Case& c : cases) {
        CFileInfo f(&h.db, true);
        f.m_nId = ScannedFile(folder, c.name);
        f.m_strOwner = c.owner;
        f.m_strType = c.type;
        EXPECT_TRUE(f.Store());
        // Store writes the looked-up ids back into the record.
        owners.push_back(f.m_nOwnerId);
        types.push_back(f.m_nTypeId);
    }
    EXPECT_EQ(owners[0], owners[1]);
    EXPECT_NE(owners[2], owners[0]); // names differing in case are two owners
    EXPECT_EQ(owners[3], 0);         // an empty name makes no row
    EXPECT_NE(types[1], types[0]);
    EXPECT_EQ(types[2], 0);
    EXPECT_EQ(types[3], types[0]);
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Owner FROM Owners ORDER BY Id")),
              (QStringList{QStringLiteral("alice"), QStringLiteral("Alice")}));
    // The file with an empty owner stores NULL in OwnerId, not 0.
    EXPECT_EQ(h.Column(QStringLiteral("SELECT OwnerId FROM FileProperties ORDER BY Id")).last(),
              QStringLiteral("<null>"));
}

TEST_F(RecordsTest, HiddenOwnerColumnKeepsTheIdReadAndLooksNothingUp) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    CFileInfo scanned(QStringLiteral("f"), folder, &h.db);
    ASSERT_TRUE(scanned.Store());
    // An Owners row added by hand, since with the column off Store creates none.
    h.Column(QStringLiteral("INSERT INTO Owners(Owner) VALUES('bob')"));
    const int64_t bob = h.Scalar(QStringLiteral("SELECT Id FROM Owners"));
    CFileInfo f(&h.db, true);
    f.m_nId = FilesOf(folder)[0].m_nId;
    // With the column off, the id given is written as it is and the name is ignored.
    f.m_nOwnerId = bob;
    f.m_strOwner = QStringLiteral("carol"); // not looked up: the column is off
    EXPECT_TRUE(f.Store());
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT OwnerId FROM FileProperties")), bob);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Owners")), 1);
}

TEST(ArchiveCrc, StoredOnlyWhenShownAndFourBytesLong) {
    // A CRC is stored only when its column is on and it has exactly four bytes. A shorter, longer
    // or empty value stores nothing.
    struct Case {
        bool shown;
        int length;
        bool stored;
    } cases[] = {{true, 4, true}, {true, 3, false}, {true, 5, false}, {true, 0, false}, {false, 4, false}};
    for (const Case& c : cases) {
        ListingOptions o = DefaultTestOptions();
        o.m_columnOn[COL_CRC32] = c.shown ? 1 : 0;
        ListingDbHarness h(o);
        h.Prepare();
        CDirInfo folder = CDirInfo::LoadByPath(QStringLiteral("/a.zip"), &h.db);
        ASSERT_TRUE(folder.Store());
        for (int pass = 0; pass < 2; ++pass) { // the second pass updates what the first inserted
            CFileInfo file(QStringLiteral("entry.txt"), folder.m_nId, &h.db);
            // The first pass writes bytes starting at 0x10 and the second at 0x20, so the stored
            // value shows that the update won.
            file.m_digests[DIGEST_CRC32] = Bytes(c.length, static_cast<char>(0x10 * (pass + 1)));
            EXPECT_TRUE(file.Store());
        }
        // No FileProperties row at all yields an empty list; a NULL would yield "<null>".
        const QStringList crc = h.Column(QStringLiteral("SELECT hex(CRC32) FROM FileProperties"));
        if (c.stored)
            EXPECT_EQ(crc, QStringList{QStringLiteral("20212223")});
        else
            EXPECT_TRUE(crc.isEmpty()) << c.length << ' ' << c.shown;
    }
}

TEST(FolderRecords, RoundTripByIdWithOwnerTypeVolumeAndShownDigests) {
    ListingOptions o = DefaultTestOptions();
    // Three digest columns on, the others off.
    for (int id : {COL_OWNER, COL_TYPE, COL_DRIVE_VOLUME, COL_MD5, COL_WHIRLPOOL, COL_SHA3_512})
        o.m_columnOn[static_cast<size_t>(id)] = 1;
    ListingDbHarness h(o);
    h.Prepare();

    CDirInfo written = CDirInfo::LoadByPath(QStringLiteral("/data/music"), &h.db);
    ASSERT_NE(written.m_nId, 0);
    written.m_nFileCount = 7;
    written.m_nTopDirLength = 5;
    written.m_nDirDrawed = 1;
    written.m_nFileDrawed = 2;
    written.m_nLevel = 3;
    written.m_bMatchesFilter = 0;
    written.m_nSize = 123456789012;
    written.m_ftCreationDate = 11;
    written.m_ftLastAccessDate = 22;
    written.m_ftLastWriteDate = 33;
    written.m_strAttributes = QStringLiteral("-a---");
    written.m_strOwner = QStringLiteral("alice");
    written.m_strType = QStringLiteral("Folder");
    // Volume id 0: Store looks the volume up and fills in the id, which is checked below.
    written.m_volume = CVolumeInfo{"/", "ROOT", "1A2B3C4D", "ext4", 0};
    for (int kind = 0; kind < DIGEST_COUNT; ++kind)
        written.m_digests[kind] =
            Bytes(kDigestLengths[static_cast<size_t>(kind)], static_cast<char>('a' + kind));
    ASSERT_TRUE(written.Store());

    const CDirInfo read = CDirInfo::LoadById(written.m_nId, &h.db);
    EXPECT_EQ(read.m_strPath, QStringLiteral("/data/music"));
    EXPECT_EQ(read.m_nFileCount, 7);
    EXPECT_EQ(read.m_nTopDirLength, 5);
    EXPECT_EQ(read.m_nDirDrawed, 1);
    EXPECT_EQ(read.m_nFileDrawed, 2);
    EXPECT_EQ(read.m_nLevel, 3);
    EXPECT_EQ(read.m_bMatchesFilter, 0);
    EXPECT_EQ(read.m_nSize, 123456789012);
    EXPECT_EQ(read.m_ftCreationDate, 11);
    EXPECT_EQ(read.m_ftLastAccessDate, 22);
    EXPECT_EQ(read.m_ftLastWriteDate, 33);
    EXPECT_EQ(read.m_strAttributes, QStringLiteral("-a---"));
    EXPECT_EQ(read.m_strOwner, QStringLiteral("alice"));
    EXPECT_EQ(read.m_strType, QStringLiteral("Folder"));
    EXPECT_EQ(read.m_volume.m_strLabel, QStringLiteral("ROOT"));
    EXPECT_EQ(read.m_volume.m_strSerial, QStringLiteral("1A2B3C4D"));
    EXPECT_EQ(read.m_volume.m_strFileSystem, QStringLiteral("ext4"));
    EXPECT_NE(read.m_volume.m_nVolumeId, 0);
    for (int kind = 0; kind < DIGEST_COUNT; ++kind) {
        // Only the digests whose columns are on come back; the others read as empty.
        const bool shown = kind == DIGEST_MD5 || kind == DIGEST_WHIRLPOOL || kind == DIGEST_SHA3_512;
        EXPECT_EQ(read.m_digests[kind], shown ? written.m_digests[kind] : QByteArray()) << kind;
    }
    // Folder columns that the SQL post-processing owns are never written by the record.
    EXPECT_EQ(h.Column(QStringLiteral("SELECT TotalSize FROM Folders")),
              QStringList{QStringLiteral("<null>")});

    // A second folder on the same volume shares its row.
    CDirInfo other = CDirInfo::LoadByPath(QStringLiteral("/data/video"), &h.db);
    // The same volume values, so the second Store reuses the first volume's id.
    other.m_volume = CVolumeInfo{"/", "ROOT", "1A2B3C4D", "ext4", 0};
    ASSERT_TRUE(other.Store());
    EXPECT_EQ(other.m_volume.m_nVolumeId, read.m_volume.m_nVolumeId);
}

TEST_F(RecordsTest, FolderLoadedByAMissingIdKeepsOnlyItsIdAndWritesNothing) {
    NewFolder(QStringLiteral("/data"));
    {
        // No row with id 4242 exists: the record keeps the id, with an empty path and
        // MatchesFilter 1.
        CDirInfo missing = CDirInfo::LoadById(4242, &h.db);
        EXPECT_EQ(missing.m_nId, 4242);
        EXPECT_TRUE(missing.m_strPath.isEmpty());
        EXPECT_EQ(missing.m_bMatchesFilter, 1);
        // Changed but never stored, so leaving the scope writes nothing; the checks below still
        // see only the /data row with size 0.
        missing.m_nSize = 5;
    }
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Folders")), 1);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT Size FROM Folders")), 0);
}

// Only Store() writes: a record that goes out of scope unstored writes nothing, a copy carries the data
// but never writes, and a moved-to record writes what it holds.
TEST_F(RecordsTest, OnlyStoreWritesAndCopiesNeverWrite) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    {
        // Leaves the scope without Store.
        CFileInfo unstored(QStringLiteral("unstored"), folder, &h.db);
        unstored.m_nSize = 4;
    }
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
    {
        CFileInfo file(QStringLiteral("stored"), folder, &h.db);
        file.m_nSize = 5;
        // The copy has the same data under a new name. Its Store succeeds but writes nothing, so
        // "copy" never appears.
        CFileInfo copy = file;
        copy.m_strName = QStringLiteral("copy");
        EXPECT_TRUE(copy.Store()); // nothing to write for a copy
        // The move hands the pending write to moved, so the size 6 set afterwards is what lands.
        CFileInfo moved(std::move(file));
        moved.m_nSize = 6;
        EXPECT_TRUE(file.Store()); // moved from: nothing more to write
        EXPECT_TRUE(moved.Store());
    }
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name||':'||Size FROM Files")),
              QStringList{QStringLiteral("stored:6")});
}

// A run that starts without file rows adds each file once (a name written again in the run replaces its
// values); a later run writes over the rows it finds.
TEST_F(RecordsTest, ARunThatStartsEmptyAddsEachFileOnce) {
    // A fresh database has no file rows, so the run starts empty.
    h.db.MarkAllStale();
    ASSERT_TRUE(h.db.FilesStartedEmpty());
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    for (int size : {5, 6}) { // a name met twice, as by overlapping selections: the last write holds
        CFileInfo file(QStringLiteral("a.txt"), folder, &h.db);
        file.m_nSize = size;
        EXPECT_TRUE(file.Store());
    }
    CFileInfo orphan(QStringLiteral("o"), 999, &h.db); // no such folder
    EXPECT_FALSE(orphan.Store());
    // The two stores of a.txt made one row, holding the last size.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Files")), 1);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT Size FROM Files")), 6);

    // The second run finds a file row, so writes update instead of adding.
    h.db.MarkAllStale();
    ASSERT_FALSE(h.db.FilesStartedEmpty());
    CFileInfo changed(QStringLiteral("a.txt"), folder, &h.db);
    changed.m_nSize = 7;
    EXPECT_TRUE(changed.Store());
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Files")), 1);
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT Size FROM Files")), 7);
    EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check;")), QStringList({"ok"}));
}

// The scan writes with the connection's foreign-key checks off: a file of a folder without a row is
// still refused, in a run that starts without file rows as in one that finds rows, also when the
// folder's row went with the stale deletion after it was found once. The files a fresh run wrote under
// a stale folder go with the folder.
TEST_F(RecordsTest, WithoutForeignKeyChecksAFileNeedsItsFolderRow) {
    const int64_t kept = NewFolder(QStringLiteral("/kept"));
    const int64_t gone = NewFolder(QStringLiteral("/gone"));
    // From here on SQLite does not reject an orphan row itself, so Store must refuse it.
    h.db.SetForeignKeyChecks(false);
    ASSERT_EQ(h.Scalar(QStringLiteral("PRAGMA foreign_keys;")), 0);
    const auto store = [this](const char* name, int64_t folder, int64_t size) {
        CFileInfo file(QLatin1String(name), folder, &h.db);
        file.m_nSize = size;
        return file.Store();
    };

    h.db.MarkAllStale();
    ASSERT_TRUE(h.db.FilesStartedEmpty());
    NewFolder(QStringLiteral("/kept")); // written again; /gone stays stale
    EXPECT_TRUE(store("f", kept, 1));
    // /gone still has its row while stale, so this store succeeds for now.
    EXPECT_TRUE(store("f", gone, 1));
    EXPECT_FALSE(store("orphan", 999, 1));
    // Folder id 0 is refused like a missing folder.
    EXPECT_FALSE(store("none", 0, 1));
    // Adds properties rows for every file, so the check below can see that DeleteStale removes
    // them along with their files.
    h.Column(QStringLiteral("INSERT INTO FileProperties(Id) SELECT Id FROM Files"));
    // /gone was not written again this run, so it goes, and its file f and that file's properties
    // row go with it.
    h.db.DeleteStale();
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Path FROM Folders")), QStringList{QStringLiteral("/kept")});
    EXPECT_EQ(h.Column(QStringLiteral("SELECT FolderId FROM Files")), QStringList{QString::number(kept)});
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Id FROM FileProperties")),
              h.Column(QStringLiteral("SELECT Id FROM Files")));
    // /gone was found earlier in this run, but its row no longer exists, so the store is refused.
    EXPECT_FALSE(store("late", gone, 1));

    h.db.MarkAllStale();
    ASSERT_FALSE(h.db.FilesStartedEmpty());
    NewFolder(QStringLiteral("/kept"));
    EXPECT_TRUE(store("f", kept, 2));
    EXPECT_FALSE(store("orphan", 999, 2));
    EXPECT_FALSE(store("late", gone, 2));
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name||':'||Size FROM Files")),
              QStringList{QStringLiteral("f:2")});
    // foreign_key_check reports no violation, so no dangling rows remain.
    EXPECT_TRUE(h.Column(QStringLiteral("PRAGMA foreign_key_check;")).isEmpty());
}

TEST_F(RecordsTest, FailedStoresAreReported) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));

    // A file of a folder without a row breaks the foreign key of Files.
    CFileInfo orphan(QStringLiteral("orphan"), 999, &h.db);
    EXPECT_FALSE(orphan.Store());

    // Property ids that name no Owners or Types row.
    CFileInfo badType(&h.db, true);
    badType.m_nId = 1;
    // 777 names no Types row.
    badType.m_nTypeId = 777;
    EXPECT_FALSE(badType.Store());

    // A folder whose row is gone.
    CDirInfo gone = CDirInfo::LoadByPath(QStringLiteral("/data/gone"), &h.db);
    // The row is deleted behind the record's back, so Store has no row to update.
    h.Column(QStringLiteral("DELETE FROM Folders WHERE Path='/data/gone'"));
    EXPECT_FALSE(gone.Store());

    // Without prepared statements nothing can be stored.
    ListingDbHarness unprepared;
    {
        // A fresh harness whose statements were never prepared.
        CFileInfo file(QStringLiteral("x"), folder, &unprepared.db);
        EXPECT_FALSE(file.Store());
        CDirInfo dir(&unprepared.db, true);
        dir.m_nId = 1;
        EXPECT_FALSE(dir.Store());
    }
    CFileInfo noDatabase(QStringLiteral("z"), folder, nullptr);
    EXPECT_FALSE(noDatabase.Store());
    // None of the failed stores left a file row.
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
}

TEST_F(RecordsTest, FolderRowsOfMixedListingsAreNeverStored) {
    const int64_t folder = NewFolder(QStringLiteral("/data"));
    CFileInfo row(QStringLiteral("sub"), folder, &h.db);
    // A folder entry of a mixed listing: Store reports success and writes no file row.
    row.m_bIsFolder = 1;
    EXPECT_TRUE(row.Store());
    EXPECT_EQ(h.Scalar(QStringLiteral("SELECT COUNT(*) FROM Files")), 0);
}

} // namespace

// Rows queued together end as the same rows with the same ids as rows written one by one, whatever
// the folder holds already and however often a name comes (an archive may hold a name twice).
TEST(RecordsFileBatch, WritesWhatSingleWritesWrite) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, int64_t>> before; // written one by one first
        std::vector<std::pair<QString, int64_t>> queued;
    };
    // 70 names fill the batch, so it is written partway through as well as at the end.
    std::vector<std::pair<QString, int64_t>> many;
    for (int i = 0; i < 70; ++i)
        many.emplace_back(QStringLiteral("n%1").arg(i), i);
    // A lone surrogate, a newline, quotes and a comma in one name.
    const QString odd = QStringLiteral("x") + QChar(0xDCFF) + QStringLiteral("\n\"a,b\"");
    // "names held already" updates b and d written one by one before. d gets -1 as its new size.
    const Case cases[] = {
        {"new names", {}, {{"a", 1}, {"b", 2}, {odd, 3}, {"B", 4}}},
        {"more than a statement takes", {}, many},
        {"a name twice", {}, {{"a", 1}, {"b", 2}, {"a", 3}, {"c", 4}}},
        {"names held already", {{"b", 9}, {"d", 8}}, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", -1}, {"e", 5}}},
        {"one row", {}, {{"a", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a fresh database on each call and returns its Files rows, so the batched run and
        // the single run start from the same state.
        const auto write = [&c](bool together) {
            ListingDbHarness h;
            h.Prepare();
            // The same setting as a scan run: stale marked, foreign keys off.
            h.db.MarkAllStale();
            h.db.SetForeignKeyChecks(false);
            CDirInfo folder = CDirInfo::LoadByPath(QStringLiteral("/f"), &h.db);
            const auto single = [&](const QString& name, int64_t size) {
                CFileInfo file(name, folder.m_nId, &h.db);
                file.m_nSize = size;
                file.m_strAttributes = QStringLiteral("-a---");
                EXPECT_TRUE(file.Store());
            };
            for (const auto& [name, size] : c.before)
                single(name, size);
            CAmFileRowBatch batch(&h.db);
            EXPECT_TRUE(batch.Enabled());
            std::vector<QString> written;
            for (const auto& [name, size] : c.queued) {
                if (!together) {
                    single(name, size);
                    continue;
                }
                batch.Add(folder.m_nId, name, size, 0, 0, 0, QStringLiteral("-a---"));
                // A full batch is written before the next Add. The callback records each row's
                // name, or an empty string when the row failed.
                if (batch.Full())
                    batch.Write([&](const CFileInfo& row, bool ok) {
                        written.push_back(ok ? row.m_strName : QString());
                    });
            }
            // Writes whatever is still queued.
            batch.Write(
                [&](const CFileInfo& row, bool ok) { written.push_back(ok ? row.m_strName : QString()); });
            if (together) {
                EXPECT_TRUE(batch.Empty());
                std::vector<QString> expected;
                for (const auto& entry : c.queued)
                    expected.push_back(entry.first);
                // One callback per queued row, in queue order and each one ok: a name queued twice
                // is reported twice.
                EXPECT_EQ(written, expected);
            }
            EXPECT_EQ(h.Column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
            // The row text includes the Id, so equal lists mean the batch assigned the same ids as
            // single writes.
            return h.Column(
                QStringLiteral("SELECT printf('%d %d %d %s %s "
                               "%s',Id,FolderId,DisplayFolderId,hex(Name),quote(Size),Attributes) "
                               "FROM Files ORDER BY Id;"));
        };
        EXPECT_EQ(write(true), write(false));
    }
}
