/*
 * Wraps one ODBC connection for a writer. Connect reads the driver's passage off its library file
 * and has the guard judge the string before any handle exists; it then allocates the environment
 * and connection handles and connects wide or narrow, and Disconnect frees them in reverse order.
 * Statements run either directly, each on its own short-lived handle, or through the one prepared
 * statement. That statement's per-row parameter arrays are bound once in Prepare, filled by the
 * Set* calls and sent by Execute. Each failing call passes through Check, which fills LastError
 * from the handle's first diagnostic record, and GivenUp stops Connect, ExecuteDirect, Commit and
 * Execute once the thread's run was given up.
 */
#include "writers/odbc/OdbcConnection.h"

#include "model/TextTable.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "writers/odbc/ConnectionStringGuard.h"
#include "writers/odbc/OdbcRegistry.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Longest text bound to a parameter, in UTF-16 code units.
constexpr int kMaxText = 2048;

// Copies the UTF-16 units into an owned, writable buffer, since the driver manager takes a
// non-const pointer; the size is in units, so a surrogate pair counts as 2.
std::u16string Wide(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// Reads the buffer as SQLWCHAR units, which holds only where SQLWCHAR is 16 bits wide.
SQLWCHAR* WidePointer(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

// The length is in SQLWCHAR units, not bytes; callers clamp it to their buffer first.
QString FromWide(const SQLWCHAR* text, qsizetype length) {
    return QString(reinterpret_cast<const QChar*>(text), length);
}

// SQL_SUCCESS_WITH_INFO counts as success, so warnings never reach LastError.
bool Succeeded(SQLRETURN result) {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

} // namespace

// The values of one parameter for every row of an execution (column-wise binding).
struct CAmOdbcConnection::Parameter {
    // 1 is int32, 2 is int64, 3 is timestamp and anything else is text; only the vector of that
    // type is sized, and the others stay empty.
    int valueType = 0;
    // One entry per row: SQL_NULL_DATA for null, 0 for a fixed-size value, or the text's length in
    // bytes (5 units give 10).
    std::vector<SQLLEN> indicator;
    std::vector<SQLWCHAR> text; // kMaxText + 1 units per row
    std::vector<SQLINTEGER> int32;
    std::vector<SQLBIGINT> int64;
    std::vector<SQL_TIMESTAMP_STRUCT> timestamp;
};

// State "IM002", native 0 and origin "[unixODBC][Driver Manager]" give
// "State:IM002,Native:0,Origin:[unixODBC][Driver Manager]".
QString OdbcDiagnostic::StateNativeOrigin() const {
    return QStringLiteral("State:%1,Native:%2,Origin:%3").arg(state).arg(native).arg(origin);
}

CAmOdbcConnection::CAmOdbcConnection() = default;

// Disconnect skips null handles, so an object that never connected is destroyed without calling
// the driver manager.
CAmOdbcConnection::~CAmOdbcConnection() {
    Disconnect();
}

// Names come in odbcinst.ini's section order, without its "ODBC" section.
QStringList CAmOdbcConnection::RegisteredDrivers() {
    QStringList drivers;
    for (const OdbcDriver& driver : OdbcRegistry::Drivers())
        drivers.append(driver.name);
    return drivers;
}

// A name counts as registered when its section sets "Driver64" or "Driver"; Judge hands this test
// to the guard.
bool CAmOdbcConnection::IsRegisteredDriver(const QByteArray& name) {
    return !OdbcRegistry::DriverLibrary(name).isEmpty();
}

// On failure the whole diagnostic is reset first, so no field of an earlier error survives.
// Without a handle (a failed environment allocation) only the return code is known, and only the
// first diagnostic record is ever read.
bool CAmOdbcConnection::Check(int16_t result, int16_t handleType, void* handle) {
    if (Succeeded(result))
        return true;
    m_lastError = OdbcDiagnostic{};
    m_lastError.returnCode = result;
    if (handle == nullptr)
        return false;
    // Six units hold the five-character SQLSTATE and its terminator. The reported length can
    // exceed the 1024-unit buffer when the message was cut, hence the cap at 1023.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (Succeeded(SQLGetDiagRecW(handleType, handle, 1, state, &native, message, 1024, &length))) {
        const QString text = FromWide(message, std::min<qsizetype>(length, 1023));
        // "[unixODBC][Driver Manager]Data source name not found": the bracketed part is the origin.
        qsizetype at = 0;
        // For "[unixODBC][Driver Manager]Data source name not found", at becomes 10 after the
        // first group and 26 after the second, then stops at 'D'. A "[" without its "]" stays in
        // the message.
        while (at < text.size() && text[at] == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), at);
            if (close < 0)
                break;
            at = close + 1;
        }
        m_lastError.origin = text.left(at);
        m_lastError.message = text.mid(at);
        m_lastError.state = FromWide(state, 5);
        m_lastError.native = native;
    }
    return false;
}

