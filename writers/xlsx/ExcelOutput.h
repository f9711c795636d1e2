#pragma once

#include "archive/ZipWriter.h"
#include "writers/Output.h"
#include "writers/xlsx/SheetSpool.h"

#include <QString>

#include <cstdint>

// An XLSX listing: the workbook template of the program folder copied to the output path, with the
// document properties and one worksheet added to the copy. Each row becomes a sheet row of inline
// strings, numbers and date serial numbers, whose cell formats the template carries by index: 1 to
// 16 for the date and time formats, 17 onwards one indent per tree depth for the Name cell. The sheet
// opens with its dimension, known only after the rows: they are kept aside and the sheet is added to
// the workbook on Close. Both parts carry the listing time as their date. The file it is given is one it
// can read back and add to (the staging never hands it a FIFO or a device).
class ExcelOutput : public CAmOutput {
public:
    ExcelOutput(const ListingOptions& options, FileTime listingTime);
    // Finishes the archive when Close was not called.
    ~ExcelOutput() override;

    bool Open(const QString& path, bool appendExtension) override;
    bool OpenFile(int fd, const QString& path) override;
    bool Write(const QString& text) override;
    QStringList Notices() const override { return m_notices; }
    QString GetHeader() override;
    QString GetFileRow(const CAmListingRow& row) override;
    QString GetFolderRow(const CAmListingRow& row) override;
    QString GetFooter() override;
    // Cell text of the sheet XML.
    QString EscapeText(QString text) const;
    // Finishes the sheet and the archive; false when the template could not be copied or any part of
    // the workbook could not be written, with ErrorText saying why.
    bool Close() override;
    bool Failed() const override;
    QString ErrorText() const override;

    // The name of the template in the program folder.
    static const QString& TemplateName();
    // Cell formats of the template for tree depths (17 is depth 0); deeper rows take the last one.
    static constexpr int kFirstDepthStyle = 17;
    static constexpr int kDepthStyles = 128;
    // Rows a spreadsheet program loads.
    static constexpr uint32_t kSheetRowLimit = 1048576;
    // Characters a spreadsheet cell holds; a longer text is cut to it, its last character kCutMark.
    static constexpr qsizetype kCellTextLimit = 32767;
    static constexpr char16_t kCutMark = u'\u2026';

    // The sheet row of the cells as the row builder filled them: depth the tree depth (-1 for the
    // column-names row), header for the column-names row, subfolder for a file row that stands for a
    // folder, name the escaped Name cell. Empty in the measuring pass and past the preview limit.
    QString BuildSheetRow(int depth, bool header, bool subfolder, const QString& name);
    QString BuildColumnList() const;

protected:
    // The mark is the archive's comment, set on Close.
    void WriteListingMark() override {}

private:
    QString BuildTextRow(const QString& text);
    QString OpenSheetRow();
    QString OpenCell(int type) const;
    static QString CloseCell(int type);
    int DateStyle() const;
    bool Measuring() const;
    bool WriteCoreProperties();
    bool WriteSheet();
    bool ReadTemplate(QByteArray& package);
    bool StartArchive(bool opened);
    ZipFileInfo PartInfo() const;
    void Fail(const QString& what, int code);

    ZipWriter m_archive;
    CAmSheetSpool m_sheet;
    int m_lastColumn = 0;            // cells of the widest row
    mutable uint32_t m_cutCells = 0; // texts cut to the cell limit
    QStringList m_notices;           // what Close found worth telling
    QString m_strPath;
    bool m_bArchiveOpen = false;
    bool m_bFailed = false;
    QString m_strError;

protected:
    uint32_t m_nRowCount = 0; // sheet rows begun
};
