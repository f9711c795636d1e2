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

// What the driver manager has registered, as it lists it.
namespace OdbcRegistry {

// The user's data sources first, then the system's.
QList<OdbcDataSource> DataSources();
QList<OdbcDriver> Drivers();

} // namespace OdbcRegistry
