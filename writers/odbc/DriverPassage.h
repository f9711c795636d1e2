#pragma once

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

// The passage for the driver the string names as the driver manager reads it: its DRIVER key (a driver
// registered in odbcinst.ini), else its data source (DSN, "DEFAULT" when none), whose driver is a
// registered one or a library. Only a library the driver manager's configuration names is looked at (it
// is loaded to read its exported functions, as the driver manager would load it to connect).
DriverPassage For(const QString& connectionString);

// Whether the library at path (a name without "/" is looked for as the driver manager looks for it)
// exports SQLDriverConnectW itself; Unknown when it cannot be loaded.
DriverPassage OfLibrary(const QString& path);

} // namespace DriverPassages
