#pragma once

#include "writers/Output.h"

#include <QString>

#include <cstdint>

// An HTML listing: one self-contained page with a style sheet generated from the HTML options, one
// table of class "ambrelontable" (a title row and a column-names row in its head, a row per folder
// and per file, the summary in its foot) and, with "Lock table header", the scripts of the program
// folder's HtmlOutput folder. Everything taken from the listing is escaped for where it goes.
// Base of the Explorer-mode writer, which reuses its helpers.
class CAmHtmlOutput : public CAmOutput {
public:
    CAmHtmlOutput(const ListingOptions& options, FileTime listingTime);

    QString GetHeader() override;
    QString GetFileRow(const CAmListingRow& row) override;
    QString GetFolderRow(const CAmListingRow& row) override;
    QString GetFooter() override;
    // Element text with the listing's rules (entities for & " ' < >, runs of blanks kept).
    virtual QString EscapeText(QString text) const;
    // The script element that runs when the page has loaded.
    virtual QString GetScript() const;

    // The row of the cells as the row builder filled them: a file row (recordId: the record's id,
    // that of the folder for a subdirectory entry; level: the level of the folder it is listed
    // under) or a folder row (the folder's id and level). Empty, or the truncation notice, past the
    // preview limit.
    QString FileRowFor(int64_t recordId, uint32_t level);
    QString FolderRowFor(int64_t folderId, uint32_t level);

protected:
    void WriteListingMark() override;
    // Counts the row; true when it is replaced by the preview limit (the notice, or nothing).
    bool LimitPreviewRows(QString& row);
    QString GetCharsetName() const;
    QString GetTitle() const;
    QString GetTitleRowText() const;
    QString GetColumnNamesRow() const;
    // The Name cell of the current file row, backslashes doubled when asked, escaped.
    QString GetEscapedName(bool doubleBackslashes) const;
    // The escaped Name cell inside its link, when the options ask for one.
    QString GetLinkedName(int64_t recordId, bool doubleBackslashes) const;
    // Start tag of the link to the listed file or folder of the current row.
    QString MakeFileLink(bool doubleBackslashes) const;
    // Start tag of the link to a folder's own row in the page.
    QString MakeAnchorLink(int64_t recordId) const;
    QString FormatDataCell(const QString& text) const;
    // Appends what FormatDataCell gives.
    void AppendDataCell(QString& out, const QString& text) const;
    // Appends the cell (or the cells of the split path) of column id of a file row.
    void AppendFileCell(QString& row, int id, int64_t recordId, uint32_t level) const;
    // The "*.js" files of a folder of the program folder, then GetScript.
    QString EmbedScripts(const QString& folder) const;
    // Table columns the Path column takes (one per part of the split path).
    int PathPartCount() const;
    bool m_bNextRowOdd = true;
    QString m_strColSpan;
    uint32_t m_nRowCount = 0;
    QString m_rowText; // the file row being built
};
