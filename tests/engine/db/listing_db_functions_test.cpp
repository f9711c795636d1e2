/*
 * Checks the listing database's SQL functions by running them through SELECT statements on a
 * ListingDbHarness. The path functions (filePath, fileName, extension, fileBase) are called with
 * one text or NULL argument each. The displayed function is called with a number and a path under
 * each path-display option. Call turns each result into an optional string so that NULL, text and
 * failures can all be compared with EXPECT_EQ.
 */
#include "tests/engine/db/listing_db_test_helpers.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

namespace {

// Calls a one-argument SQL function of the listing database; nullopt for a NULL result.
std::optional<QString> Call(CAmListingDb& db, const char* function, const std::optional<QString>& argument) {
    // The statement is prepared fresh for each call, so each function is checked in isolation and
    // nothing stays bound from the previous case.
    StatementPtr statement;
    const QString sql = QStringLiteral("SELECT %1(?1);").arg(QLatin1String(function));
    // Failures come back as marker strings rather than nullopt, so a broken statement shows up as
    // a value mismatch and is never mistaken for an expected NULL.
    if (db.PrepareStatement(statement, sql) != SQLITE_OK)
        return QStringLiteral("<prepare failed>");
    // With no argument, ?1 stays unbound, which SQLite reads as NULL; this is how the last case
    // feeds a NULL path.
    if (argument)
        BindText(statement.get(), 1, *argument);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return QStringLiteral("<step failed>");
    if (ColumnIsNull(statement.get(), 0))
        return std::nullopt;
    return ColumnText(statement.get(), 0);
}

// The empty optional serves both as "pass NULL" for an argument and as "expect NULL" for a result.
const std::optional<QString> kNull;

} // namespace

struct FunctionCase {
    std::optional<QString> argument;
    std::optional<QString> filePath, fileName, extension, fileBase;
};

TEST(ListingDbFunctions, SplitPathsAndNames) {
    const auto s = [](const char16_t* text) { return std::optional<QString>(QString::fromUtf16(text)); };
    // Each row holds an argument and then the expected filePath, fileName, extension and fileBase.
    // The extension is taken from the last dot of the whole argument, not of the name. So
    // "/home/u/a.b/c" gives extension "b/c" and base "/home/u/a", while "name." and "a.b.." get
    // none.
    const FunctionCase cases[] = {
        {s(u"/"), kNull, s(u""), kNull, s(u"/")},
        {s(u"/etc"), s(u"/"), s(u"etc"), kNull, s(u"/etc")},
        {s(u"/home/u/a.b/c"), s(u"/home/u/a.b"), s(u"c"), s(u"b/c"), s(u"/home/u/a")},
        {s(u"abc"), kNull, s(u"abc"), kNull, s(u"abc")},
        {s(u"archive.tar.gz"), kNull, s(u"archive.tar.gz"), s(u"gz"), s(u"archive.tar")},
        {s(u".profile"), kNull, s(u".profile"), s(u"profile"), s(u"")},
        {s(u"name."), kNull, s(u"name."), kNull, s(u"name.")}, // a trailing dot is part of the name
        {s(u"a.b.."), kNull, s(u"a.b.."), kNull, s(u"a.b..")},
        {s(u"README"), kNull, s(u"README"), kNull, s(u"README")},
        {s(u"/a\\b"), s(u"/"), s(u"a\\b"), kNull, s(u"/a\\b")},
        {s(u"/data/x\xdcff.bin"), s(u"/data"), s(u"x\xdcff.bin"), s(u"bin"), s(u"/data/x\xdcff")},
        {kNull, kNull, s(u""), kNull, s(u"")},
    };
    ListingDbHarness h;
    for (const FunctionCase& c : cases) {
        // NULL arguments are labelled with the word NULL, so a failure message still says which
        // row broke.
        const QString label = c.argument.value_or(QStringLiteral("NULL"));
        EXPECT_EQ(Call(h.db, "filePath", c.argument), c.filePath) << label.toStdString();
        EXPECT_EQ(Call(h.db, "fileName", c.argument), c.fileName) << label.toStdString();
        EXPECT_EQ(Call(h.db, "extension", c.argument), c.extension) << label.toStdString();
        EXPECT_EQ(Call(h.db, "fileBase", c.argument), c.fileBase) << label.toStdString();
    }
}

// In modes 2 and 3, n=7 removes the seven characters of "/home/u" and leaves "/music". Mode 4 with
// n=0 keeps only the last name, and mode 6 gives an empty string. A negative n in mode 2 falls
// back to the full path.
TEST(ListingDbFunctions, DisplayedFollowsThePathOption) {
    struct Case {
        int mode;
        int64_t n;
        const char* expected;
    };
    const Case cases[] = {
        {0, 5, "/home/u/music"}, {2, 7, "/music"}, {3, 7, "/music"},
        {4, 0, "music"},         {6, 100, ""},     {2, -3, "/home/u/music"},
    };
    ListingDbHarness h;
    for (const Case& c : cases) {
        // The option is read when displayed runs, so changing it between statements switches the
        // mode without a new harness.
        h.options.m_nPathDisplay = c.mode;
        StatementPtr statement;
        ASSERT_EQ(h.db.PrepareStatement(statement, QStringLiteral("SELECT displayed(?1,?2);")), SQLITE_OK);
        BindInt64(statement.get(), 1, c.n);
        BindText(statement.get(), 2, QStringLiteral("/home/u/music"));
        ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
        EXPECT_EQ(ColumnText(statement.get(), 0), QLatin1String(c.expected)) << c.mode << " " << c.n;
    }
}
