#include "writers/odbc/OdbcRegistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// A private odbcinst.ini and odbc.ini for the time of a test. The driver manager reads where they are
// once in a process, so each test reads them in a child process of its own.
class OdbcRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(m_dir.isValid());
        setenv("ODBCSYSINI", qPrintable(m_dir.path()), 1);
        setenv("ODBCINI", qPrintable(m_dir.path() + QStringLiteral("/odbc.ini")), 1);
    }
    void TearDown() override {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
    }
    void Write(const char* name, const QByteArray& text) {
        QFile file(m_dir.path() + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
};

// The picker lists every registered driver, however many and however long their names (the driver
// manager's own enumeration stops after about a thousand bytes of names).
TEST_F(OdbcRegistryTest, EveryRegisteredDriverIsListedWithItsSettings) {
    QByteArray drivers = "[ODBC]\nTrace=No\n\n";
    for (int k = 1; k <= 60; ++k)
        drivers +=
            QStringLiteral("[Driver number %1 of the registry of this test]\nDriver=/nonexistent/lib%1.so\n"
                           "Description=number %1\n\n")
                .arg(k)
                .toUtf8();
    drivers += "[SQLite3]\nDriver64=\nDriver=/usr/lib/libsqlite3odbc.so\n";
    Write("odbcinst.ini", drivers);
    Write("odbc.ini", "");
    EXPECT_EXIT(
        {
            const QList<OdbcDriver> listed = OdbcRegistry::Drivers();
            const bool right =
                listed.size() == 61 &&
                listed[0].name == QStringLiteral("Driver number 1 of the registry of this test") &&
                listed[0].attributes == QStringList({QStringLiteral("Driver=/nonexistent/lib1.so"),
                                                     QStringLiteral("Description=number 1")}) &&
                listed[59].name == QStringLiteral("Driver number 60 of the registry of this test") &&
                listed[60].name == QStringLiteral("SQLite3");
            for (const OdbcDriver& driver : listed)
                fprintf(stderr, "%s: %s\n", qPrintable(driver.name),
                        qPrintable(driver.attributes.join(u' ')));
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Likewise the data sources of the user's odbc.ini.
TEST_F(OdbcRegistryTest, EveryDataSourceIsListed) {
    Write("odbcinst.ini", "[SQLite3]\nDriver=/usr/lib/libsqlite3odbc.so\n");
    QByteArray sources;
    for (int k = 1; k <= 61; ++k)
        sources += QStringLiteral("[Data source number %1 of the registry of this test]\nDriver=SQLite3\n"
                                  "Description=number %1\n\n")
                       .arg(k)
                       .toUtf8();
    Write("odbc.ini", sources);
    EXPECT_EXIT(
        {
            int user = 0;
            for (const OdbcDataSource& source : OdbcRegistry::DataSources())
                if (!source.system && source.name.startsWith(QStringLiteral("Data source number ")))
                    ++user;
            fprintf(stderr, "%d data sources\n", user);
            std::exit(user == 61 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
