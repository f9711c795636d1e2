/*
 * Stores one small tree of folders and files into a database through the listing's ODBC output,
 * once with the SQLite driver and once with PostgreSQL's, and checks what landed there.
 * OdbcBackends is built on first use and lives until the program ends: it points unixODBC at a
 * private driver list and starts a local PostgreSQL server through a script. Each DatabaseListing
 * test builds a fixture, runs the output phases directly, and reads the log the run wrote. It then
 * reads the table back with isql or psql. Rows are compared as sorted bar-joined lines, so row
 * order does not matter, and NULLs are marked alike on both sides.
 */
#include "engine/rows/CellFormatting.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/RowBuilder.h"
#include "engine/run/ListingEngine.h"
#include "listing/OutputFactory.h"
#include "model/Globals.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"
#include "writers/odbc/ConnectionStringGuard.h"
#include "writers/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

// Listings stored through the SQLite ODBC driver and through PostgreSQL's, read back with isql and psql and
// compared with the CSV listing of the same rows. The tests keep their own odbcinst.ini, so nothing is
// written to /etc; the PostgreSQL server is private to the test program.

namespace {

// The two parameter values; IsPostgres compares the parameter's text with kPostgres, not its
// pointer.
const char kSqlite[] = "sqlite";
const char kPostgres[] = "postgresql";

// Holds the ODBC configuration and the PostgreSQL server that every test shares. The static in Get
// builds it once on first use, and the destructor stops the server when the program ends.
class OdbcBackends {
public:
    static OdbcBackends& Get() {
        static OdbcBackends backends;
        return backends;
    }
    // A port of zero means the server did not start or its socket was not found; the PostgreSQL
    // tests then skip.
    bool HasPostgres() const { return m_port != 0; }
    QString PostgresDir() const { return m_pgDir; }
    int PostgresPort() const { return m_port; }
    QString Folder() const { return m_folder.Path(); }

    // The port is reset after stopping, so a second call, such as the one from the destructor,
    // does nothing.
    void Stop() {
        if (m_port != 0)
            RunTool(QStringLiteral(AM_SOURCE_DIR "/tests/support/pg_server.sh"),
                    {QStringLiteral("stop"), m_pgDir});
        m_port = 0;
    }

private:
    OdbcBackends() {
        const QString odbc = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");
        // Both drivers are named by file under the system's ODBC folder, and the PostgreSQL entry
        // switches its communication log and debug output off.
        WriteAllBytes(m_folder.File(QStringLiteral("odbcinst.ini")),
                      QStringLiteral("[SQLite3]\nDriver=%1libsqlite3odbc.so\n\n"
                                     "[PostgreSQL Unicode]\nDriver=%1psqlodbcw.so\nCommLog=0\nDebug=0\n")
                          .arg(odbc)
                          .toUtf8());
        WriteAllBytes(m_folder.File(QStringLiteral("odbc.ini")), QByteArray());
        // Overwriting ODBCSYSINI and ODBCINI makes unixODBC read this driver list and the empty
        // data-source list from the test folder. This must happen before any connection is opened.
        setenv("ODBCSYSINI", qPrintable(m_folder.Path()), 1);
        setenv("ODBCINI", qPrintable(m_folder.File(QStringLiteral("odbc.ini"))), 1);
        // A free loopback port for the server, and its folder (made by the script for the server's account).
        m_pgDir = QStringLiteral("/tmp/am-pg-%1").arg(getpid());
        // The script prints the port on its output. toInt gives 0 for anything that is not a
        // number, which leaves the backends without a server.
        const int port = RunTool(QStringLiteral(AM_SOURCE_DIR "/tests/support/pg_server.sh"),
                                 {QStringLiteral("start"), m_pgDir})
                             .trimmed()
                             .toInt();
        // The port is kept only when the server's Unix socket file exists in its folder, because
        // psql and the driver reach the server through that folder.
        if (port > 0 && QFile::exists(m_pgDir + QStringLiteral("/.s.PGSQL.%1").arg(port)))
            m_port = port;
    }
    ~OdbcBackends() { Stop(); }

