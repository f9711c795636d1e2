/*
 * Writes the listing into a database table through CAmOdbcConnection, while the output file gets
 * only log lines. On the real pass, GetHeader connects and creates the table and the INSERT
 * statement once. Each file and folder row is then turned into typed parameter values and queued
 * in m_batch. Flush sends a full batch as one parameter-array execution in one transaction, and
 * GetFooter flushes the remainder and disconnects. Failures are kept in m_strFailure and
 * m_nRowsFailed for Close and ErrorText, and m_bInsertReady stays false after a failed
 * preparation, so InsertRow then drops every row.
 */
#include "writers/odbc/DatabaseOutput.h"

#include "model/ListingOptions.h"
#include "model/TextTable.h"
#include "model/ValueFormatting.h"
#include "writers/odbc/ConnectionString.h"
#include "writers/odbc/ConnectionStringGuard.h"

namespace {

// A log line never spans two lines, whatever a name or a driver message holds.
QString OneLine(QString text) {
    // Breaks are escaped rather than removed, so the log still shows where they were: "a\r\nb" is
    // logged as the characters a\r\nb.
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

} // namespace

CAmDatabaseOutput::CAmDatabaseOutput(const ListingOptions& options, FileTime listingTime)
    : CAmOutput(options, listingTime) {}

bool CAmDatabaseOutput::BeginListing(const CAmListingDescription& listing) {
    // Kept because TableColumns names the split path columns after this title: a title of Path and
    // a depth of 3 give Path0, Path1 and Path2.
    m_strPathName = listing.m_columns[COL_PATH].m_strTitle;
    return CAmOutput::BeginListing(listing);
}

CAmDatabaseOutput::~CAmDatabaseOutput() = default;

void CAmDatabaseOutput::Log(const QString& line) {
    Write(OneLine(line) + QLatin1Char('\n'));
}

void CAmDatabaseOutput::LogFailure(const QString& line) {
    const OdbcDiagnostic& d = m_db.LastError();
    Log(QStringLiteral("ERROR: ") + line);
    Log(QStringLiteral("ERROR: m_strError: ") + d.message);
    Log(QStringLiteral("ERROR: m_strStateNativeOrigin: ") + d.StateNativeOrigin());
    Log(QStringLiteral("ERROR: m_nRetCode: ") + QString::number(d.returnCode));
}

QString CAmDatabaseOutput::ConnectionRefusal(const ListingOptions& options) {
    // Judges the same prefix-stripped string that PrepareTable connects with, so a refusal told
    // before scanning is the one the run would meet.
    const QString refusal =
        CAmOdbcConnection::Judge(CAmConnectionString::WithoutOdbcPrefix(options.m_strConnectionString));
    return refusal.isEmpty() ? QString()
                             : ConnectionStringGuard::Said(IDS_ODBC_REFUSED_CONNECTION_STRING).arg(refusal);
}

QString CAmDatabaseOutput::TableName() const {
    // An empty option falls back to a pattern stamped with the listing time down to the second, so
    // runs in different seconds write to different tables.
    const QString pattern =
        Options().m_strTableName.isEmpty() ? QStringLiteral("amq%Y%m%d%H%M%S") : Options().m_strTableName;
    return FormatFileTime(m_ftListingTime, pattern);
}

QString CAmDatabaseOutput::GetHeader() {
    // Only the real pass connects; a measuring pass would otherwise open the database and create
    // the table a second time.
    if (!MeasuringPass())
        PrepareTable();
    return QString();
}

bool CAmDatabaseOutput::OpenDatabase(const QString& connectionString) {
    const QString masked = CAmConnectionString(connectionString).Masked();
    if (!m_db.Connect(connectionString)) {
        // A refusal is not logged here, because PrepareTable logs its reason text itself.
        if (!m_db.Refusal().isEmpty())
            return false;
        LogFailure(QStringLiteral("Failed to open database for connection string: ") + masked);
        return false;
    }
    Log(QStringLiteral("INFO: Connection string: ") +
        CAmConnectionString(m_db.CompletedConnectionString()).Masked());
    Log(QStringLiteral("INFO: Database name: ") + m_db.DatabaseName());
    // Reset first, so a driver that reports no DBMS name gets the generic column types from
    // SqlColumnType.
    m_kind = DBMS_OTHER;
    const QString dbms = m_db.DbmsName();
    if (!dbms.isEmpty()) {
        Log(QStringLiteral("INFO: DBMS: ") + dbms);
        m_kind = DbmsKindOf(dbms);
    }
    // This is the quote that QuoteIdentifier later uses for every table and column name.
    m_quote = m_db.IdentifierQuote();
    return true;
}

std::vector<CAmDatabaseOutput::TableColumn> CAmDatabaseOutput::TableColumns() const {
    const ListingOptions& o = Options();
    std::vector<TableColumn> columns;
    // Walks the display positions, so table columns follow the listing's shown order; ids that
    // DisplayId maps out of range are skipped.
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        if (id < 0 || id >= COLUMN_COUNT || !Column(id).m_bEnabled)
            continue;
        // Extension and Number become table columns only when the options show them in separate
        // columns.
        if ((id == COL_EXTENSION && !o.m_bExtensionSeparateColumn) ||
            (id == COL_NUMBER && !o.m_bNumberSeparateColumn))
            continue;
        const int type = Column(id).m_nType;
        if (id == COL_PATH) {
            // One column per level of a split path, else one for the path; none when it is part of Name.
            const int depth = m_listing.m_nMaxDisplayDepth;
            // A split path with a depth of 0 falls back to the single Path column when that option
            // is set.
            if (o.m_bSplitPath && depth > 0) {
                for (int level = 0; level < depth; ++level)
                    columns.push_back(TableColumn{id, level, m_strPathName + QString::number(level), type});
            } else if (o.m_bPathSeparateColumn) {
                columns.push_back(TableColumn{id, 0, m_strPathName, type});
            }
            continue;
        }
        // Level -1 marks a column that is not part of a split path.
        columns.push_back(TableColumn{id, -1, Column(id).m_strSqlName, type});
    }
    return columns;
}

