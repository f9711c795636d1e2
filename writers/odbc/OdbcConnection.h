#pragma once

#include "writers/odbc/DriverPassage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// What the driver manager or the driver said about a failed call.
struct OdbcDiagnostic {
    QString message; // the text after the "[vendor][component]" prefixes
    QString origin;  // those prefixes
    QString state;   // SQLSTATE
    int32_t native = 0;
    int returnCode = 0;
    // "State:..,Native:..,Origin:.." as the log shows it.
    QString StateNativeOrigin() const;
};

// A thin layer over unixODBC's wide calls: one connection, direct statements, one prepared statement with
// parameters bound by value type, and manual transactions. The connection string alone goes narrow to a
// driver without wide functions (see DriverPassage).
class CAmOdbcConnection {
public:
    CAmOdbcConnection();
    ~CAmOdbcConnection();
    CAmOdbcConnection(const CAmOdbcConnection&) = delete;
    CAmOdbcConnection& operator=(const CAmOdbcConnection&) = delete;

    // The drivers registered with the driver manager (odbcinst.ini).
    static QStringList RegisteredDrivers();
    // Whether the driver manager finds a driver of that name (the bytes it reads) registered with a library.
    static bool IsRegisteredDriver(const QByteArray& name);

    // Why the guard refuses the string (ConnectionStringGuard), judged in the form its passage gives it, as
    // Connect judges it; empty when it may be handed to the driver manager.
    static QString Judge(const QString& connectionString);
    // The same in a passage already read off the driver.
    static QString Judge(const QString& connectionString, DriverPassage passage);

    // Connects without ever prompting; false with LastError() set when the driver refuses. A string the
    // guard refuses (ConnectionStringGuard) is handed to no one: false with Refusal() telling why. A
    // login time-out above 0 (seconds) is passed to the driver before it connects.
    bool Connect(const QString& connectionString, int loginTimeout = 0);
    // Why the last Connect refused its string before anything connected; empty when it did not.
    const QString& Refusal() const { return m_refusal; }
    void Disconnect();
    bool IsConnected() const { return m_connected; }

    // The connection string the driver completed, and what the driver tells of the database; empty when
    // unknown.
    QString CompletedConnectionString() const { return m_completed; }
    QString DatabaseName() const;
    QString DbmsName() const;
    QString IdentifierQuote() const;

    bool ExecuteDirect(const QString& sql);
    bool SetAutoCommit(bool on);
    bool Commit();
    bool Rollback();

    // The one prepared statement, run for up to maxRows rows at a time (parameter arrays, where the driver
    // has them): Prepare, then Set* for every parameter (1-based) of every row (0-based), and Execute with
    // the number of rows. RowsPerExecute() tells how many rows one Execute may take.
    bool Prepare(const QString& sql, const std::vector<int>& valueTypes, int maxRows = 1);
    int RowsPerExecute() const { return m_rows; }
    void SetNull(int parameter, int row = 0);
    void SetText(int parameter, const QString& text, int row = 0);
    void SetInt32(int parameter, int32_t value, int row = 0);
    void SetInt64(int parameter, int64_t value, int row = 0);
    void SetTimestamp(int parameter, int year, int month, int day, int hour, int minute, int second,
                      int row = 0);
    // True when every row was stored.
    bool Execute(int rows = 1);

    const OdbcDiagnostic& LastError() const { return m_lastError; }

private:
    struct Parameter;
    QString Info(uint16_t infoType) const;
    bool Check(int16_t result, int16_t handleType, void* handle);
    bool DriverConnect(const QString& connectionString, DriverPassage passage);
    // True, with LastError() set, when the run of this thread was given up: it stores nothing more.
    bool GivenUp();
    void FreeStatements();

    void* m_env = nullptr;
    void* m_dbc = nullptr;
    void* m_prepared = nullptr;
    int m_rows = 1;
    int m_boundRows = 1; // the parameter set size the statement has now
    bool m_connected = false;
    QString m_completed;
    QString m_refusal;
    std::vector<std::unique_ptr<Parameter>> m_parameters;
    OdbcDiagnostic m_lastError;
};