    // The folder holding odbcinst.ini and odbc.ini for the whole program.
    CTestFolder m_folder;
    QString m_pgDir;
    int m_port = 0;
};

// Each test runs once per driver. The parameter chooses the connection string and the tool that
// reads results back.
class DatabaseListing : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Skipping here keeps the PostgreSQL variant of every test from running without a server.
        if (IsPostgres() && !OdbcBackends::Get().HasPostgres())
            GTEST_SKIP() << "the private PostgreSQL server did not start";
        m_root = m_folder.File(QStringLiteral("tree"));
        // The PostgreSQL database outlives each test, so dropping and recreating the public schema
        // removes the tables that earlier tests made. The SQLite file lives in this test's own
        // folder.
        if (IsPostgres())
            Psql(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"));
    }

    bool IsPostgres() const { return std::string(GetParam()) == kPostgres; }

    QString ConnectionString() const {
        // Servername holds the socket folder, so the driver reaches the private server through its
        // Unix socket on the port the script chose.
        if (IsPostgres())
            return QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=%2;Database=postgres;"
                                  "Username=postgres")
                .arg(OdbcBackends::Get().PostgresDir())
                .arg(OdbcBackends::Get().PostgresPort());
        // For SQLite the database is listing.db in this test's folder.
        return QStringLiteral("DRIVER=SQLite3;Database=%1").arg(m_folder.File(QStringLiteral("listing.db")));
    }

    // Rows of a query, fields joined by "|", NULL written as "<NULL>".
    QStringList Query(const QString& sql) {
        QByteArray out;
        if (IsPostgres()) {
            // psql output already has the wanted shape: -At prints unaligned rows without headers,
            // and -F| joins fields with a bar.
            out = Psql(sql);
        } else {
            // isql takes the connection string itself with -k and runs in batch mode with -b, so
            // no banner or prompt is printed. -d| sets the bar as field separator, and the
            // statement is fed on its input.
            out = RunTool(
                QStringLiteral("isql"),
                {QStringLiteral("-k"), ConnectionString(), QStringLiteral("-b"), QStringLiteral("-d|")},
                sql.toUtf8() + '\n');
        }
        // Empty lines are dropped and each row is trimmed. The rows are then sorted, so
        // comparisons do not depend on the order the database returns.
        QStringList rows = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& row : rows)
            row = row.trimmed();
        rows.sort();
        return rows;
    }

    QByteArray Psql(const QString& sql) {
        // ON_ERROR_STOP=1 makes psql stop at the first failing statement.
        return RunTool(QStringLiteral("psql"),
                       {QStringLiteral("-h"), OdbcBackends::Get().PostgresDir(), QStringLiteral("-p"),
                        QString::number(OdbcBackends::Get().PostgresPort()), QStringLiteral("-U"),
                        QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"),
                        QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-At"),
                        QStringLiteral("-F|"), QStringLiteral("-c"), sql});
    }

    // A field as the database gives it back: NULL marked, dates cut to the day the CSV shows.
    static QString Field(const QString& column, int type) {
        // The column name is quoted, so names with blanks or capitals are used exactly as written.
        const QString q = QLatin1Char('"') + column + QLatin1Char('"');
        // Dates are cast to text and cut to their first ten characters. For example, 2000-01-01
        // 12:00:00 becomes 2000-01-01, which is what the CSV shows.
        if (type == CT_DATE)
            return QStringLiteral("COALESCE(SUBSTR(CAST(%1 AS TEXT), 1, 10), '<NULL>')").arg(q);
        // Every other column is compared as text, and NULL becomes the literal <NULL> that CsvRows
        // puts in empty fields.
        return QStringLiteral("COALESCE(CAST(%1 AS TEXT), '<NULL>')").arg(q);
    }

    std::unique_ptr<ListingFixture> Fixture(const std::function<void(ListingOptions&)>& setup) {
        auto fixture = std::make_unique<ListingFixture>(m_root);
        ListingOptions& o = fixture->engine->m_settings.m_options;
        // The extension, size and last-write date columns are on, with the extension in a column
        // of its own, so every case stores at least these.
        o.m_bExtensionSeparateColumn = 1;
        o.m_columnOn[COL_EXTENSION] = 1;
        o.m_columnOn[COL_SIZE] = 1;
        o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
        // No thousands separator, so a size such as 5000 reads the same in the CSV text and in the
        // database column.
        o.m_chThousandSep = QChar();
        o.m_strConnectionString = ConnectionString();
        // The case's own options are applied after the shared ones, so a case can switch a shared
        // one off again, as the extension case does.
        if (setup)
            setup(o);
        // Three folders and five files: the root holds three, /sub one and /sub/deeper one. These
        // are the eight rows the tests count.
        fixture->Fill({{"", {{"a.txt", 10}, {"empty.bin", 0}, {"big.dat", 5000}}},
                       {"/sub", {{"b.tar.gz", 123}}},
                       {"/sub/deeper", {{"c", 7}}}});
        return fixture;
    }

    // The CSV listing of the same options and rows: one "|"-joined line per row, empty fields as "<NULL>".
    QStringList CsvRows(const std::function<void(ListingOptions&)>& setup) {
        auto fixture = Fixture(setup);
        // The CSV run uses the same fixture options with a bar as separator, so its lines line up
        // with the bar-joined database rows.
        fixture->engine->m_settings.m_options.m_nOutputType = OUTPUT_CSV;
        fixture->engine->m_settings.m_options.m_strCsvSeparator = QStringLiteral("|");
        const QString text = fixture->Write(m_folder.File(QStringLiteral("listing.csv")));
        QStringList rows;
        for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // A byte order mark may lead the text. It is dropped so that the first field matches.
            if (line.startsWith(QChar(0xFEFF)))
                line.remove(0, 1);
            QStringList fields = line.split(QLatin1Char('|'));
            for (QString& f : fields)
                f = f.trimmed().isEmpty() ? QStringLiteral("<NULL>") : f.trimmed();
            rows.append(fields.join(QLatin1Char('|')));
        }
        rows.sort();
        return rows;
    }

    // The database run of the options: its log.
    QString StoreRows(const QString& table, const std::function<void(ListingOptions&)>& setup,
                      bool* closed = nullptr) {
        auto fixture = Fixture(setup);
        fixture->engine->m_settings.m_options.m_nOutputType = OUTPUT_DATABASE;
        fixture->engine->m_settings.m_options.m_strTableName = table;
        CTestEngine& engine = *fixture->engine;
        // Only the writing pass runs here: measuring is off, and the column cells are set up
        // before CreateOutput.
        engine.m_row.m_bMeasuringPass = 0;
        InitColumnCells(engine.m_row);
        // The database writer's messages go to this log file. The tests read its CREATE TABLE line
        // and its ERROR lines.
        const QString log = m_folder.File(QStringLiteral("log.txt"));
        EXPECT_TRUE(CreateOutput(engine, log, false));
        GenerateListing(engine.OutputPass());
        const bool done = CloseOutput(engine);
        // A caller that passes closed expects the run may fail and checks the result itself.
        // Otherwise a failed close is reported together with the output's problems.
        if (closed)
            *closed = done;
        else
            EXPECT_TRUE(done) << engine.m_output.m_outputProblems.join(u'\n').toStdString();
        QString text = QString::fromUtf8(ReadAllBytes(log));
        // The log may start with a byte order mark and use CRLF line ends. Both are removed so
        // that lines can be split on a plain newline.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    // Every column of the table, in the order the log's create statement names them.
    QStringList TableRows(const QString& table, const QString& log) {
        // The log line holding CREATE TABLE is taken up to its line end. The part inside the outer
        // parentheses lists the quoted column definitions.
        const qsizetype open = log.indexOf(QStringLiteral("CREATE TABLE"));
        const QString create = log.mid(open, log.indexOf(QLatin1Char('\n'), open) - open);
        // chopped(1) drops the closing parenthesis at the end of the line.
        const QString inside = create.mid(create.indexOf(QLatin1Char('(')) + 1).chopped(1);
        QStringList fields;
        // Splitting on comma-quote separates the definitions but removes the opening quote of each
        // one after the first, so it is put back below. For example, "a" TEXT,"b" BIGINT gives "a"
        // TEXT and b" BIGINT.
        for (const QString& definition : inside.split(QStringLiteral(",\""))) {
            QString d = definition;
            if (!d.startsWith(QLatin1Char('"')))
                d.prepend(QLatin1Char('"'));
            // The name runs to the next quote. The type starts two characters later, past that
            // quote and a blank.
            const qsizetype close = d.indexOf(QLatin1Char('"'), 1);
            const QString name = d.mid(1, close - 1);
            const QString type = d.mid(close + 2);
            // DATETIME is the type name SQLite gets and TIMESTAMP the one PostgreSQL gets; both
            // are compared only to the day.
            fields.append(Field(name, type.startsWith(QLatin1String("DATETIME")) ||
                                              type.startsWith(QLatin1String("TIMESTAMP"))
                                          ? CT_DATE
                                          : CT_TEXT));
        }
        // The fields are joined with || '|' ||, so each row comes back as one bar-joined text in
        // the column order of the create statement.
        return Query(
            QStringLiteral("SELECT %1 FROM \"%2\"").arg(fields.join(QStringLiteral(" || '|' || ")), table));
    }

    CTestFolder m_folder;
    QString m_root;
};

} // namespace