// When the thread's run was given up, LastError is replaced with SQL_ERROR and a message, so
// callers report it like any failed call.
bool CAmOdbcConnection::GivenUp() {
    if (!GivenUpRun::ThisThreadsRunGivenUp())
        return false;
    m_lastError = OdbcDiagnostic{};
    m_lastError.returnCode = SQL_ERROR;
    m_lastError.message = QStringLiteral("The run was given up: nothing more is stored.");
    return true;
}

// Reading the passage only reads files, so judging a string runs no driver's code.
QString CAmOdbcConnection::Judge(const QString& connectionString) {
    return Judge(connectionString, DriverPassages::For(connectionString));
}

QString CAmOdbcConnection::Judge(const QString& connectionString, DriverPassage passage) {
    return ConnectionStringGuard::Refusal(connectionString, IsRegisteredDriver, passage);
}

// Disconnecting first means a repeated Connect leaks no handles, and clearing the refusal lets
// Refusal describe only this call.
bool CAmOdbcConnection::Connect(const QString& connectionString, int loginTimeout) {
    Disconnect();
    m_refusal.clear();
    if (GivenUp())
        return false;
    // The string is judged in the form its passage hands to the driver manager and the driver; the
    // passage is read off the driver's library file, so no driver's code runs before the judgement.
    const DriverPassage passage = DriverPassages::For(connectionString);
    m_refusal = Judge(connectionString, passage);
    if (!m_refusal.isEmpty()) {
        m_lastError = OdbcDiagnostic{};
        m_lastError.returnCode = SQL_ERROR;
        m_lastError.message = ConnectionStringGuard::Said(IDS_ODBC_REFUSED_CONNECTION_STRING).arg(m_refusal);
        return false;
    }
    // The environment handle does not exist yet when its allocation fails, so only the return code
    // is recorded. The ODBC version must be set on the environment before a connection handle can
    // be allocated from it.
    if (!Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), SQL_HANDLE_ENV, nullptr))
        return false;
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), SQL_HANDLE_ENV, m_env))
        return false;
    // The time-out must be set before the connection is made; 0 or less leaves the driver's
    // default.
    if (loginTimeout > 0)
        SQLSetConnectAttrW(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
    return DriverConnect(connectionString, passage);
}

