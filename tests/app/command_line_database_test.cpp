#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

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
                  "[PostgreSQL ANSI]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n\n"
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
    // It says that it stored the rows in a table on the descriptor AMBRELON_WRITTEN_FD names.
    m_runner.StartThrough(QStringLiteral("AMBRELON_WRITTEN_FD=5 exec 5>said"));
    const ProgramResult r =
        List(QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + m_db + QStringLiteral(";PWD=secret"),
             QStringLiteral("files_%Y"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("INFO: DBMS: SQLite")) << r.out.toStdString();
    const QByteArray rows =
        RunTool(QStringLiteral("sqlite3"),
                {m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'files_2%';")});
    EXPECT_EQ(rows.trimmed().size(), 10) << rows.toStdString(); // files_ and the four digits of the year
    EXPECT_EQ(ReadFile(m_runner.Home() + QStringLiteral("/said")), QByteArray("table") + '\0');
    EXPECT_FALSE(r.out.contains("secret"));
    EXPECT_FALSE(r.err.contains("secret"));
}

TEST_F(CommandLineDatabase, RefusedOrFailedRunsEndWithStatusThree) {
    // A refused connection string fails the run before anything is stored or logged: the run's message
    // says why. The other failures are in the log on standard output.
    const struct {
        QString connection;
        QString table;
        const char* logLine;
        bool inLog;
    } cases[] = {
        {QStringLiteral("DRIVER=SQLite3;Database=") + m_db, QStringLiteral("x (a INT); DROP TABLE other; --"),
         "ERROR: Refused table name", true},
        {QStringLiteral("DRIVER=") + m_runner.Home() + QStringLiteral("/evil.so;PWD=secret"),
         QStringLiteral("t"), "Refused connection string: the driver is given as a library path.", false},
        {QStringLiteral("DRIVER=SQLite3;Database=") + m_db + QStringLiteral(";LoadExt=") + m_runner.Home() +
             QStringLiteral("/evil.so"),
         QStringLiteral("t"), "Refused connection string", false},
        {QStringLiteral("DSN=missing;Password=secret"), QStringLiteral("t"),
         "ERROR: Failed to open database: DSN=missing;Password=***", true},
    };
    for (const auto& c : cases) {
        const ProgramResult r = List(c.connection, c.table);
        EXPECT_EQ(r.exitCode, 3) << c.logLine;
        EXPECT_TRUE((c.inLog ? r.out : r.err).contains(c.logLine))
            << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("secret") || r.err.contains("secret"))
            << r.out.toStdString() << r.err.toStdString();
    }
}

// A string the guard refuses is refused before anything is scanned: strace of the run shows no call on a
// name inside the selected folder, and the run fails with status 3, saying why.
TEST_F(CommandLineDatabase, ARefusedStringIsRefusedBeforeTheScan) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    WriteFile(m_tree + QStringLiteral("/sub/only-the-scan-sees-this.txt"), "x");
    const QString log = m_runner.Home() + QStringLiteral("/trace.log");
    const struct {
        const char* what;
        QString connection;
        const char* reason;
    } cases[] = {
        {"an extension to load",
         QStringLiteral("DRIVER=SQLite3;Database=") + m_db + QStringLiteral(";LoadExt=") + m_runner.Home() +
             QStringLiteral("/evil.so"),
         "Refused connection string: the key"},
        {"a driver not registered", QStringLiteral("DRIVER=Nowhere;Database=") + m_db,
         "Refused connection string: the driver \"Nowhere\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRunner traced;
        traced.SetProgram(strace);
        const ProgramResult r = traced.Run(
            {QStringLiteral("-f"), QStringLiteral("-o"), log, QStringLiteral("-e"),
             QStringLiteral("trace=%file"), m_runner.Program(), QStringLiteral("-c"),
             QStringLiteral("1585=1"), QStringLiteral("-c"), QStringLiteral("1587=") + c.connection,
             QStringLiteral("-l"), m_tree, QStringLiteral("t")});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        const QByteArray trace = ReadFile(log);
        ASSERT_TRUE(trace.contains("execve(")) << "no trace was written";
        EXPECT_FALSE(trace.contains("only-the-scan-sees-this.txt")) << "the selection was scanned";
        EXPECT_FALSE(QFile::exists(m_db));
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
        EXPECT_TRUE(r.err.contains("Refused connection string: ")) << r.err.toStdString();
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
        EXPECT_TRUE(r.err.contains("Refused connection string: it is ")) << r.err.left(300).toStdString();
        const QStringList written = QDir(Written()).entryList(QDir::Files);
        EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(m_runner.Home() + QStringLiteral("/DRIVER=SQLite3;Datab")));
        EXPECT_FALSE(r.out.contains("secret") || r.err.contains("secret"));
        for (const QString& name : QDir(Written()).entryList(QDir::Files))
            QFile::remove(Written() + u'/' + name);
    }
}