void CAmDatabaseOutput::PrepareTable() {
    const ListingOptions& o = Options();
    m_strTable = TableName();
    // The option stays as the user wrote it: only this copy loses the prefix.
    const QString connection = CAmConnectionString::WithoutOdbcPrefix(o.m_strConnectionString);
    // OpenDatabase fails both on a refusal and on a driver failure; Refusal() tells the two apart.
    // Every early return leaves m_bInsertReady false.
    if (!OpenDatabase(connection)) {
        if (!m_db.Refusal().isEmpty()) {
            m_strFailure =
                ConnectionStringGuard::Said(IDS_ODBC_REFUSED_CONNECTION_STRING).arg(m_db.Refusal());
            Log(QStringLiteral("ERROR: ") + m_strFailure);
            return;
        }
        m_strFailure = QStringLiteral("Failed to open database: ") + CAmConnectionString(connection).Masked();
        Log(QStringLiteral("ERROR: ") + m_strFailure);
        return;
    }
    // The name is checked before it is quoted because it comes from the user's option after time
    // expansion.
    if (!IsPlainTableName(m_strTable)) {
        m_strFailure =
            QStringLiteral("Refused table name \"%1\": only letters, digits and underscores (with an "
                           "optional schema) may name a table.")
                .arg(m_strTable);
        Log(QStringLiteral("ERROR: ") + m_strFailure);
        return;
    }
    const QString table = QuoteIdentifier(m_strTable, m_quote, true);
    // A failed drop, for example when the table does not exist yet, is only logged, and the run
    // goes on to CREATE.
    if (o.m_bDropTable && !m_db.ExecuteDirect(QStringLiteral("DROP TABLE ") + table))
        LogFailure(QStringLiteral("Failed to drop table."));

    m_columns = TableColumns();
    QStringList definitions;
    for (const TableColumn& column : m_columns) {
        const QString name = QuoteIdentifier(column.name, m_quote);
        // An empty result from QuoteIdentifier means the name was refused, and a single such
        // column stops the whole table.
        if (name.isEmpty()) {
            m_strFailure = QStringLiteral("Refused column name \"%1\".").arg(column.name);
            Log(QStringLiteral("ERROR: ") + m_strFailure);
            return;
        }
        definitions.append(name + QLatin1Char(' ') + SqlColumnType(column.valueType, m_kind));
    }
    const QString create = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") +
                           definitions.join(QLatin1Char(',')) + QLatin1Char(')');
    // The statement is logged even when creation is switched off, so the log shows the columns
    // that the INSERT assumes.
    Log(QStringLiteral("INFO: Create SQL statement: ") + create);
    if (!o.m_bDoNotCreateTable && !m_db.ExecuteDirect(create)) {
        m_strFailure = QStringLiteral("Failed to create table.");
        LogFailure(m_strFailure);
        return;
    }
    if (!PrepareInsert()) {
        m_strFailure = QStringLiteral("Failed to open appendable recordset in dynaset and snapshot modes.");
        LogFailure(m_strFailure);
    }
}

