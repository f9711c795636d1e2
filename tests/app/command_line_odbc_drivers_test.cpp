#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

namespace {

const char kSqliteDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

} // namespace

// Which driver library the program lets the driver manager load: only a registered driver's, found
// however many are registered, and none (not even to look at it) before the connection string is
// judged. The library that marks its loading stands in for a hostile one.
class CommandLineOdbcDrivers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QString::fromUtf8(kSqliteDriver)))
            GTEST_SKIP() << "the SQLite ODBC driver is not installed";
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        WriteFile(m_tree + QStringLiteral("/a.txt"), "hello\n");
        m_marker = m_runner.Home() + QStringLiteral("/loaded");
        setenv("AM_MARKER_FILE", qPrintable(m_marker), 1);
        setenv("ODBCSYSINI", qPrintable(OdbcFolder()), 1);
        setenv("ODBCINI", qPrintable(OdbcFolder() + QStringLiteral("/odbc.ini")), 1);
        Register("[SQLite3]\nDriver=" + QByteArray(kSqliteDriver) + "\n", "");
    }
    void TearDown() override {
        unsetenv("AM_MARKER_FILE");
        unsetenv("LD_LIBRARY_PATH");
    }

    QString OdbcFolder() const { return m_runner.Home() + QStringLiteral("/odbc"); }
    QString Database() const { return m_runner.Home() + QStringLiteral("/listing.db"); }
    void Register(const QByteArray& drivers, const QByteArray& dataSources) {
        WriteFile(OdbcFolder() + QStringLiteral("/odbcinst.ini"), drivers);
        WriteFile(OdbcFolder() + QStringLiteral("/odbc.ini"), dataSources);
    }
    ProgramResult List(const QString& connection) {
        return m_runner.Run({QStringLiteral("-c"), QStringLiteral("1585=1"), QStringLiteral("-c"),
                             QStringLiteral("1587=") + connection, QStringLiteral("-l"), m_tree,
                             QStringLiteral("t")});
    }
    // Whether isql connects with the string, in the program's folder and environment.
    bool IsqlConnects(const QString& connection) {
        QProcess isql;
        isql.setProcessEnvironment(m_runner.Environment());
        isql.setWorkingDirectory(m_runner.Home());
        isql.start(QStringLiteral("isql"), {QStringLiteral("-k"), QStringLiteral("-b"), connection});
        isql.closeWriteChannel();
        isql.waitForFinished(20000);
        return isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0;
    }
    bool Marked() const { return QFile::exists(m_marker); }

    ProgramRunner m_runner;
    QString m_tree;
    QString m_marker;
};

// A driver's name that the driver manager does not find registered (it compares bytes: a blank, a
// no-break space, a long s) is loaded by it as a library file along the library search path, here from
// the folder the program runs in. The program refuses such a string: the library never runs.
TEST_F(CommandLineOdbcDrivers, NamesTheDriverManagerLoadsAsLibrariesAreRefused) {
    const struct {
        const char* what;
        QString name;
        const char* searchPath;
    } cases[] = {
        {"a blank after \"=\"", QStringLiteral(" SQLite3"), "."},
        {"a no-break space after the name", QStringLiteral("SQLite3\u00A0"), "."},
        {"a long s for \"S\"", QStringLiteral("\u017FQLite3"), "."},
        {"a search path with an empty element", QStringLiteral("\u017FQLite3"), "/nonexistent:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString library = m_runner.Home() + u'/' + c.name;
        QFile::remove(library);
        ASSERT_TRUE(QFile::copy(QStringLiteral(AM_MARKER_LIBRARY), library));
        setenv("LD_LIBRARY_PATH", c.searchPath, 1);
        const QString connection =
            QStringLiteral("DRIVER=") + c.name + QStringLiteral(";Database=") + Database();
        // The driver manager itself runs the library of that name.
        if (!QStandardPaths::findExecutable(QStringLiteral("isql")).isEmpty()) {
            EXPECT_FALSE(IsqlConnects(connection));
            EXPECT_TRUE(Marked());
            QFile::remove(m_marker);
        }
        const ProgramResult r = List(connection);
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Refused connection string: the driver \"" + c.name.toUtf8() +
                                   "\" is not registered"))
            << r.err.toStdString();
        EXPECT_FALSE(Marked());
        QFile::remove(m_marker);
    }
}

