#include "writers/odbc/DriverPassage.h"

#include "writers/odbc/ConnectionString.h"
#include "writers/odbc/OdbcRegistry.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

namespace DriverPassages {

namespace {

// The library of a registered driver: its "Driver64" or "Driver" attribute in odbcinst.ini, as the
// driver manager of a 64-bit program takes it; empty when no driver has that name.
QString RegisteredLibrary(const QString& driver) {
    for (const OdbcDriver& registered : OdbcRegistry::Drivers()) {
        if (registered.name.compare(driver, Qt::CaseInsensitive) != 0)
            continue;
        QString library;
        for (const QString& pair : registered.attributes) {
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
QString DataSourceDriver(const QString& dataSource) {
    for (const OdbcDataSource& source : OdbcRegistry::DataSources())
        if (source.name.compare(dataSource, Qt::CaseInsensitive) == 0)
            return source.description.trimmed();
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
    const CAmConnectionString parsed(CAmConnectionString::WithoutOdbcPrefix(connectionString));
    QString driver = parsed.Value(QStringLiteral("DRIVER")).trimmed();
    if (driver.isEmpty()) {
        QString dataSource = parsed.Value(QStringLiteral("DSN")).trimmed();
        if (dataSource.isEmpty())
            dataSource = QStringLiteral("DEFAULT");
        driver = DataSourceDriver(dataSource);
        if (driver.isEmpty())
            return DriverPassage::Unknown;
        const QString registered = RegisteredLibrary(driver);
        // A data source may name its driver's library directly.
        return OfLibrary(registered.isEmpty() ? driver : registered);
    }
    return OfLibrary(RegisteredLibrary(driver));
}

} // namespace DriverPassages
