#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

// A database listing from the command line: the output name names the table, the log goes to standard
// output, a run that stores nothing fails, and no password reaches any output.
class CommandLineDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        WriteFile(m_tree + QStringLiteral("/a.txt"), "hello\n");
        WriteFile(m_tree + QStringLiteral("/sub/b.bin"), QByteArray(300, 'x'));
        // The drivers of the test, registered in its own odbcinst.ini.
        // The PostgreSQL driver writes its logs into the folder its Logdir names.
        WriteFile(m_runner.Home() + QStringLiteral("/odbc/odbcinst.ini"),
                  "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                  "[PostgreSQL Unicode]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\nLogdir=" +
                      Written().toUtf8() + "\n");
        QDir().mkpath(Written());
        WriteFile(m_runner.Home() + QStringLiteral("/odbc/odbc.ini"), "");
        setenv("ODBCSYSINI", qPrintable(m_runner.Home() + QStringLiteral("/odbc")), 1);
        setenv("ODBCINI", qPrintable(m_runner.Home() + QStringLiteral("/odbc/odbc.ini")), 1);
        m_db = m_runner.Home() + QStringLiteral("/listing.db");
    }

    ProgramResult List(const QString& connection, const QString& table) {
        return m_runner.Run({QStringLiteral("-c"), QStringLiteral("1585=1"), QStringLiteral("-c"),
                             QStringLiteral("1587=") + connection, QStringLiteral("-l"), m_tree, table});
    }

    // The folder that files a driver is made to write go to.
    QString Written() const { return m_runner.Home() + QStringLiteral("/written"); }

    ProgramRunner m_runner;
    QString m_tree;
    QString m_db;
};