// The length is checked in the form actually sent: UTF-8 bytes for Narrow, UTF-16 units otherwise.
// For example, 20000 "é" characters are 20000 units (accepted wide) but 40000 bytes (refused
// narrow, above 32767).
bool CAmOdbcConnection::DriverConnect(const QString& connectionString, DriverPassage passage) {
    std::u16string in = Wide(connectionString);
    // The length goes to the driver manager as a 16-bit count: a longer string is refused, never cut.
    const QByteArray narrow = connectionString.toUtf8();
    const qsizetype length = passage == DriverPassage::Narrow ? narrow.size() : qsizetype(in.size());
    if (length > qsizetype(std::numeric_limits<SQLSMALLINT>::max())) {
        m_lastError = OdbcDiagnostic{};
        m_lastError.returnCode = SQL_ERROR;
        m_lastError.message = ConnectionStringGuard::Said(IDS_ODBC_STRING_TOO_MANY_CHARACTERS)
                                  .arg(length)
                                  .arg(std::numeric_limits<SQLSMALLINT>::max());
        return false;
    }
    SQLSMALLINT outLength = 0;
    if (passage == DriverPassage::Narrow) {
        // The completed string is cut to the buffer less its terminator; the clamp also covers a
        // negative length and a driver reporting the full length of a string it cut.
        std::vector<SQLCHAR> out(4 * 4096);
        const SQLRETURN result = SQLDriverConnect(
            m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(narrow.constData())),
            static_cast<SQLSMALLINT>(length), out.data(), static_cast<SQLSMALLINT>(out.size()), &outLength,
            SQL_DRIVER_NOPROMPT);
        if (!Check(result, SQL_HANDLE_DBC, m_dbc))
            return false;
        // Set only after success, so Disconnect calls SQLDisconnect only on a live connection.
        m_connected = true;
        m_completed = QString::fromUtf8(reinterpret_cast<const char*>(out.data()),
                                        std::clamp<qsizetype>(outLength, 0, qsizetype(out.size()) - 1));
        return true;
    }
    // Wide and Unknown passages both take the wide call.
    std::vector<SQLWCHAR> out(4096);
    const SQLRETURN result =
        SQLDriverConnectW(m_dbc, nullptr, WidePointer(in), static_cast<SQLSMALLINT>(in.size()), out.data(),
                          static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (!Check(result, SQL_HANDLE_DBC, m_dbc))
        return false;
    m_connected = true;
    m_completed = FromWide(out.data(), std::clamp<qsizetype>(outLength, 0, qsizetype(out.size()) - 1));
    return true;
}

// The handle is freed before the parameter buffers, because the driver holds pointers into them
// until the statement is freed.
void CAmOdbcConnection::FreeStatements() {
    if (m_prepared)
        SQLFreeHandle(SQL_HANDLE_STMT, m_prepared);
    m_prepared = nullptr;
    m_parameters.clear();
}

// Frees the handles in reverse order of allocation and nulls each one, so a second call does
// nothing.
void CAmOdbcConnection::Disconnect() {
    FreeStatements();
    if (m_connected)
        SQLDisconnect(m_dbc);
    m_connected = false;
    if (m_dbc)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = nullptr;
    if (m_env)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    m_env = nullptr;
}

// Empty when not connected or when the call fails. SQLGetInfoW reports bytes, so a length of 14 is
// 7 units, capped at 255 of the 256-unit buffer.
QString CAmOdbcConnection::Info(uint16_t infoType) const {
    if (!m_connected)
        return QString();
    SQLWCHAR value[256] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetInfoW(m_dbc, infoType, value, sizeof value, &length)))
        return QString();
    return FromWide(value, std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 255));
}

QString CAmOdbcConnection::DatabaseName() const {
    return Info(SQL_DATABASE_NAME);
}

QString CAmOdbcConnection::DbmsName() const {
    return Info(SQL_DBMS_NAME);
}

// ODBC reports a space when identifiers cannot be quoted; QuoteIdentifier trims it and falls back
// to a double quote.
QString CAmOdbcConnection::IdentifierQuote() const {
    return Info(SQL_IDENTIFIER_QUOTE_CHAR);
}

// Without a connection it returns false and leaves LastError unchanged. Each call gets its own
// statement handle, freed whether or not it ran, so the prepared statement is untouched.
bool CAmOdbcConnection::ExecuteDirect(const QString& sql) {
    if (GivenUp())
        return false;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!m_connected || !Check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement), SQL_HANDLE_DBC, m_dbc))
        return false;
    std::u16string text = Wide(sql);
    const bool done =
        Check(SQLExecDirectW(statement, WidePointer(text), static_cast<SQLINTEGER>(text.size())),
              SQL_HANDLE_STMT, statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return done;
}

bool CAmOdbcConnection::SetAutoCommit(bool on) {
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    return m_connected &&
           Check(SQLSetConnectAttrW(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0),
                 SQL_HANDLE_DBC, m_dbc);
}

