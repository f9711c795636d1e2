/*
 * Pins down small shared types: the length cap on a progress path, how the digest set is indexed
 * and how it maps columns, and the defaults of cells, columns, run mode values and selection
 * order.
 */
#include "engine/state/ProgressInfo.h"
#include "engine/state/SelectionMap.h"
#include "model/ColumnCell.h"
#include "model/DigestSet.h"
#include "model/RunMode.h"
#include "model/writer/ListingColumn.h"

#include <gtest/gtest.h>

TEST(ProgressInfoTest, PathIsCutTo519Characters) {
    CProgressInfo p;
    const struct {
        qsizetype in;
        qsizetype out;
    } cases[] = {{0, 0}, {518, 518}, {519, 519}, {520, 519}, {600, 519}};
    for (const auto& c : cases) {
        // Builds a path of exactly c.in characters, "/" followed by letters; when c.in is zero,
        // the truncate leaves it empty.
        QString path = QStringLiteral("/") + QString(c.in > 0 ? c.in - 1 : 0, QChar('a'));
        path.truncate(c.in);
        p.SetPath(path);
        EXPECT_EQ(p.m_strPath.size(), c.out) << c.in;
        EXPECT_EQ(p.m_strPath, path.left(c.out));
    }
}

TEST(DigestSetTest, IndexingAndColumns) {
    DigestSet d;
    EXPECT_TRUE(d.IsEmpty());
    d[DIGEST_WHIRLPOOL] = QByteArray(64, '\x01');
    EXPECT_FALSE(d.IsEmpty());
    EXPECT_EQ(d.m_digests[7].size(), 64);
    // Indexing checks its bound and throws std::out_of_range instead of reading past the last
    // digest kind.
    EXPECT_THROW(d[DIGEST_COUNT], std::out_of_range);
    d.Clear();
    EXPECT_TRUE(d.IsEmpty());

    EXPECT_EQ(DigestKindOfColumn(20), DIGEST_CRC32);
    EXPECT_EQ(DigestKindOfColumn(58), DIGEST_WHIRLPOOL);
    EXPECT_EQ(DigestKindOfColumn(74), DIGEST_SHA256);
    EXPECT_EQ(DigestKindOfColumn(81), DIGEST_SHA3_512);
    // A column that holds no digest maps to -1.
    EXPECT_EQ(DigestKindOfColumn(2), -1);
}

TEST(SharedTypesTest, Defaults) {
    CColumnCell cell;
    EXPECT_FALSE(CAmListingColumn{}.m_bEnabled);
    EXPECT_FALSE(cell.m_bHasValue);
    EXPECT_EQ(cell.m_ftDate, 0);
    EXPECT_EQ(RUN_PREVIEW, 101);
    EXPECT_EQ(RUN_PRINT_PREVIEW, 104);
    SelectionMap sel;
    sel.insert("/b", kSelectionFolderOnly);
    sel.insert("/a", kSelectionWithSubfolders);
    // Keys come back in sorted order, not in the order they were inserted.
    EXPECT_EQ(sel.firstKey(), "/a");
}
