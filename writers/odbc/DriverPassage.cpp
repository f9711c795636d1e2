#include "writers/odbc/DriverPassage.h"

#include "writers/odbc/ConnectionString.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

namespace DriverPassages {

namespace {

QString FromWide(const SQLWCHAR* text, SQLSMALLINT length, int capacity) {
    return QString(reinterpret_cast<const QChar*>(text), std::clamp<qsizetype>(length, 0, capacity - 1));
}

struct Environment {
    SQLHENV env = SQL_NULL_HENV;
    Environment() {
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        else
            env = SQL_NULL_HENV;
    }
    ~Environment() {
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

// The library of a registered driver: its "Driver64" or "Driver" attribute in odbcinst.ini, as the
// driver manager of a 64-bit program takes it; empty when no driver has that name.
QString RegisteredLibrary(const Environment& odbc, const QString& driver) {
    constexpr int kName = 512;
    constexpr int kAttributes = 4096;
    SQLWCHAR name[kName];
    SQLWCHAR attributes[kAttributes];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversW(odbc.env, direction, name, kName, &nameLength, attributes, kAttributes,
                                     &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        if (FromWide(name, nameLength, kName).compare(driver, Qt::CaseInsensitive) != 0)
            continue;
        QString library;
        // "Key=value" pairs, each ended by a NUL.
        const QString text = FromWide(attributes, attributesLength, kAttributes);
        for (const QString& pair : text.split(QChar(0), Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            const QString key = pair.left(equals).trimmed();
            if (key.compare(QLatin1String("Driver64"), Qt::CaseInsensitive) == 0)
                return pair.mid(equals + 1).trimmed();
            if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
                library = pair.mid(equals + 1).trimmed();
        }
        return library;
    }
    return QString();
}

// The "Driver" of a data source in odbc.ini (the user's, then the system's): a registered driver's name
// or a library.
QString DataSourceDriver(const Environment& odbc, const QString& dataSource) {
    constexpr int kName = SQL_MAX_DSN_LENGTH + 1;
    constexpr int kDescription = 1024;
    SQLWCHAR name[kName];
    SQLWCHAR description[kDescription];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSourcesW(odbc.env, direction, name, kName, &nameLength, description,
                                         kDescription, &descriptionLength))) {
        direction = SQL_FETCH_NEXT;
        if (FromWide(name, nameLength, kName).compare(dataSource, Qt::CaseInsensitive) == 0)
            return FromWide(description, descriptionLength, kDescription).trimmed();
    }
    return QString();
}

// The folder the driver manager looks in for a driver given without a folder: "odbc" beside its own
// library.
QString DriverFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SQLDriverConnectW), &info) == 0 || info.dli_fname == nullptr)
        return QString();
    const QString manager = QString::fromLocal8Bit(info.dli_fname);
    return manager.left(manager.lastIndexOf(u'/')) + QStringLiteral("/odbc");
}

} // namespace

DriverPassage OfLibrary(const QString& path) {
    if (path.isEmpty())
        return DriverPassage::Unknown;
    void* library = dlopen(path.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr && !path.contains(u'/')) {
        const QString folder = DriverFolder();
        if (!folder.isEmpty())
            library = dlopen((folder + u'/' + path).toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL);
    }
    if (library == nullptr)
        return DriverPassage::Unknown;
    // The driver's own function: one found in a library it depends on (the driver manager's) is not it.
    DriverPassage passage = DriverPassage::Narrow;
    link_map* map = nullptr;
    void* wide = dlsym(library, "SQLDriverConnectW");
    Dl_info info{};
    if (wide != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
        dladdr(wide, &info) != 0 && info.dli_fname != nullptr && map->l_name != nullptr &&
        std::strcmp(info.dli_fname, map->l_name) == 0)
        passage = DriverPassage::Wide;
    dlclose(library);
    return passage;
}

DriverPassage For(const QString& connectionString) {
    const Environment odbc;
    if (odbc.env == SQL_NULL_HENV)
        return DriverPassage::Unknown;
    const CAmConnectionString parsed(CAmConnectionString::WithoutOdbcPrefix(connectionString));
    QString driver = parsed.Value(QStringLiteral("DRIVER")).trimmed();
    if (driver.isEmpty()) {
        QString dataSource = parsed.Value(QStringLiteral("DSN")).trimmed();
        if (dataSource.isEmpty())
            dataSource = QStringLiteral("DEFAULT");
        driver = DataSourceDriver(odbc, dataSource);
        if (driver.isEmpty())
            return DriverPassage::Unknown;
        const QString registered = RegisteredLibrary(odbc, driver);
        // A data source may name its driver's library directly.
        return OfLibrary(registered.isEmpty() ? driver : registered);
    }
    return OfLibrary(RegisteredLibrary(odbc, driver));
}

} // namespace DriverPassages