// Each option set is stored into its own table, listing_0, listing_1 and so on, so the cases never
// share rows.
TEST_P(DatabaseListing, RowsEqualTheCsvListingForEachOptionSet) {
    const struct {
        const char* name;
        std::function<void(ListingOptions&)> setup;
    } cases[] = {
        {"plain", nullptr},
        {"split path",
         [](ListingOptions& o) {
             // Path on, in its own column, split into one column per level.
             o.m_columnOn[COL_PATH] = 1;
             o.m_bPathSeparateColumn = 1;
             o.m_bSplitPath = 1;
         }},
        {"path column",
         [](ListingOptions& o) {
             o.m_columnOn[COL_PATH] = 1;
             o.m_bPathSeparateColumn = 1;
         }},
        {"folder information", [](ListingOptions& o) { o.m_bIncludeFolderInfo = 1; }},
        {"extension and number inside Name",
         [](ListingOptions& o) {
             // The extension and the number both stay inside the Name column instead of getting
             // columns of their own.
             o.m_bExtensionSeparateColumn = 0;
             o.m_columnOn[COL_NUMBER] = 1;
             o.m_bNumberSeparateColumn = 0;
         }},
        {"attributes and count",
         [](ListingOptions& o) {
             o.m_columnOn[COL_ATTRIBUTES] = 1;
             o.m_columnOn[COL_COUNT] = 1;
         }},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString table = QStringLiteral("listing_%1").arg(k++);
        const QString log = StoreRows(table, c.setup);
        // The CREATE TABLE line must be in the log, because TableRows reads the column list from
        // it.
        EXPECT_TRUE(log.contains(QStringLiteral("INFO: Create SQL statement: CREATE TABLE")))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("ERROR"))) << c.name << "\n" << log.toStdString();
        const QStringList stored = TableRows(table, log);
        EXPECT_EQ(stored, CsvRows(c.setup)) << c.name;
        EXPECT_EQ(stored.size(), 8) << c.name; // three folders, five files
    }
}

