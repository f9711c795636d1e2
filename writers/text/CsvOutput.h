#pragma once

#include "writers/Output.h"

// Delimited text: optional header lines, a line of column names and one line per folder and file
// row, one field per enabled column in display order. Fields that hold the separator, a quote or a
// line break are quoted, their quotes doubled (RFC 4180).
class CAmCsvOutput : public CAmOutput {
public:
    CAmCsvOutput(const ListingOptions& options, FileTime listingTime);

    QString GetHeader() override;
    QString GetFileRow(const CAmListingRow& row) override;
    QString GetFolderRow(const CAmListingRow& row) override;
    QString GetFooter() override;
    bool Write(const QString& text) override;

    // One line ending in "\n"; depth -1 builds the column-name line.
    QString BuildCsvRow(int depth);

protected:
    // The blanks of the mark as one quoted field: a reader of any separator sees one blank row.
    void WriteListingMark() override;

private:
    // Appends the field of the enabled column id to the row being built.
    void AppendField(int id, int depth);

    QString m_line; // the row being built
    QString m_name; // the name cell being built
    // The path fields of the last row and the path text and depth they were built from.
    QString m_strKeptPath;
    QString m_strKeptPathFields;
    int m_nKeptPathDepth = 0;
    bool m_bPathFieldsKept = false;
};