bool CAmDatabaseOutput::PrepareInsert() {
    QStringList names;
    QStringList marks;
    std::vector<int> types;
    for (const TableColumn& column : m_columns) {
        names.append(QuoteIdentifier(column.name, m_quote));
        marks.append(QStringLiteral("?"));
        // Name is bound as text whatever its column type, matching CurrentRow, which fills it from
        // BuildNameCell.
        types.push_back(column.id == COL_NAME ? CT_TEXT : column.valueType);
    }
    const QString insert = QStringLiteral("INSERT INTO ") + QuoteIdentifier(m_strTable, m_quote, true) +
                           QStringLiteral(" (") + names.join(QLatin1Char(',')) +
                           QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    // With no columns, nothing is prepared and the run counts as failed.
    if (m_columns.empty() || !m_db.Prepare(insert, types, kRowsPerExecute))
        return false;
    // Rows go in transactions of many rows (when the driver lets autocommit go).
    m_bTransactions = m_db.SetAutoCommit(false);
    m_bInsertReady = true;
    return true;
}

CAmDatabaseOutput::RowValues CAmDatabaseOutput::CurrentRow() const {
    QStringList pathParts;
    // The callback only collects the path parts; the string it returns is not used here.
    BuildPathCells([&pathParts](const QString& part) {
        pathParts.append(part);
        return QString();
    });
    RowValues row(m_columns.size());
    for (size_t k = 0; k < m_columns.size(); ++k) {
        const TableColumn& column = m_columns[k];
        const CColumnCell& cell = Cell(column.id);
        FieldValue& value = row[k];
        value.type = column.id == COL_NAME ? CT_TEXT : column.valueType;
        if (column.id == COL_NAME)
            value.text = BuildNameCell();
        else if (column.id == COL_PATH)
            value.text = column.level < pathParts.size() ? pathParts[column.level] : QString();
        else if (value.type == CT_TEXT)
            value.text = cell.m_bHasValue ? cell.m_strValue : cell.m_strText.trimmed();
        else if (!cell.m_bHasValue)
            value.type = -1; // nothing of this row in the cell
        else if (value.type == CT_INT32)
            value.number = cell.m_nValue;
        else if (value.type == CT_INT64)
            value.number = cell.m_llValue;
        else if (cell.m_ftDate == 0 || cell.m_dateValue.year == 99)
            value.type = -1;
        else {
            const OdbcTimestamp& t = cell.m_dateValue;
            // The order year to second matches the argument order of SetTimestamp in
            // SetParameters.
            const int date[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
            std::copy(std::begin(date), std::end(date), value.date);
        }
        // An empty text is stored as NULL rather than as an empty string.
        if (value.type == CT_TEXT && value.text.isEmpty())
            value.type = -1;
    }
    return row;
}

void CAmDatabaseOutput::SetParameters(const RowValues& row, int index) {
    for (size_t k = 0; k < row.size(); ++k) {
        const FieldValue& value = row[k];
        // ODBC numbers parameters from 1, while index picks the row's slot in the parameter array.
        const int parameter = static_cast<int>(k + 1);
        switch (value.type) {
        case CT_TEXT:
            m_db.SetText(parameter, value.text, index);
            break;
        case CT_INT32:
            m_db.SetInt32(parameter, static_cast<int32_t>(value.number), index);
            break;
        case CT_INT64:
            m_db.SetInt64(parameter, value.number, index);
            break;
        case CT_DATE:
            m_db.SetTimestamp(parameter, value.date[0], value.date[1], value.date[2], value.date[3],
                              value.date[4], value.date[5], index);
            break;
        // Type -1, and any type not listed above, is bound as NULL.
        default:
            m_db.SetNull(parameter, index);
            break;
        }
    }
}

void CAmDatabaseOutput::LogRowFailure(const QString& rowText, const OdbcDiagnostic& failure) {
    ++m_nRowsFailed;
    Log(QStringLiteral("ERROR: Failed to update record for row: ") + rowText + QLatin1Char('.'));
    Log(QStringLiteral("ERROR: m_strError: ") + failure.message);
    Log(QStringLiteral("ERROR: m_strStateNativeOrigin: ") + failure.StateNativeOrigin());
    Log(QStringLiteral("ERROR: m_nRetCode: ") + QString::number(failure.returnCode));
}

void CAmDatabaseOutput::StoreOneByOne() {
    // Each row a transaction of its own: only a failing row is lost.
    if (m_bTransactions)
        m_db.SetAutoCommit(true);
    for (const auto& [row, rowText] : m_batch) {
        SetParameters(row, 0);
        if (m_db.Execute(1))
            ++m_nRowsStored;
        else
            LogRowFailure(rowText, m_db.LastError());
    }
    if (m_bTransactions)
        m_db.SetAutoCommit(false);
}

void CAmDatabaseOutput::Flush() {
    if (m_batch.empty())
        return;
    if (!m_bTransactions) {
        StoreOneByOne();
        m_batch.clear();
        return;
    }
    const int rows = static_cast<int>(m_batch.size());
    // Row k fills slot k of the parameter array. The batch never grows past RowsPerExecute,
    // because InsertRow flushes when it reaches that size.
    for (int k = 0; k < rows; ++k)
        SetParameters(m_batch[static_cast<size_t>(k)].first, k);
    // Commit runs only after Execute succeeds. If either fails, the rollback undoes the whole
    // batch and every row is retried alone: a batch of 256 with one bad row stores 255 rows and
    // logs 1 failure.
    if (m_db.Execute(rows) && m_db.Commit()) {
        m_nRowsStored += static_cast<uint64_t>(rows);
    } else {
        m_db.Rollback();
        StoreOneByOne();
    }
    m_batch.clear();
}

void CAmDatabaseOutput::InsertRow(const QString& rowText) {
    // Rows are dropped when the table or the insert could not be prepared.
    if (!m_bInsertReady)
        return;
    m_batch.emplace_back(CurrentRow(), rowText);
    // Without transactions each row is flushed at once; with them, rows wait until a full
    // parameter array is ready.
    if (!m_bTransactions || static_cast<int>(m_batch.size()) >= m_db.RowsPerExecute())
        Flush();
}

QString CAmDatabaseOutput::GetFileRow(const CAmListingRow& row) {
    // UseRow loads the cells that CurrentRow reads, so it must come first; the row's name serves
    // only as its label in the log.
    UseRow(row);
    InsertRow(row.m_strName);
    return QString();
}

QString CAmDatabaseOutput::GetFolderRow(const CAmListingRow& row) {
    UseRow(row);
    InsertRow(row.m_strName);
    return QString();
}

void CAmDatabaseOutput::CloseDatabase() {
    // Flushing first stores the last partial batch before the counts are logged.
    Flush();
    Log(QStringLiteral("INFO: ") + m_listing.m_strSummaryLine);
    if (m_nRowsFailed > 0)
        Log(QStringLiteral("ERROR: %1 of %2 rows could not be stored.")
                .arg(m_nRowsFailed)
                .arg(m_nRowsFailed + m_nRowsStored));
    m_db.Disconnect();
    m_bInsertReady = false;
}

QString CAmDatabaseOutput::GetFooter() {
    if (!MeasuringPass())
        CloseDatabase();
    return QString();
}

bool CAmDatabaseOutput::Close() {
    // Disconnecting here as well closes the connection even when CloseDatabase did not run.
    m_db.Disconnect();
    const bool logWritten = CAmOutput::Close();
    // Success needs the log written, no preparation failure and no failed row.
    return logWritten && m_strFailure.isEmpty() && m_nRowsFailed == 0;
}

QString CAmDatabaseOutput::ErrorText() const {
    // The log file's own error comes first, then the preparation failure, then the count of failed
    // rows.
    if (!CAmOutput::ErrorText().isEmpty())
        return CAmOutput::ErrorText();
    if (!m_strFailure.isEmpty())
        return m_strFailure;
    if (m_nRowsFailed > 0)
        return QStringLiteral("%1 rows could not be stored in the table \"%2\".")
            .arg(m_nRowsFailed)
            .arg(m_strTable);
    return QString();
}
