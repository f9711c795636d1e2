#pragma once

#include <QByteArray>
#include <QString>

// How a connection string reaches the driver it names. unixODBC hands a wide string to a driver without
// wide functions narrowed, and lossily (a character's low byte, or a text cut at a unit ending in a zero
// byte); it hands a narrow string to such a driver byte for byte. So a driver that exports
// SQLDriverConnectW gets the wide string, and any other driver the narrow one in UTF-8, which the drivers
// of this kind (the SQLite and PostgreSQL ANSI drivers) take as their text.
enum class DriverPassage {
    Wide,    // SQLDriverConnectW with UTF-16
    Narrow,  // SQLDriverConnect with UTF-8
    Unknown, // the driver's library was not found: only ASCII is sure to arrive as written
};

namespace DriverPassages {

// The passage for the driver the string names as the driver manager reads it (see
// CAmConnectionString::ManagerTarget): a DRIVER's library registered in odbcinst.ini, or a data source's
// "Driver" in odbc.ini, which is a library's path or a registered driver. Nothing is loaded: the library
// the driver manager would load is read as a file. Unknown when the string names neither, or names what
// the driver manager would not find.
DriverPassage For(const QString& connectionString);

// Whether the library at path exports SQLDriverConnectW itself, told from its dynamic symbol table; a
// name without "/" is looked for where the driver manager looks for it. Unknown when it cannot be read.
DriverPassage OfLibrary(const QByteArray& path);

// The file the driver manager would load for a library named without "/": the first of that name in its
// driver folder ("odbc" beside its own library), the folders of LTDL_LIBRARY_PATH and LD_LIBRARY_PATH
// (an empty element standing for the working folder), and the system's library folders. Empty when
// there is none.
QByteArray LibraryFile(const QByteArray& name);

} // namespace DriverPassages
