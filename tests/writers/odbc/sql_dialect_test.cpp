/*
 * Checks two parts of the ODBC writer with table-driven cases. The first is connection-string
 * handling: dropping a leading odbc; prefix, masking password values, reading braced values, and
 * refusing strings whose driver is unknown or that load extensions. The second is the SQL dialect
 * helpers: DBMS kind by name, table-name checks, identifier quoting and column types per DBMS.
 * Each table row carries its input text, so a failing EXPECT names the case that failed.
 */
#include "tests/writers/odbc/driver_lookup_helpers.h"
#include "writers/odbc/ConnectionString.h"
#include "writers/odbc/ConnectionStringGuard.h"
#include "writers/odbc/SqlDialect.h"

#include <gtest/gtest.h>

TEST(ConnectionString, PrefixMaskAndRefusals) {
    EXPECT_EQ(CAmConnectionString::WithoutOdbcPrefix(QStringLiteral("odbc;DSN=x")), QStringLiteral("DSN=x"));
    EXPECT_EQ(CAmConnectionString::WithoutOdbcPrefix(QStringLiteral("ODBC;")), QStringLiteral("ODBC;"));
    EXPECT_EQ(CAmConnectionString::WithoutOdbcPrefix(QStringLiteral("DSN=x")), QStringLiteral("DSN=x"));

    // Masking replaces only the value of a password key, found as PWD or Password in any case,
    // with three asterisks. A braced value ends at its closing brace, so the semicolon and the
    // doubled }} inside {se;cr}}et} do not end it early.
    const struct {
        const char* text;
        const char* masked;
    } masks[] = {
        {"DSN=a;UID=u;PWD=secret", "DSN=a;UID=u;PWD=***"},
        {"Password=secret;DSN=a", "Password=***;DSN=a"},
        {"DSN=a;pwd={se;cr}}et};UID=u", "DSN=a;pwd=***;UID=u"},
        {"DSN=a", "DSN=a"},
    };
    for (const auto& m : masks)
        EXPECT_EQ(CAmConnectionString(QString::fromUtf8(m.text)).Masked(), QString::fromUtf8(m.masked))
            << m.text;
    // Value finds the key whatever its case and undoes the brace quoting: {se;cr}}et} gives
    // se;cr}et, with the doubled }} read as one }.
    EXPECT_EQ(CAmConnectionString(QStringLiteral("DSN=a;pwd={se;cr}}et}")).Value(QStringLiteral("PWD")),
              QStringLiteral("se;cr}et"));

    // The lookup knows only these two driver names, so any other DRIVER value counts as
    // unregistered.
    const ConnectionStringGuard::DriverLookup registered =
        RegisteredAmong({QStringLiteral("SQLite3"), QStringLiteral("PostgreSQL Unicode")});
    const struct {
        const char* text;
        bool refused;
    } checks[] = {
        {"DRIVER=SQLite3;Database=/tmp/x.db", false},
        {"DRIVER={PostgreSQL Unicode};Servername=h", false},
        {"DSN=mine", false},
        {"DRIVER=/tmp/evil.so;Database=x", true},
        {"DRIVER={Unknown driver}", true},
        {"DRIVER=SQLite3;LoadExt=/tmp/evil.so", true},
    };
    // Refusal returns empty text for an accepted string and a reason otherwise. A registered name,
    // bare or braced, passes, and so does a DSN alone. A driver given as a file path, an
    // unregistered name or a LoadExt attribute is refused.
    for (const auto& c : checks)
        EXPECT_EQ(!ConnectionStringGuard::Refusal(QString::fromUtf8(c.text), registered, DriverPassage::Wide)
                       .isEmpty(),
                  c.refused)
            << c.text;
}

TEST(SqlDialect, KindsNamesQuotingAndTypes) {
    // Names are matched regardless of case.
    EXPECT_EQ(DbmsKindOf(QStringLiteral("postgresql")), DBMS_POSTGRESQL);
    EXPECT_EQ(DbmsKindOf(QStringLiteral("SQLite")), DBMS_SQLITE);
    EXPECT_EQ(DbmsKindOf(QStringLiteral("MySQL Cluster")), DBMS_OTHER); // the whole name

    for (const char* name : {"amq20240105143000", "files_2024", "_x", "public.files"})
        EXPECT_TRUE(IsPlainTableName(QString::fromUtf8(name))) << name;
    // Rejected are an empty name, blanks, statement text, a leading digit, more than one dot, a
    // hyphen and a line feed, while a single dot for schema.table is allowed.
    for (const char* name : {"", "x (a INT); DROP TABLE other; --", "a b", "1abc", "a.b.c", "a-b", "tab\nle"})
        EXPECT_FALSE(IsPlainTableName(QString::fromUtf8(name))) << name;

    // The name is wrapped in the given quote and any such quote inside is doubled, so say "x"
    // gains two doubled quotes.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("Path 0"), QStringLiteral("\"")), QStringLiteral("\"Path 0\""));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("say \"x\""), QStringLiteral("\"")),
              QStringLiteral("\"say \"\"x\"\"\""));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a`b"), QStringLiteral("`")), QStringLiteral("`a``b`"));
    // A blank quote character falls back to a double quote.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a"), QStringLiteral(" ")), QStringLiteral("\"a\""));
    // With the third argument set, each dot-separated part is quoted on its own.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("s.t"), QStringLiteral("\""), true),
              QStringLiteral("\"s\".\"t\""));
    // A line feed in the name gives an empty result instead of a quoted name.
    EXPECT_TRUE(QuoteIdentifier(QStringLiteral("a\nb"), QStringLiteral("\"")).isEmpty());

    // Each row pairs a column type code and a DBMS with the expected SQL type. The same code maps
    // differently per DBMS: code 0 gives NVARCHAR(2048) for SQL Server but TEXT for SQLite.
    const struct {
        int type;
        DbmsKind kind;
        const char* sql;
    } types[] = {
        {0, DBMS_SQL_SERVER, "NVARCHAR(2048)"},
        {0, DBMS_ACCESS, "LONGTEXT"},
        {0, DBMS_SQLITE, "TEXT"},
        {0, DBMS_POSTGRESQL, "VARCHAR(2048)"},
        {0, DBMS_MYSQL, "TEXT"},
        {0, DBMS_OTHER, "VARCHAR(2048)"},
        {1, DBMS_ACCESS, "INT"},
        {2, DBMS_ACCESS, "DOUBLE"},
        {2, DBMS_SQLITE, "BIGINT"},
        {3, DBMS_POSTGRESQL, "TIMESTAMP"},
        {3, DBMS_MYSQL, "DATETIME"},
    };
    for (const auto& t : types)
        EXPECT_EQ(SqlColumnType(t.type, t.kind), QString::fromUtf8(t.sql)) << t.type << " " << t.kind;
}
