#pragma once

#include "model/ColumnCatalog.h"
#include "model/ColumnCell.h"
#include "model/writer/ListingWriter.h"
#include "writers/OutputFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

struct ListingOptions;

// The base of every listing writer. A writer lives for one output pass and one output file: the
// factory creates and opens it, the listing generator calls BeginListing with the description of the
// listing, hands every row to it (GetFileRow or GetFolderRow, Write) and calls EndListing; Close then
// finishes the file and stamps it with the listing time.
class CAmOutput : public CAmListingWriter {
public:
    // The options and the listing time are those of the run; the options outlive the writer.
    CAmOutput(const ListingOptions& options, FileTime listingTime);
    virtual ~CAmOutput();

    // Writes the text as it stands; true when there is no open file.
    bool Write(const QString& text) override;
    // Opens the output file (with the default extension appended when asked).
    bool Open(const QString& path, bool appendExtension) override;
    bool OpenFile(int fd, const QString& path) override;
    virtual QString GetHeader() = 0;
    virtual QString GetFooter() = 0;

    bool BeginListing(const CAmListingDescription& listing) override;
    // Takes the description of the listing as BeginListing does, without writing the header.
    void SetListing(const CAmListingDescription& listing);
    bool EndListing() override;
    // Finishes the output file: flushed, stamped with the listing time, closed. False when the file
    // could not be opened or written in full. Derived writers that finish a container first
    // override it and call the base at the end.
    bool Close() override;

    // What went wrong with the output file (open refused, disk full, ...), empty when nothing did.
    bool Failed() const override { return m_file.Failed(); }
    QString ErrorText() const override { return m_file.ErrorText(); }
    // Per-folder listing files replace only files this program wrote.
    QString DefaultExtension() const { return m_strDefaultExtension; }
    // The program's folder, where the templates, scripts and style sheets of a listing are read from
    // (without a trailing separator); the factory sets it before the writer reads any of them.
    void SetProgramFolder(const QString& folder) { m_strProgramFolder = folder; }
    CAmColumnWidths MeasuredWidths() const override;

    // Rows past which a preview (HTML, XLSX) shows only the truncation notice.
    static constexpr uint32_t kPreviewRowLimit = 10000;

    QString BuildNameCell() const;
    // Appends what BuildNameCell gives to text.
    void AppendNameCell(QString& text) const;
    QString BuildFolderNameCell() const;
    QString BuildPathAndName() const;
    void AppendPathAndName(QString& text) const;
    QString BuildPathCells(std::function<QString(const QString&)> partCallback) const;

    // The cells the next texts are built from: a row's, or the column titles for the header.
    void UseRow(const CAmListingRow& row);
    void UseColumnTitles();

protected:
    // Ends a listing whose file cannot carry the listing mark as an attribute with the mark, in the
    // form this writer's type lets pass unseen.
    virtual void WriteListingMark();
    const ListingOptions& Options() const { return m_options; }
    bool MeasuringPass() const { return m_listing.m_bMeasuringPass; }
    // The layout of a column by id (width, whether shown); measuring widens its copy here.
    CAmListingColumn& Column(int id) { return m_listing.m_columns[static_cast<size_t>(id)]; }
    const CAmListingColumn& Column(int id) const { return m_listing.m_columns[static_cast<size_t>(id)]; }
    // The column id shown at a position.
    int DisplayId(int position) const { return m_listing.DisplayId(position); }
    // The text and values of a column in the row being written.
    const CColumnCell& Cell(int id) const { return m_pCells[id]; }
    // Appends the row's column texts in display order, leaving out the first character of the first one
    // shown (its leading separator), then a line feed.
    void AppendColumnTexts(QString& line) const;

    const ListingOptions& m_options;
    FileTime m_ftListingTime;
    // The listing as BeginListing described it, with the widths as this writer lays them out.
    CAmListingDescription m_listing;
    // The header's texts by column id: the titles as this writer shows them.
    std::array<CColumnCell, COLUMN_COUNT> m_titles;
    std::array<QString, COLUMN_COUNT> m_columnTexts; // per-column scratch texts of the row being built
    QString m_strDefaultExtension;
    QString m_strProgramFolder;
    CAmOutputFile m_file;
    const CColumnCell* m_pCells;
    bool m_bSubfolderRow = false;
};
