#include "engine/db/ListingDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// The page cache a new listing database holds, in KiB, as SQLite reports it.
int CacheKiB(CAmListingDb& db) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db.Connection(), "PRAGMA cache_size;", -1, &query, nullptr) != SQLITE_OK)
        return 0;
    int size = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : 0;
    sqlite3_finalize(query);
    if (size > 0) { // pages
        sqlite3_prepare_v2(db.Connection(), "PRAGMA page_size;", -1, &query, nullptr);
        const int page = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : 0;
        sqlite3_finalize(query);
        return static_cast<int>(static_cast<int64_t>(size) * page / 1024);
    }
    return -size;
}

// The README's limits quote the page cache the database really holds.
TEST(ListingDbCache, TheReadmeQuotesTheCacheSize) {
    CAmListingDb db;
    const int kib = CacheKiB(db);
    ASSERT_GT(kib, 0);
    QFile readme(QStringLiteral(AM_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QRegularExpressionMatch quoted =
        QRegularExpression(QStringLiteral("page cache is held to\\s+(\\d+) MiB")).match(text);
    ASSERT_TRUE(quoted.hasMatch());
    EXPECT_EQ(quoted.captured(1).toInt() * 1024, kib);
}

} // namespace