bool CAmOdbcConnection::Commit() {
    if (GivenUp())
        return false;
    return m_connected && Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_HANDLE_DBC, m_dbc);
}

// Unlike Commit, Rollback runs even after the run was given up.
bool CAmOdbcConnection::Rollback() {
    return m_connected && Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
}

// Replaces any earlier prepared statement. Every failure frees what was made, leaving m_prepared
// null so Execute refuses.
bool CAmOdbcConnection::Prepare(const QString& sql, const std::vector<int>& valueTypes, int maxRows) {
    FreeStatements();
    if (!m_connected || !Check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_prepared), SQL_HANDLE_DBC, m_dbc)) {
        m_prepared = nullptr;
        return false;
    }
    std::u16string text = Wide(sql);
    if (!Check(SQLPrepareW(m_prepared, WidePointer(text), static_cast<SQLINTEGER>(text.size())),
               SQL_HANDLE_STMT, m_prepared)) {
        FreeStatements();
        return false;
    }
    // Parameter arrays where the driver takes them, else one row at a time.
    m_rows = std::max(1, maxRows);
    if (m_rows > 1 &&
        !Succeeded(SQLSetStmtAttr(m_prepared, SQL_ATTR_PARAMSET_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_rows)), 0)))
        m_rows = 1;
    // Execute compares its row count with this value and resets the size only when the two differ.
    m_boundRows = m_rows;
    const auto rows = static_cast<size_t>(m_rows);
    for (size_t k = 0; k < valueTypes.size(); ++k) {
        auto p = std::make_unique<Parameter>();
        p->valueType = valueTypes[k];
        // Every row starts null, so a parameter left unset in a row is sent as NULL.
        p->indicator.assign(rows, SQL_NULL_DATA);
        const auto number = static_cast<SQLUSMALLINT>(k + 1);
        SQLRETURN result = SQL_ERROR;
        switch (p->valueType) {
        case 1:
            p->int32.resize(rows);
            result = SQLBindParameter(m_prepared, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                      p->int32.data(), sizeof(SQLINTEGER), p->indicator.data());
            break;
        case 2:
            p->int64.resize(rows);
            result = SQLBindParameter(m_prepared, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                      p->int64.data(), sizeof(SQLBIGINT), p->indicator.data());
            break;
        case 3:
            p->timestamp.resize(rows);
            // 19 is the length of "yyyy-mm-dd hh:mm:ss"; with 0 decimal digits, no fraction is
            // sent.
            result = SQLBindParameter(m_prepared, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                      SQL_TYPE_TIMESTAMP, 19, 0, p->timestamp.data(),
                                      sizeof(SQL_TIMESTAMP_STRUCT), p->indicator.data());
            break;
        default:
            // Each row occupies kMaxText + 1 units. The buffer length is one row's size in bytes
            // (2049 units), which the driver uses as the stride between rows.
            p->text.resize(rows * (kMaxText + 1));
            result =
                SQLBindParameter(m_prepared, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, kMaxText, 0,
                                 p->text.data(), (kMaxText + 1) * sizeof(SQLWCHAR), p->indicator.data());
            break;
        }
        // If any parameter fails to bind, the whole statement is freed.
        if (!Check(result, SQL_HANDLE_STMT, m_prepared)) {
            FreeStatements();
            return false;
        }
        // The vectors are never resized after binding, since the driver keeps the pointers passed
        // to SQLBindParameter.
        m_parameters.push_back(std::move(p));
    }
    return true;
}

// The parameter is 1-based and the row 0-based; at() throws std::out_of_range for indexes outside
// what Prepare bound.
void CAmOdbcConnection::SetNull(int parameter, int row) {
    m_parameters.at(static_cast<size_t>(parameter - 1))->indicator.at(static_cast<size_t>(row)) =
        SQL_NULL_DATA;
}

