#include "writers/odbc/OdbcRegistry.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>

namespace {

QString FromWide(const SQLWCHAR* text, SQLSMALLINT length, int capacity) {
    return QString(reinterpret_cast<const QChar*>(text), std::clamp<qsizetype>(length, 0, capacity - 1));
}

// An ODBC 3 environment handle for the time of one enumeration.
class Environment {
public:
    Environment() {
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
            SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        else
            m_env = SQL_NULL_HENV;
    }
    ~Environment() {
        if (m_env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLHENV Handle() const { return m_env; }

private:
    SQLHENV m_env = SQL_NULL_HENV;
};

// One value of an ini file of the driver manager ("ODBCINST.INI" or "ODBC.INI"); empty when missing.
QByteArray ProfileValue(const QByteArray& section, const char* key, const char* file) {
    if (section.contains('\0'))
        return QByteArray();
    char value[4096] = {};
    const int length =
        SQLGetPrivateProfileString(section.constData(), key, "", value, int(sizeof value), file);
    return QByteArray(value, std::clamp(length, 0, int(sizeof value) - 1));
}

// The sections of an ini file (section empty), or the keys of one section, in the file's order.
QList<QByteArray> ProfileNames(const QByteArray& section, const char* file) {
    if (section.contains('\0'))
        return {};
    // Each name ends with a NUL; a list that fills the buffer may have been cut, so it grows.
    for (int size = 64 * 1024; size <= 16 * 1024 * 1024; size *= 4) {
        QByteArray names(size, '\0');
        const int length = SQLGetPrivateProfileString(section.isEmpty() ? nullptr : section.constData(),
                                                      nullptr, "", names.data(), size, file);
        if (length < 0)
            return {};
        if (length < size - 2) {
            QList<QByteArray> list = names.left(length).split('\0');
            list.removeAll(QByteArray());
            return list;
        }
    }
    return {};
}

} // namespace

namespace OdbcRegistry {

QByteArray DriverLibrary(const QByteArray& name) {
    const QByteArray library = ProfileValue(name, "Driver64", "ODBCINST.INI");
    return library.isEmpty() ? ProfileValue(name, "Driver", "ODBCINST.INI") : library;
}

QByteArray DataSourceDriver(const QByteArray& name) {
    QByteArray driver;
    for (const UWORD mode : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
        SQLSetConfigMode(mode);
        driver = ProfileValue(name, "Driver", "ODBC.INI");
        if (!driver.isEmpty())
            break;
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return driver;
}

QList<OdbcDataSource> DataSources() {
    QList<OdbcDataSource> sources;
    const Environment odbc;
    if (odbc.Handle() == SQL_NULL_HENV)
        return sources;
    for (const SQLUSMALLINT first :
         {SQLUSMALLINT(SQL_FETCH_FIRST_USER), SQLUSMALLINT(SQL_FETCH_FIRST_SYSTEM)}) {
        constexpr int kName = SQL_MAX_DSN_LENGTH + 1;
        constexpr int kDescription = 1024;
        SQLWCHAR name[kName];
        SQLWCHAR description[kDescription];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        SQLUSMALLINT direction = first;
        while (SQL_SUCCEEDED(SQLDataSourcesW(odbc.Handle(), direction, name, kName, &nameLength, description,
                                             kDescription, &descriptionLength))) {
            sources.append({FromWide(name, nameLength, kName),
                            FromWide(description, descriptionLength, kDescription),
                            first == SQL_FETCH_FIRST_SYSTEM});
            direction = SQL_FETCH_NEXT;
        }
    }
    return sources;
}

QList<OdbcDriver> Drivers() {
    // Read off odbcinst.ini's sections: the driver manager's own enumeration (SQLDrivers) stops early
    // where the names are long.
    QList<OdbcDriver> drivers;
    for (const QByteArray& section : ProfileNames(QByteArray(), "ODBCINST.INI")) {
        if (section == "ODBC") // the driver manager's own settings
            continue;
        OdbcDriver driver{QString::fromUtf8(section), {}};
        for (const QByteArray& key : ProfileNames(section, "ODBCINST.INI"))
            driver.attributes.append(
                QString::fromUtf8(key + '=' + ProfileValue(section, key.constData(), "ODBCINST.INI")));
        drivers.append(driver);
    }
    return drivers;
}

} // namespace OdbcRegistry
