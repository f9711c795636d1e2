#include "writers/odbc/DataSourceCatalog.h"

#include "writers/odbc/ConnectionString.h"
#include "writers/odbc/ConnectionStringGuard.h"

#include "model/Globals.h"

namespace {

// A value of a connection string in braces when it holds a character that would end or split it.
QString Quoted(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && !value.contains(QLatin1Char('=')) && value.trimmed() == value)
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

QList<OdbcDataSource> CAmDataSourceCatalog::DataSources() {
    return OdbcRegistry::DataSources();
}

QStringList CAmDataSourceCatalog::Drivers() {
    return CAmOdbcConnection::RegisteredDrivers();
}

QString CAmDataSourceCatalog::Compose(const QString& key, const QString& name, const QString& more) {
    QString text;
    if (!name.isEmpty()) {
        // A driver's name is always braced, as drivers with spaces in their names need.
        text = key + QLatin1Char('=') +
               (key.compare(QStringLiteral("DRIVER"), Qt::CaseInsensitive) == 0 && !name.startsWith(u'{')
                    ? QLatin1Char('{') + name + QLatin1Char('}')
                    : Quoted(name));
    }
    QString rest = more.trimmed();
    while (rest.startsWith(QLatin1Char(';')))
        rest = rest.mid(1).trimmed();
    if (!rest.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(";")) + rest;
    return text;
}

CAmDataSourceCatalog::Attempt CAmDataSourceCatalog::TryConnect(const QString& connectionString,
                                                               int loginTimeout) {
    Attempt attempt;
    CAmOdbcConnection connection;
    attempt.connected = connection.Connect(connectionString, loginTimeout);
    if (!attempt.connected) {
        attempt.error = connection.LastError();
        attempt.refusal = connection.Refusal();
        return attempt;
    }
    // Some drivers complete a string that names neither the data source nor the driver (the SQLite
    // driver gives "DSN=;Database=..."), which connects to nothing: the string given is kept then.
    attempt.connectionString = connection.CompletedConnectionString();
    const CAmConnectionString completed(attempt.connectionString);
    if (completed.Value(QStringLiteral("DSN")).isEmpty() &&
        completed.Value(QStringLiteral("DRIVER")).isEmpty())
        attempt.connectionString = connectionString;
    connection.Disconnect();
    return attempt;
}

QString CAmDataSourceCatalog::FailureText(const OdbcDiagnostic& error) {
    const QString message = error.message.isEmpty() && error.state.isEmpty()
                                ? Globals().Text(IDS_DSN_CONNECT_FAILED).arg(error.returnCode)
                                : error.message + QLatin1Char('\n') + error.StateNativeOrigin();
    return message + QLatin1Char('\n') + Globals().Text(IDS_DSN_CHECK_DRIVER);
}

QString CAmDataSourceCatalog::FailureText(const Attempt& attempt) {
    if (!attempt.refusal.isEmpty())
        return ConnectionStringGuard::Said(IDS_ODBC_REFUSED_CONNECTION_STRING).arg(attempt.refusal);
    return FailureText(attempt.error);
}