namespace {

// The rows of a table of an SQLite database, as the sqlite3 program counts them; -1 when it cannot.
int SqliteRows(const QString& database, const QString& table) {
    if (!QFile::exists(database))
        return -1;
    const QByteArray out =
        RunTool(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT count(*) FROM %1;").arg(table)});
    bool ok = false;
    const int rows = out.trimmed().toInt(&ok);
    return ok ? rows : -1;
}

// A private PostgreSQL server (tests/support/pg_server.sh) with a role whose name and password hold
// characters beyond ASCII, which must give its password (SCRAM) to log in.
class PrivateServer {
public:
    PrivateServer(const QString& role, const QString& password) {
        m_dir = QStringLiteral("/tmp/am-pg-cld-%1").arg(getpid());
        m_port = RunTool(QStringLiteral(AM_SOURCE_DIR "/tests/support/pg_server.sh"),
                         {QStringLiteral("start"), m_dir})
                     .trimmed()
                     .toInt();
        if (m_port <= 0 || !QFile::exists(m_dir + QStringLiteral("/.s.PGSQL.%1").arg(m_port))) {
            m_port = 0;
            return;
        }
        QFile hba(m_dir + QStringLiteral("/data/pg_hba.conf"));
        if (!hba.open(QIODevice::ReadOnly))
            return;
        const QByteArray rules = hba.readAll();
        hba.close();
        const QByteArray quoted = '"' + role.toUtf8() + '"';
        WriteFile(hba.fileName(), "local all " + quoted + " scram-sha-256\nhost all " + quoted +
                                      " 127.0.0.1/32 scram-sha-256\n" + rules);
        QString literal = password;
        literal.replace(u'\'', QStringLiteral("''"));
        Psql(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'; GRANT ALL ON SCHEMA public TO \"%1\";")
                 .arg(role, literal));
        m_ready = Psql(QStringLiteral("SELECT pg_reload_conf();")).trimmed() == "t";
    }
    ~PrivateServer() {
        if (m_port != 0)
            RunTool(QStringLiteral(AM_SOURCE_DIR "/tests/support/pg_server.sh"),
                    {QStringLiteral("stop"), m_dir});
    }
    bool Ready() const { return m_ready; }
    QString Dir() const { return m_dir; }
    int Port() const { return m_port; }
    QByteArray Psql(const QString& sql) const {
        return RunTool(QStringLiteral("psql"),
                       {QStringLiteral("-h"), m_dir, QStringLiteral("-p"), QString::number(m_port),
                        QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"),
                        QStringLiteral("postgres"), QStringLiteral("-At"), QStringLiteral("-c"), sql});
    }

private:
    QString m_dir;
    int m_port = 0;
    bool m_ready = false;
};

} // namespace

// Characters beyond ASCII reach the SQLite driver (which has no wide functions) as written, in any locale
// and from a configuration in UTF-8 or UTF-16: the database is the file at the exact path, holding every
// row, and nothing else appears in the folder the program runs in. Before, the driver manager narrowed
// the string: "Übersicht.db" became "Übersicht.d", and a character whose UTF-16 unit ends in a zero byte
// (U+0100, U+4E00, U+3000) or lies outside the BMP cut the string there.
TEST_F(CommandLineDatabase, NonAsciiConnectionStringsReachTheDriverAsWritten) {
    const QString folder = m_runner.Home() + QStringLiteral("/x");
    QDir().mkpath(folder + QStringLiteral("/Dokumente"));
    const QString plain = folder + QStringLiteral("/plain.db");
    ASSERT_EQ(List(QStringLiteral("DRIVER=SQLite3;Database=") + plain, QStringLiteral("t")).exitCode, 0);
    const int rows = SqliteRows(plain, QStringLiteral("t"));
    ASSERT_GT(rows, 0);
    const QString config = m_runner.Home() + QStringLiteral("/conf.amc");
    enum class From { CommandLine, Utf8Configuration, Utf16Configuration };
    const struct {
        const char* what;
        QString before; // keys before the database's
        QString name;   // the database's file in folder
        const char* locale;
        From from;
    } cases[] = {
        {"a German user's documents", QString(), QStringLiteral("Dokumente/\u00DCbersicht.db"), "C.UTF-8",
         From::CommandLine},
        {"accents in the C locale", QString(), QStringLiteral("\u00E9\u00E9\u00E9_name.db"), "C",
         From::CommandLine},
        {"the euro sign", QString(), QStringLiteral("plain_\u20AC.db"), "C.UTF-8", From::CommandLine},
        {"U+4E00 before the database", QStringLiteral("PAD=x\u4E00y;"), QStringLiteral("want.db"), "C.UTF-8",
         From::CommandLine},
        {"U+0100 in the name", QString(), QStringLiteral("a\u0100b.db"), "C.UTF-8", From::CommandLine},
        {"U+3000 in the name", QString(), QStringLiteral("a\u3000b.db"), "C.UTF-8", From::CommandLine},
        {"outside the BMP", QString(), QStringLiteral("smile_\U0001F600.db"), "C.UTF-8", From::CommandLine},
        {"U+4E00 from a UTF-8 configuration", QStringLiteral("PAD=x\u4E00y;"), QStringLiteral("conf8.db"),
         "C.UTF-8", From::Utf8Configuration},
        {"U+4E00 from a UTF-16 configuration", QStringLiteral("PAD=x\u4E00y;"),
         QStringLiteral("conf16_\u00DC.db"), "C.UTF-8", From::Utf16Configuration},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString database = folder + u'/' + c.name;
        const QString connection =
            QStringLiteral("DRIVER=SQLite3;") + c.before + QStringLiteral("Database=") + database;
        const QStringList homeBefore =
            QDir(m_runner.Home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        m_runner.SetLocale(QString::fromLatin1(c.locale));
        ProgramResult r;
        if (c.from == From::CommandLine) {
            r = List(connection, QStringLiteral("t"));
        } else {
            const QString text =
                QStringLiteral("[Settings]\r\n1585=1\r\n1587=") + connection + QStringLiteral("\r\n");
            QByteArray bytes;
            if (c.from == From::Utf8Configuration) {
                bytes = "\xEF\xBB\xBF" + text.toUtf8();
            } else {
                bytes = QByteArray("\xFF\xFE", 2);
                bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            }
            WriteFile(config, bytes);
            r = m_runner.Run(
                {QStringLiteral("-o"), config, QStringLiteral("-l"), m_tree, QStringLiteral("t")});
        }
        m_runner.SetLocale(QStringLiteral("C.UTF-8"));
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(SqliteRows(database, QStringLiteral("t")), rows) << database.toStdString();
        QStringList homeAfter = QDir(m_runner.Home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        homeAfter.removeAll(QStringLiteral("conf.amc"));
        QStringList expected = homeBefore;
        expected.removeAll(QStringLiteral("conf.amc"));
        EXPECT_EQ(homeAfter, expected);
        const QStringList inFolder = QDir(folder).entryList(QDir::Files);
        EXPECT_TRUE(inFolder.contains(c.name.section(u'/', -1)) || QFile::exists(database))
            << inFolder.join(u' ').toStdString();
    }
    // Every file the runs made is one of the databases named: none cut short or re-encoded.
    QStringList made = QDir(folder).entryList(QDir::Files) +
                       QDir(folder + QStringLiteral("/Dokumente")).entryList(QDir::Files);
    made.sort();
    QStringList named{QStringLiteral("plain.db")};
    for (const auto& c : cases)
        named << c.name.section(u'/', -1);
    named.sort();
    EXPECT_EQ(made, named);
}

// A user name and a password beyond ASCII reach both PostgreSQL drivers as written: the narrow one (no wide
// functions) and the wide one, against a private server that checks the password: the table is made by
// that role. A wrong password is refused by the server, so the password is what was compared. (The ANSI
// driver then takes no row: it knows no wide parameters, which the rows are bound as.)
TEST_F(CommandLineDatabase, NonAsciiUserAndPasswordReachBothPostgresDrivers) {
    if (!QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so")) ||
        !QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so")))
        GTEST_SKIP() << "the PostgreSQL ODBC drivers are not installed";
    const QString role = QStringLiteral("j\u00F6rg_\u00E4\u20AC");
    const QString password = QStringLiteral("p\u00E4ss\u20AC\u4E00");
    const PrivateServer server(role, password);
    if (!server.Ready())
        GTEST_SKIP() << "the private PostgreSQL server did not start";
    const struct {
        const char* driver;
        const char* table;
        QString password;
        bool connects;
        bool storesRows;
    } cases[] = {
        {"PostgreSQL ANSI", "t_ansi", password, true, false},
        {"PostgreSQL Unicode", "t_unicode", password, true, true},
        {"PostgreSQL ANSI", "t_ansi_wrong", QStringLiteral("p\u00E4ss\u20AC"), false, false},
        {"PostgreSQL Unicode", "t_unicode_wrong", QStringLiteral("p\u00E4ss\u20AC"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.table);
        const QString connection =
            QStringLiteral("DRIVER={%1};Servername=%2;Port=%3;Database=postgres;UID=%4;PWD=%5")
                .arg(QLatin1String(c.driver), server.Dir())
                .arg(server.Port())
                .arg(role, c.password);
        const ProgramResult r = List(connection, QString::fromLatin1(c.table));
        EXPECT_EQ(r.exitCode, c.storesRows ? 0 : 3) << r.out.toStdString() << r.err.toStdString();
        const QByteArray owner =
            server
                .Psql(QStringLiteral("SELECT tableowner FROM pg_tables WHERE tablename = '%1';")
                          .arg(QLatin1String(c.table)))
                .trimmed();
        if (c.connects) {
            EXPECT_EQ(QString::fromUtf8(owner), role) << r.out.toStdString();
        }
        if (c.storesRows) {
            EXPECT_GT(server.Psql(QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(c.table)))
                          .trimmed()
                          .toInt(),
                      0);
        }
        if (!c.connects) {
            EXPECT_TRUE(owner.isEmpty()) << owner.toStdString();
            EXPECT_TRUE(r.out.contains("password authentication failed")) << r.out.toStdString();
        }
        EXPECT_FALSE(r.out.contains(password.toUtf8()) || r.err.contains(password.toUtf8()));
    }
}
