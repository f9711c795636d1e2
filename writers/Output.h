#pragma once

#include "engine/rows/ListingWriter.h"
#include "model/ColumnCatalog.h"
#include "model/ColumnCell.h"
#include "writers/OutputFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class CAmListingEngine;
struct ListingOptions;

// The base of every listing writer. A writer lives for one output pass and one output file: the
// factory creates and opens it, the listing generator calls BeginListing, hands every row to it
// (BeginRow, the cells filled, GetFileRow or GetFolderRow, Write) and calls EndListing; Close then
// finishes the file and stamps it with the listing time.
class CAmOutput : public CAmListingWriter {
public:
    explicit CAmOutput(CAmListingEngine& engine);
    virtual ~CAmOutput();

    void BeginRow() override {}
    // Writes the text as it stands; true when there is no open file.
    bool Write(const QString& text) override;
    // Opens the output file (with the default extension appended when asked).
    bool Open(const QString& path, bool appendExtension) override;
    virtual QString GetHeader() = 0;
    virtual QString GetFooter() = 0;

    bool BeginListing() override;
    bool EndListing() override;
    // Finishes the output file: flushed, stamped with the listing time, closed. False when the file
    // could not be opened or written in full. Derived writers that finish a container first
    // override it and call the base at the end.
    bool Close() override;

    // What went wrong with the output file (open refused, disk full, ...), empty when nothing did.
    bool Failed() const override { return m_file.Failed(); }
    QString ErrorText() const override { return m_file.ErrorText(); }
    // Per-folder listing files replace only files this program wrote.
    void SetReplaceOwnFilesOnly(bool ownOnly) override { m_replaceOwnOnly = ownOnly; }
    bool RefusedForeignFile() const override { return m_file.RefusedForeignFile(); }
    QString DefaultExtension() const { return m_strDefaultExtension; }

    // Rows past which a preview (HTML, XLSX) shows only the truncation notice.
    static constexpr uint32_t kPreviewRowLimit = 10000;

    QString BuildNameCell() const;
    // Appends what BuildNameCell gives to text.
    void AppendNameCell(QString& text) const;
    QString BuildFolderNameCell() const;
    QString BuildPathAndName() const;
    void AppendPathAndName(QString& text) const;
    QString BuildPathCells(std::function<QString(const QString&)> partCallback) const;

protected:
    const ListingOptions& Options() const;
    CColumnCell& Cell(int id) const { return m_pCells[id]; }
    // Appends the row's column texts in display order, leaving out the first character of the first one
    // shown (its leading separator), then a line feed.
    void AppendColumnTexts(QString& line) const;

    CAmListingEngine* m_pEngine;
    std::array<QString, COLUMN_COUNT> m_columnTexts; // per-column scratch texts of the row being built
    QString m_strDefaultExtension;
    CAmOutputFile m_file;
    CColumnCell* m_pCells;
    bool m_replaceOwnOnly = false;
};