TEST_P(DatabaseListing, NullsZerosDropAndExistingTables) {
    // The first store creates the table files with the eight rows of the plain options.
    StoreRows(QStringLiteral("files"), nullptr);
    // An empty text and a zero date are NULL; a zero size is 0.
    EXPECT_EQ(Query(QStringLiteral("SELECT COALESCE(\"Extension\", '<NULL>') || '|' || \"Size\" FROM files "
                                   "WHERE \"Name\" = 'empty'")),
              QStringList{QStringLiteral("bin|0")});
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM files WHERE \"Extension\" IS NULL")),
              QStringList{QStringLiteral("4")}); // three folders and "c"

    // "Do not create table": rows go into the table that is there; with drop first, it is made anew.
    StoreRows(QStringLiteral("files"), [](ListingOptions& o) { o.m_bDoNotCreateTable = 1; });
    // Without creating the table, the eight new rows are added to the eight already there.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM files")), QStringList{QStringLiteral("16")});
    StoreRows(QStringLiteral("files"), [](ListingOptions& o) { o.m_bDropTable = 1; });
    // Dropping first leaves only the eight new rows.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM files")), QStringList{QStringLiteral("8")});
}

TEST_P(DatabaseListing, AFailingRowIsLoggedAndTheOthersAreStored) {
    // The date column takes each database's own type name.
    const QString date = IsPostgres() ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
    // The table is made before the run, with a check that refuses any Size of 1000 or more. The
    // run is told not to create its own table.
    Query(QStringLiteral(
              "CREATE TABLE checked (\"Name\" TEXT, \"Extension\" TEXT, \"Size\" BIGINT CHECK (\"Size\" < "
              "1000), \"LastWriteDate\" %1)")
              .arg(date));
    bool closed = true;
    const QString log = StoreRows(
        QStringLiteral("checked"), [](ListingOptions& o) { o.m_bDoNotCreateTable = 1; }, &closed);
    EXPECT_FALSE(closed); // the run fails: not every row was stored
    const QStringList lines = log.split(QLatin1Char('\n'));
    // The failing row's name is logged, followed in order by the driver's error text, its state
    // line and the return code.
    const qsizetype at = lines.indexOf(QStringLiteral("ERROR: Failed to update record for row: big.dat."));
    ASSERT_GE(at, 0) << log.toStdString();
    EXPECT_TRUE(lines.value(at + 1).startsWith(QStringLiteral("ERROR: m_strError: ")));
    EXPECT_TRUE(lines.value(at + 2).startsWith(QStringLiteral("ERROR: m_strStateNativeOrigin: State:")));
    EXPECT_EQ(lines.value(at + 3), QStringLiteral("ERROR: m_nRetCode: -1"));
    // The folder /tmp/.../tree holds 5,135 bytes and fails too; every other row is there.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM checked")), QStringList{QStringLiteral("6")});
}

