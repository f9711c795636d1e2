#pragma once

#include "writers/odbc/OdbcConnection.h"
#include "writers/odbc/OdbcRegistry.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a picker of data sources needs of the driver manager: the data sources and drivers it lists, a
// connection string made from a choice, and a test connection that yields the completed string.
class CAmDataSourceCatalog {
public:
    // The user's data sources first, then the system's.
    static QList<OdbcDataSource> DataSources();
    static QStringList Drivers();

    // "DSN=name" or "DRIVER={name}" (key "DSN" or "DRIVER"), followed by further keywords when given.
    // An empty name gives the further keywords alone.
    static QString Compose(const QString& key, const QString& name, const QString& more);

    struct Attempt {
        bool connected = false;
        QString connectionString; // the completed string (or the one given, when the driver completes none)
        OdbcDiagnostic error;
        QString refusal; // why the string was handed to no driver, as a run would refuse it
    };
    // Connects without prompting, as a run connects (CAmOdbcConnection::Connect), and disconnects again. It
    // blocks until the driver answers or the login time-out (seconds) ends: callers with a window run it on a
    // thread of its own.
    static Attempt TryConnect(const QString& connectionString, int loginTimeout);

    // The message for a failed attempt: the driver's text, its state and origin, and where to look.
    static QString FailureText(const OdbcDiagnostic& error);
    // The message for an attempt: the refusal, else FailureText.
    static QString FailureText(const Attempt& attempt);
};
