/*
 * Checks that the stored properties of a file survive a write to its Files row only when its size
 * and last-write date end up as they were. Each case rebuilds one folder, one file and one
 * property row, applies its updates, and then counts what is left in FileProperties.
 */
#include "tests/engine/db/listing_db_test_helpers.h"

#include <gtest/gtest.h>

// The properties of a file are read again once its size or modification time changed: the stored ones
// (checksums, read-once flags, owner and type ids) go with the change; an unchanged file keeps them.
TEST(PropertyRefresh, ChangedFilesLoseTheirStoredProperties) {
    ListingDbHarness h;
    ASSERT_EQ(h.db.ExecSql("INSERT INTO Folders(Id,Path) VALUES(1,'/data')"), 101);
    const struct {
        const char* name;
        const char* update;
        bool kept;
    } cases[] = {
        {"same size and time", "UPDATE Files SET Size=100,LastWriteDate=5000,LastAccessDate=9 WHERE Id=1",
         true},
        {"other size", "UPDATE Files SET Size=101,LastWriteDate=5000 WHERE Id=1", false},
        {"other modification time", "UPDATE Files SET Size=100,LastWriteDate=5001 WHERE Id=1", false},
        {"only the access time", "UPDATE Files SET LastAccessDate=77 WHERE Id=1", true},
        {"only the attributes", "UPDATE Files SET Attributes='r' WHERE Id=1", true},
        {"marked stale, then written with the same size and time",
         "UPDATE Files SET Size=-1; UPDATE Files SET Size=100,LastWriteDate=5000 WHERE Id=1", true},
        {"marked stale, then written with another size",
         "UPDATE Files SET Size=-1; UPDATE Files SET Size=99,LastWriteDate=5000 WHERE Id=1", false},
        {"marked stale, then written with another time",
         "UPDATE Files SET Size=-1; UPDATE Files SET Size=100,LastWriteDate=1 WHERE Id=1", false},
    };
    for (const auto& c : cases) {
        // Every case starts from the same state: file 1 with size 100 and write date 5000, plus a
        // property row with a checksum and a read-once flag. This keeps cases from leaking into
        // each other.
        ASSERT_EQ(h.db.ExecSql("DELETE FROM Files"), 101);
        ASSERT_EQ(h.db.ExecSql("DELETE FROM FileProperties"), 101);
        ASSERT_EQ(
            h.db.ExecSql("INSERT INTO Files(Id,FolderId,Name,Size,LastWriteDate) VALUES(1,1,'a',100,5000)"),
            101);
        ASSERT_EQ(h.db.ExecSql("INSERT INTO FileProperties(Id,CRC32,ExeCounted) VALUES(1,x'11223344',1)"),
                  101);
        // The stale cases hold two statements, split on "; " and run in order. The first sets Size
        // to -1 on every row, so only the second write decides whether the properties are kept.
        for (const QString& update : QString(c.update).split("; "))
            ASSERT_EQ(h.db.ExecSql(update), 101) << c.name;
        // A kept property row counts 1 and a dropped one counts 0.
        EXPECT_EQ(h.Scalar("SELECT COUNT(*) FROM FileProperties WHERE Id=1"), c.kept ? 1 : 0) << c.name;
    }
}