TEST_F(CommandLineDatabase, TheOutputNameNamesTheTable) {
    const ProgramResult r =
        List(QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + m_db + QStringLiteral(";PWD=secret"),
             QStringLiteral("files_%Y"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("INFO: DBMS: SQLite")) << r.out.toStdString();
    const QByteArray rows =
        RunTool(QStringLiteral("sqlite3"),
                {m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'files_2%';")});
    EXPECT_EQ(rows.trimmed().size(), 10) << rows.toStdString(); // files_ and the four digits of the year
    EXPECT_FALSE(r.out.contains("secret"));
    EXPECT_FALSE(r.err.contains("secret"));
}

TEST_F(CommandLineDatabase, RefusedOrFailedRunsEndWithStatusThree) {
    const struct {
        QString connection;
        QString table;
        const char* logLine;
    } cases[] = {
        {QStringLiteral("DRIVER=SQLite3;Database=") + m_db, QStringLiteral("x (a INT); DROP TABLE other; --"),
         "ERROR: Refused table name"},
        {QStringLiteral("DRIVER=") + m_runner.Home() + QStringLiteral("/evil.so;PWD=secret"),
         QStringLiteral("t"), "ERROR: Refused connection string: the driver is given as a library path."},
        {QStringLiteral("DRIVER=SQLite3;Database=") + m_db + QStringLiteral(";LoadExt=") + m_runner.Home() +
             QStringLiteral("/evil.so"),
         QStringLiteral("t"), "ERROR: Refused connection string"},
        {QStringLiteral("DSN=missing;Password=secret"), QStringLiteral("t"),
         "ERROR: Failed to open database: DSN=missing;Password=***"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = List(c.connection, c.table);
        EXPECT_EQ(r.exitCode, 3) << c.logLine;
        EXPECT_TRUE(r.out.contains(c.logLine)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("secret") || r.err.contains("secret"))
            << r.out.toStdString() << r.err.toStdString();
    }
}

// Strings by which the driver manager or a driver would load a library or write a file are refused before
// anything is loaded: the run fails with status 3, the library that marks its loading never ran, and no
// trace or log file was written.
TEST_F(CommandLineDatabase, NoConnectionStringLoadsALibraryOrWritesAFile) {
    const QString marker = m_runner.Home() + QStringLiteral("/loaded");
    setenv("AM_MARKER_FILE", qPrintable(marker), 1);
    const QString library = QStringLiteral(AM_MARKER_LIBRARY);
    const QString sqlite = QStringLiteral("DRIVER=SQLite3;Database=") + m_db;
    const QString postgres = QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=1");
    const bool hasPostgres = QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"));
    const struct {
        const char* what;
        QString connection;
        bool needsPostgres;
    } cases[] = {
        {"an extension hidden in braces",
         sqlite + QStringLiteral(";X={;LoadExt=") + library + QStringLiteral(";}"), false},
        {"a driver after a closing brace", sqlite + QStringLiteral(";X={a}DRIVER=") + library, false},
        {"a driver key read by its low bytes",
         QStringLiteral("\u0144RIVER=") + library + QStringLiteral(";Database=") + m_db, false},
        {"a trace file", sqlite + QStringLiteral(";Tracefile=") + Written() + QStringLiteral("/trace"),
         false},
        {"a trace file hidden in braces",
         sqlite + QStringLiteral(";X={;TraceFile=") + Written() + QStringLiteral("/trace;}"), false},
        {"the PostgreSQL driver's log", postgres + QStringLiteral(";Debug=1"), true},
        {"its communication log", postgres + QStringLiteral(";CommLog=1"), true},
        {"both logs by its abbreviated flags", postgres + QStringLiteral(";CX=1cc00"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsPostgres && !hasPostgres)
            continue;
        const ProgramResult r = List(c.connection, QStringLiteral("t"));
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("ERROR: Refused connection string: ")) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(marker));
        const QStringList written = QDir(Written()).entryList(QDir::Files);
        EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();
        QFile::remove(marker);
        for (const QString& name : QDir(Written()).entryList(QDir::Files))
            QFile::remove(Written() + u'/' + name);
    }
    unsetenv("AM_MARKER_FILE");
}

// A string longer than the drivers take is refused whole, from -c and from a configuration: the driver
// manager would pass on its first n characters (n = length - 65,536), the SQLite driver its first 4,095
// bytes, and either would open a database named by the cut text.
TEST_F(CommandLineDatabase, AStringLongerThanTheDriversTakeIsRefused) {
    const QString cut = Written() + QStringLiteral("/cut");
    const QString named = QStringLiteral("DRIVER=SQLite3;Database=") + cut;
    // The driver manager's cut: the first named.size() characters.
    QString wrapped = named + QStringLiteral("aaaa");
    wrapped += QString(65536 + named.size() - wrapped.size(), u'a');
    // The SQLite driver's cut: its 4,095 bytes end with the name.
    QString head = QStringLiteral("DRIVER=SQLite3;X=");
    head += QString(4095 - head.size() - (named.size() - 14), u'a');
    const QString clipped = head + named.mid(14) + QStringLiteral(".db");
    ASSERT_EQ((head + named.mid(14)).toUtf8().size(), 4095);
    // The PostgreSQL driver's flags "CX=04C000" switch no log on; cut after "04C00" they switch both on,
    // and the driver writes its logs (into the folder its Logdir names) before it fails to connect.
    const QString flags =
        QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=1;UID=u;PWD=secret;CX=04C00");
    QString logging = flags + QStringLiteral("0;X=");
    logging += QString(65536 + flags.size() - logging.size(), u'a');
    const bool hasPostgres = QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"));
    const QString config = m_runner.Home() + QStringLiteral("/conf.amc");
    const struct {
        const char* what;
        QString connection;
        bool fromConfiguration;
    } cases[] = {
        {"cut by the driver manager", wrapped, false},
        {"cut by the SQLite driver", clipped, false},
        {"cut by the driver manager, from a configuration", wrapped, true},
        {"cut by the SQLite driver, from a configuration", clipped, true},
        {"the PostgreSQL driver's flags cut by the driver manager", logging, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.connection == logging && !hasPostgres)
            continue;
        ProgramResult r;
        if (c.fromConfiguration) {
            WriteFile(config, "\xEF\xBB\xBF[Settings]\r\n1585=1\r\n1587=" + c.connection.toUtf8() + "\r\n");
            r = m_runner.Run(
                {QStringLiteral("-o"), config, QStringLiteral("-l"), m_tree, QStringLiteral("t")});
        } else {
            r = List(c.connection, QStringLiteral("t"));
        }
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("ERROR: Refused connection string: it is "))
            << r.out.left(300).toStdString();
        const QStringList written = QDir(Written()).entryList(QDir::Files);
        EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(m_runner.Home() + QStringLiteral("/DRIVER=SQLite3;Datab")));
        EXPECT_FALSE(r.out.contains("secret") || r.err.contains("secret"));
        for (const QString& name : QDir(Written()).entryList(QDir::Files))
            QFile::remove(Written() + u'/' + name);
    }
}
