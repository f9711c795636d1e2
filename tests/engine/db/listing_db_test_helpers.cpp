/*
 * Builds the harness that the listing database tests share, plus the query shortcuts they use. A
 * harness copies its options, makes sure the global column catalog is loaded, and creates the
 * schema with its own stop event. Statements are prepared separately, through Prepare. QueryColumn
 * and QueryScalar prepare a fresh statement on each call.
 */
#include "tests/engine/db/listing_db_test_helpers.h"

#include "model/Globals.h"

#include <sqlite3.h>

namespace {

// The catalog is global, so only the first harness loads it and later ones find it filled.
void EnsureCatalog() {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
}

} // namespace

ListingOptions DefaultTestOptions() {
    ListingOptions o;
    o.m_columnOn[COL_NAME] = 1;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_nDirSort = {COL_NAME, kNotSorted, kNotSorted};
    o.m_nFileSort = {COL_NAME, kNotSorted, kNotSorted};
    o.m_bDirectoryRows = 1;
    o.m_bFileRows = 1;
    return o;
}

ListingDbHarness::ListingDbHarness() : ListingDbHarness(DefaultTestOptions()) {}

ListingDbHarness::ListingDbHarness(const ListingOptions& initial) : options(initial) {
    EnsureCatalog();
    db.CreateListingSchema(options, &stop);
}

QStringList ListingDbHarness::Column(const QString& sql) {
    return QueryColumn(db, sql);
}

int64_t ListingDbHarness::Scalar(const QString& sql) {
    return QueryScalar(db, sql);
}

QStringList QueryColumn(CAmListingDb& db, const QString& sql) {
    StatementPtr statement;
    QStringList values;
    // A failed prepare comes back as a single "<error: ...>" element, so a comparison against the
    // expected rows fails and shows the message.
    if (db.PrepareStatement(statement, sql) != SQLITE_OK)
        return {QStringLiteral("<error: ") + QString::fromUtf8(sqlite3_errmsg(db.Connection())) + u'>'};
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        values << (ColumnIsNull(statement.get(), 0) ? QStringLiteral("<null>")
                                                    : ColumnText(statement.get(), 0));
    return values;
}

int64_t QueryScalar(CAmListingDb& db, const QString& sql) {
    StatementPtr statement;
    // A failed prepare and an empty result both give 0.
    if (db.PrepareStatement(statement, sql) != SQLITE_OK || sqlite3_step(statement.get()) != SQLITE_ROW)
        return 0;
    return ColumnInt64(statement.get(), 0);
}
