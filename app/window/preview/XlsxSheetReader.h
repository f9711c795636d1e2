#pragma once

#include <QString>

#include <vector>

// Reads the first worksheet of an XLSX workbook through the program's ZIP reader: shared strings, inline
// strings, numbers, booleans and formula results, as text. Rows and columns beyond the format's limits
// are not read: the sheet is read up to its last row that can be shown. Its parts are read as
// CAmXlsxPartStream reads them (predefined entities and character references are decoded; a document
// type, another encoding than UTF-8 or UTF-16, and shapes no workbook has are refused).
class CAmXlsxSheetReader {
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    // One cell: row and column from 0.
    struct Cell {
        int row;
        int column;
        QString text;
    };

    // False with errorText set when the file is no workbook that can be read.
    bool Read(const QString& path, QString* errorText = nullptr);

    const std::vector<Cell>& Cells() const { return m_cells; }
    int RowCount() const { return m_nRows; }
    int ColumnCount() const { return m_nColumns; }
    const QString& SheetName() const { return m_strSheetName; }

    // "B12" as row 11, column 1; false when the text is no cell reference within the limits.
    static bool ParseReference(QStringView reference, int& row, int& column);

private:
    std::vector<Cell> m_cells;
    int m_nRows = 0;
    int m_nColumns = 0;
    QString m_strSheetName;
};