void CAmOdbcConnection::SetText(int parameter, const QString& given, int row) {
    Parameter& p = *m_parameters.at(static_cast<size_t>(parameter - 1));
    SQLLEN& indicator = p.indicator.at(static_cast<size_t>(row));
    // Empty text is sent as NULL, not as an empty string.
    if (given.isEmpty()) {
        indicator = SQL_NULL_DATA;
        return;
    }
    // A lone surrogate (a byte of a name that is not UTF-8) is no character of any database's text.
    const QString text = ShowUndecodableBytes(given);
    SQLWCHAR* out = p.text.data() + static_cast<size_t>(row) * (kMaxText + 1);
    // Longer text is cut to 2048 units; if the 2048th unit is a high surrogate it is dropped too,
    // leaving 2047 units and an indicator of 4094 bytes.
    qsizetype n = std::min<qsizetype>(text.size(), kMaxText);
    if (n == kMaxText && text[n - 1].isHighSurrogate())
        --n; // never cut a pair in two
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, out);
    out[n] = 0;
    indicator = static_cast<SQLLEN>(n * qsizetype(sizeof(SQLWCHAR)));
}

// An indicator of 0 marks a value as present. Calling this on a parameter of another value type
// throws std::out_of_range, since that type's vector is empty.
void CAmOdbcConnection::SetInt32(int parameter, int32_t value, int row) {
    Parameter& p = *m_parameters.at(static_cast<size_t>(parameter - 1));
    p.int32.at(static_cast<size_t>(row)) = value;
    p.indicator.at(static_cast<size_t>(row)) = 0;
}

void CAmOdbcConnection::SetInt64(int parameter, int64_t value, int row) {
    Parameter& p = *m_parameters.at(static_cast<size_t>(parameter - 1));
    p.int64.at(static_cast<size_t>(row)) = value;
    p.indicator.at(static_cast<size_t>(row)) = 0;
}

void CAmOdbcConnection::SetTimestamp(int parameter, int year, int month, int day, int hour, int minute,
                                     int second, int row) {
    Parameter& p = *m_parameters.at(static_cast<size_t>(parameter - 1));
    // The fraction is always 0, matching the 0 decimal digits bound in Prepare.
    p.timestamp.at(static_cast<size_t>(row)) = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(year),
                                                                    static_cast<SQLUSMALLINT>(month),
                                                                    static_cast<SQLUSMALLINT>(day),
                                                                    static_cast<SQLUSMALLINT>(hour),
                                                                    static_cast<SQLUSMALLINT>(minute),
                                                                    static_cast<SQLUSMALLINT>(second),
                                                                    0};
    p.indicator.at(static_cast<size_t>(row)) = 0;
}

// It refuses before Prepare, or for a row count outside 1..RowsPerExecute, without setting
// LastError. With 100-row arrays, a final batch of 37 sets the size to 37, so only the first 37
// rows are sent.
bool CAmOdbcConnection::Execute(int rows) {
    if (GivenUp())
        return false;
    if (!m_prepared || rows < 1 || rows > m_rows)
        return false;
    if (rows != m_boundRows) {
        if (!Check(SQLSetStmtAttr(m_prepared, SQL_ATTR_PARAMSET_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
                   SQL_HANDLE_STMT, m_prepared))
            return false;
        m_boundRows = rows;
    }
    // A driver that keeps no status per row leaves them as they are: success, when the call succeeded.
    std::vector<SQLUSMALLINT> status(static_cast<size_t>(rows), SQL_PARAM_SUCCESS);
    if (m_rows > 1)
        SQLSetStmtAttr(m_prepared, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    bool done = Check(SQLExecute(m_prepared), SQL_HANDLE_STMT, m_prepared);
    // Any row marked as an error, or with no diagnostics available, makes the call false; with
    // single rows only the return code counts.
    if (m_rows > 1) {
        for (const SQLUSMALLINT s : status)
            done = done && s != SQL_PARAM_ERROR && s != SQL_PARAM_DIAG_UNAVAILABLE;
        SQLSetStmtAttr(m_prepared, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    }
    // Closing any cursor lets the statement run again, while its bindings stay in place.
    SQLFreeStmt(m_prepared, SQL_CLOSE);
    return done;
}
