/*
 * Works out how a connection string's text would reach its driver. The string's target, a driver
 * name or a data source, is resolved through OdbcRegistry to a library. A bare name is searched
 * for in a list of folders, and the file's ELF dynamic symbols are read. A library that defines
 * SQLDriverConnectW gives Wide, one without it gives Narrow, and any step that finds nothing gives
 * Unknown.
 */
#include "writers/odbc/DriverPassage.h"

#include "platform/ElfDynamicSymbols.h"
#include "platform/FileNameCodec.h"
#include "writers/odbc/ConnectionString.h"
#include "writers/odbc/OdbcRegistry.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace DriverPassages {

namespace {

// The folder of the driver manager's own library.
QByteArray ManagerFolder() {
    Dl_info info{};
    // The library that defines SQLDriverConnectW in this process is taken to be the driver
    // manager; when it cannot be located, the folder is empty.
    if (dladdr(reinterpret_cast<void*>(&SQLDriverConnectW), &info) == 0 || info.dli_fname == nullptr)
        return QByteArray();
    const QByteArray manager(info.dli_fname);
    // Keeps everything before the last slash: "/a/b/libx.so" gives "/a/b".
    return manager.left(manager.lastIndexOf('/'));
}

QList<QByteArray> SearchFolders() {
    QList<QByteArray> folders;
    const QByteArray manager = ManagerFolder();
    if (!manager.isEmpty())
        folders << manager + "/odbc";
    // The folders are tried in the order they are listed here, and LibraryFile takes the first
    // match.
    for (const char* variable : {"LTDL_LIBRARY_PATH", "LD_LIBRARY_PATH"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr)
            continue;
        for (const QByteArray& folder : QByteArray(value).split(':'))
            folders << (folder.isEmpty() ? QByteArray(".") : folder);
    }
    if (!manager.isEmpty())
        folders << manager;
    folders << "/lib"
            << "/usr/lib"
            << "/usr/local/lib";
    return folders;
}

bool IsRegularFile(const QByteArray& path) {
    struct stat st {};
    return stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QByteArray LibraryFile(const QByteArray& name) {
    // A name that holds a slash is taken as a path and returned unchecked; an empty name stays
    // empty, which leads to Unknown.
    if (name.isEmpty() || name.contains('/'))
        return name;
    for (const QByteArray& folder : SearchFolders()) {
        const QByteArray path = folder + '/' + name;
        if (IsRegularFile(path))
            return path;
    }
    return QByteArray();
}

DriverPassage OfLibrary(const QByteArray& path) {
    const QByteArray file = LibraryFile(path);
    if (file.isEmpty())
        return DriverPassage::Unknown;
    CAmElfDynamicSymbols symbols;
    // A file that cannot be read as ELF gives Unknown rather than a guess.
    if (!symbols.Read(DecodeFileName(file.toStdString())))
        return DriverPassage::Unknown;
    return symbols.DefinesFunction("SQLDriverConnectW") ? DriverPassage::Wide : DriverPassage::Narrow;
}

DriverPassage For(const QString& connectionString) {
    using Kind = CAmConnectionString::Target::Kind;
    const CAmConnectionString::Target target = CAmConnectionString::ManagerTarget(connectionString);
    QByteArray library;
    // A driver target with an empty name resolves to no library and so gives Unknown.
    if (target.kind == Kind::Driver && !target.name.isEmpty()) {
        library = OdbcRegistry::DriverLibrary(target.name.toUtf8());
    } else if (target.kind == Kind::DataSource) {
        // A data source's driver is a library's path or a registered driver: a name that is neither is
        // not found, and the driver manager loads nothing for it.
        const QByteArray driver = OdbcRegistry::DataSourceDriver(target.name.toUtf8());
        if (!driver.isEmpty())
            library = driver.contains('/') ? driver : OdbcRegistry::DriverLibrary(driver);
    }
    return library.isEmpty() ? DriverPassage::Unknown : OfLibrary(library);
}

} // namespace DriverPassages
