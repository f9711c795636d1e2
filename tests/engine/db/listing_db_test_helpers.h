#pragma once

#include "engine/db/ListingDb.h"
#include "model/ListingOptions.h"
#include "platform/Event.h"

#include <QString>
#include <QStringList>

#include <memory>

// A listing database bound to options and a stop event of its own, with the schema created.
struct ListingDbHarness {
    ListingDbHarness();
    explicit ListingDbHarness(const ListingOptions& initial);

    // Prepares the run's statements from the current options.
    void Prepare() { db.PrepareListingStatements(); }

    // The first column of every row of a query, as text ("<null>" for NULL).
    QStringList Column(const QString& sql);
    // The first column of the first row as a 64-bit number (0 when there is no row).
    int64_t Scalar(const QString& sql);

    ListingOptions options;
    CAmEvent stop{true, false};
    CAmListingDb db;
};

// The first column of every row of a query as text ("<null>" for NULL), and the first column of the
// first row as a number (0 when there is no row).
QStringList QueryColumn(CAmListingDb& db, const QString& sql);
int64_t QueryScalar(CAmListingDb& db, const QString& sql);

// Options a user would typically run with: sorted by name, a few columns on.
ListingOptions DefaultTestOptions();
