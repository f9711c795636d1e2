#pragma once

#include "writers/Output.h"
#include "writers/odbc/OdbcConnection.h"
#include "writers/odbc/SqlDialect.h"

#include <QString>

#include <vector>

// Writes the listing as rows of a table in a database reached through ODBC: the table is (dropped and)
// created with one column per enabled listing column, and every folder and file row becomes one row of
// it. The output file holds the log of the run ("INFO: " and "ERROR: " lines).
class CAmDatabaseOutput : public CAmOutput {
public:
    // Rows stored by one execution (a parameter array where the driver has them) in one transaction. When
    // a row fails, the transaction is rolled back and its rows are stored one by one, so that only the
    // failing row is lost.
    static constexpr int kRowsPerExecute = 256;

    CAmDatabaseOutput(const ListingOptions& options, FileTime listingTime);
    ~CAmDatabaseOutput() override;

    QString GetHeader() override;
    bool BeginListing(const CAmListingDescription& listing) override;
    QString GetFileRow(const CAmListingRow& row) override;
    QString GetFolderRow(const CAmListingRow& row) override;
    QString GetFooter() override;
    // Closes the log; false when the database could not be opened, the table not be made or a row not be
    // stored, with ErrorText saying which.
    bool Close() override;
    QString ErrorText() const override;

    // Why the options' connection string would be refused when the listing is stored, empty when it would
    // not: told before anything is scanned.
    static QString ConnectionRefusal(const ListingOptions& options);

    // The table of the run: the table name option (or "amq%Y%m%d%H%M%S") expanded with the listing time.
    QString TableName() const;

private:
    // One value of a row, kept until its transaction is committed.
    struct FieldValue {
        int type = 0; // the value type; -1 NULL
        QString text;
        int64_t number = 0;
        int date[6] = {};
    };
    using RowValues = std::vector<FieldValue>;

    struct TableColumn {
        int id = 0;
        int level = -1; // the part of the Path value, for Path columns
        QString name;
        int valueType = 0;
    };

    void Log(const QString& line);
    void LogFailure(const QString& line);
    void PrepareTable();
    bool OpenDatabase(const QString& connectionString);
    std::vector<TableColumn> TableColumns() const;
    bool PrepareInsert();
    void InsertRow(const QString& rowText);
    RowValues CurrentRow() const;
    void SetParameters(const RowValues& row, int index);
    void LogRowFailure(const QString& rowText, const OdbcDiagnostic& failure);
    void Flush();
    void StoreOneByOne();
    void CloseDatabase();

    CAmOdbcConnection m_db;
    DbmsKind m_kind = DBMS_OTHER;
    QString m_strTable;
    QString m_quote;
    QString m_strPathName; // the Path column's display name, as the listing describes it
    std::vector<TableColumn> m_columns;
    bool m_bInsertReady = false;
    bool m_bTransactions = true;
    // The rows waiting for the next execution.
    std::vector<std::pair<RowValues, QString>> m_batch;
    uint64_t m_nRowsStored = 0;
    uint64_t m_nRowsFailed = 0;
    QString m_strFailure; // why the run's rows could not be stored, empty when they could
};
