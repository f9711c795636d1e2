#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A data source the driver manager knows (~/.odbc.ini or the system's odbc.ini).
struct OdbcDataSource {
    QString name;
    QString description; // the driver's name as the driver manager reports it
    bool system = false;
};

// A driver registered in odbcinst.ini.
struct OdbcDriver {
    QString name;
    QStringList attributes; // its "Key=value" pairs
};

// What the driver manager has registered, as it lists it, and its entries looked up as it looks them up
// when it connects.
namespace OdbcRegistry {

// The user's data sources first, then the system's.
QList<OdbcDataSource> DataSources();
QList<OdbcDriver> Drivers();

// The library the driver manager loads for the driver a connection string names (the name's bytes, as
// it reads them: compared with the sections of odbcinst.ini without trimming, letters in ASCII of either
// case): the section's "Driver64", else its "Driver"; empty when neither is set or the name holds a NUL.
// An empty name reads the first section, as the driver manager's does.
QByteArray DriverLibrary(const QByteArray& name);
// The "Driver" of a data source (its name's bytes), looked up as the driver manager does: the user's
// odbc.ini, then the system's; a registered driver's name or a library's path; empty when none.
QByteArray DataSourceDriver(const QByteArray& name);

} // namespace OdbcRegistry