// The named driver is looked up directly, as the driver manager does: among 61 registered drivers
// (where the driver manager's enumeration, SQLDrivers, stops after the first 25 or so), and through "Driver"
// when "Driver64" is empty (where the library was taken as unknown and a name beyond ASCII refused). isql
// connects with the same strings.
TEST_F(CommandLineOdbcDrivers, ARegisteredDriverIsFoundAsTheDriverManagerFindsIt) {
    // The driver manager's enumeration reads the drivers' names into a buffer of about 1,000 bytes.
    QByteArray many;
    for (int k = 1; k <= 60; ++k)
        many += QStringLiteral(
                    "[Driver number %1 of the registry of this test]\nDriver=/nonexistent/lib%1.so\n\n")
                    .arg(k)
                    .toUtf8();
    const QByteArray sqlite(kSqliteDriver);
    const struct {
        const char* what;
        QByteArray drivers;
        QString file; // the database, in the home folder
    } cases[] = {
        {"61 drivers", many + "[SQLite3]\nDriver=" + sqlite + "\n", QStringLiteral("many.db")},
        {"an empty Driver64", "[SQLite3]\nDriver64=\nDriver=" + sqlite + "\n",
         QStringLiteral("\u00DCbersicht.db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Register(c.drivers, "");
        const QString database = m_runner.Home() + u'/' + c.file;
        const QString connection = QStringLiteral("DRIVER={SQLite3};Database=") + database;
        const ProgramResult r = List(connection);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        const QByteArray rows =
            RunTool(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT count(*) FROM t;")});
        EXPECT_GT(rows.trimmed().toInt(), 0) << rows.toStdString();
        if (!QStandardPaths::findExecutable(QStringLiteral("isql")).isEmpty()) {
            EXPECT_TRUE(IsqlConnects(connection));
        }
    }
}

// No driver's code runs before the string is judged, and nothing runs that the driver manager would not
// load: a registered driver with a refused key, a data source whose driver is an unregistered library
// name (the driver manager does not find the data source), a string with neither DSN nor DRIVER (the
// driver manager assumes no default, though a data source DEFAULT names a library).
TEST_F(CommandLineOdbcDrivers, NoDriverRunsBeforeTheJudgement) {
    const QFileInfo marker(QStringLiteral(AM_MARKER_LIBRARY));
    const QByteArray library = marker.absoluteFilePath().toUtf8();
    const QByteArray sqlite = "[SQLite3]\nDriver=" + QByteArray(kSqliteDriver) + "\n\n";
    const struct {
        const char* what;
        QByteArray drivers;
        QByteArray dataSources;
        QByteArray searchPath; // LD_LIBRARY_PATH when not empty
        QString connection;
        const char* says;
    } cases[] = {
        {"a registered driver with a refused key", sqlite + "[Marked]\nDriver=" + library + "\n", "",
         QByteArray(), QStringLiteral("DRIVER=Marked;LoadExt=/nonexistent/x.so"),
         "Refused connection string: the key"},
        {"a data source naming an unregistered library", sqlite,
         "[unregistered]\nDriver=" + marker.fileName().toUtf8() + "\n", marker.absolutePath().toUtf8(),
         QStringLiteral("DSN=unregistered"), "ERROR: Failed to open database: DSN=unregistered"},
        {"neither DSN nor DRIVER", sqlite, "[DEFAULT]\nDriver=" + library + "\n", QByteArray(),
         QStringLiteral("Database=") + Database(), "Refused connection string: it names neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Register(c.drivers, c.dataSources);
        if (!c.searchPath.isEmpty())
            setenv("LD_LIBRARY_PATH", c.searchPath.constData(), 1);
        const ProgramResult r = List(c.connection);
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        // A refusal is the run's message, before anything is logged; a failure to connect is in the log.
        EXPECT_TRUE(r.out.contains(c.says) || r.err.contains(c.says))
            << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(Marked());
        QFile::remove(m_marker);
        unsetenv("LD_LIBRARY_PATH");
    }
}