TEST_P(DatabaseListing, HostileTableAndColumnNames) {
    Query(QStringLiteral("CREATE TABLE other (x INT)"));
    bool closed = true;
    // The table name carries a second statement. The log must show the refusal, and the table
    // other must still be there and empty.
    const QString log = StoreRows(QStringLiteral("x (a INT); DROP TABLE other; --"), nullptr, &closed);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Refused table name"))) << log.toStdString();
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM other")), QStringList{QStringLiteral("0")});

    // A Path display name with a blank and a quote (as a translation may give it) names a quoted column.
    std::vector<CColumnInfo>& columns = Globals().m_columns;
    // The column's display name is global, so it is saved and put back right after the run, before
    // any check can end the test.
    const QString saved = columns[COL_PATH].m_strName;
    columns[COL_PATH].m_strName = QStringLiteral("Folder \"path\"");
    StoreRows(QStringLiteral("named"), [](ListingOptions& o) {
        o.m_columnOn[COL_PATH] = 1;
        o.m_bPathSeparateColumn = 1;
    });
    columns[COL_PATH].m_strName = saved;
    // Inside the SQL identifier, the quotes of the name are doubled.
    const QStringList paths = Query(QStringLiteral("SELECT DISTINCT \"Folder \"\"path\"\"\" FROM named"));
    EXPECT_EQ(paths.size(), 4) << paths.join(u' ').toStdString(); // the three folders, and the root's parent
}

// The string a driver completes (what the data-source picker keeps) names the keys that could load code or
// write files, switched off: it passes the guard.
TEST_P(DatabaseListing, TheDriversCompletionPassesTheGuard) {
    // Connects with the test's own connection string, then asks the driver for the completed form
    // of that string.
    CAmOdbcConnection connection;
    ASSERT_TRUE(connection.Connect(ConnectionString())) << connection.LastError().message.toStdString();
    const QString completed = connection.CompletedConnectionString();
    // The completed string must name the keys with empty or zero values: Debug and CommLog for
    // PostgreSQL, Tracefile and LoadExt for SQLite.
    for (const char* key : IsPostgres() ? std::vector<const char*>{";Debug=0;", ";CommLog=0;"}
                                        : std::vector<const char*>{";Tracefile=;", ";LoadExt=;"})
        EXPECT_TRUE(completed.contains(QLatin1String(key), Qt::CaseInsensitive)) << completed.toStdString();
    // An empty refusal means the guard accepts the completed string.
    EXPECT_EQ(ConnectionStringGuard::Refusal(completed, CAmOdbcConnection::IsRegisteredDriver,
                                             DriverPassages::For(completed)),
              QString())
        << completed.toStdString();
}

// Every test is instantiated for sqlite and postgresql, with the parameter's text as the suffix of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Drivers, DatabaseListing, ::testing::Values(kSqlite, kPostgres),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
