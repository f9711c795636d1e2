#pragma once

#include "writers/Output.h"

#include <functional>
#include <vector>

// Plain text in fixed-width columns: "# " comment lines, a column-name line, rows padded or cut to
// the column widths (continued on further lines with "Wrap columns"), dash lines around folder rows
// and tree characters in front of names. With "Auto column widths" the first pass only measures.
class CAmTxtOutput : public CAmOutput {
public:
    CAmTxtOutput(const ListingOptions& options, FileTime listingTime);

    QString GetHeader() override;
    QString GetFileRow(const CAmListingRow& row) override;
    QString GetFolderRow(const CAmListingRow& row) override;
    QString GetFooter() override;

    // Appends the lines of one row; returns the line width (the sum of width + 1 over the visible
    // columns).
    int FormatColumns(QString& output, const std::function<QString()>& nameCallback);
    // Fits a cell text to its width for line n; grows the width instead in the measuring pass.
    QString FitCell(const QString& text, int& lineWidth, int32_t& width, int alignment, int line,
                    bool& continued) const;
    // Appends what FitCell gives, nothing in the measuring pass.
    void AppendFittedCell(QString& out, const QString& text, int& lineWidth, int32_t& width, int alignment,
                          int line, bool& continued) const;
    // The folder row lines, framed by dash lines when file rows follow and no tree is drawn.
    QString FolderRowText(const std::function<QString()>& nameCallback);

    // Tree characters in front of a Name text: the row's branch, then a bar or blanks per ancestor.
    static void DrawTreePrefix(const std::vector<bool>& branches, QString& name);

private:
    QString m_rowText; // the file row being built
    QString m_name;    // its Name cell
};
