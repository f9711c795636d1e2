#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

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
        WriteFile(m_runner.Home() + QStringLiteral("/odbc/odbcinst.ini"),
                  "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        WriteFile(m_runner.Home() + QStringLiteral("/odbc/odbc.ini"), "");
        setenv("ODBCSYSINI", qPrintable(m_runner.Home() + QStringLiteral("/odbc")), 1);
        setenv("ODBCINI", qPrintable(m_runner.Home() + QStringLiteral("/odbc/odbc.ini")), 1);
        m_db = m_runner.Home() + QStringLiteral("/listing.db");
    }

    ProgramResult List(const QString& connection, const QString& table) {
        return m_runner.Run({QStringLiteral("-c"), QStringLiteral("1585=1"), QStringLiteral("-c"),
                             QStringLiteral("1587=") + connection, QStringLiteral("-l"), m_tree, table});
    }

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
