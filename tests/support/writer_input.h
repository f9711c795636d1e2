#pragma once

#include "model/ColumnCatalog.h"
#include "model/ColumnCell.h"
#include "model/ListingOptions.h"
#include "model/writer/ListingColumn.h"
#include "model/writer/ListingDescription.h"
#include "model/writer/ListingRow.h"

#include <QList>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

// A listing as a writer gets it, made by the test without an engine: the options, the layout of the
// columns, what else the description tells and the cells of the row to write.
struct CWriterInput {
    ListingOptions m_options;
    std::array<CAmListingColumn, COLUMN_COUNT> m_layout;
    std::array<CColumnCell, COLUMN_COUNT> m_cells;
    QList<int32_t> m_pathLevelWidths;
    int32_t m_nRunMode = 0;
    int32_t m_nMaxDisplayDepth = 0;
    int32_t m_nDisplayedLevels = 0;
    bool m_bMeasuringPass = false;
    QString m_strListingTime;
    QString m_strSummaryLine;
    std::vector<CAmFolderNode> m_folderTree;
    FileTime m_ftListingTime = 0;
    QString m_strProgramFolder; // where the writer reads templates, scripts and style sheets
};

// A listing with the given columns enabled (Name always), each column named by the catalog, aligned by
// it, shown in column-id order and not inline (Number, Path and Extension follow their "separate
// column" options), every column the given width; its cells hold the display names.
std::unique_ptr<CWriterInput> MakeInput(std::initializer_list<int> columns, int width = 10);
// The options and the layout of such a listing (the cells left alone).
void SetUpColumns(ListingOptions& o, std::array<CAmListingColumn, COLUMN_COUNT>& layout,
                  std::initializer_list<int> columns, int width);
// Re-reads the display names into the layout and the cells (what a new pass does).
void ResetCellTexts(CWriterInput& input);
// The description of the listing: the title is the options' as it stands, the words of the program
// line those of the loaded language.
CAmListingDescription DescribeForTest(CWriterInput& input);
// Empties every cell text, as a row builder leaves the cells it does not fill.
void NewRow(CWriterInput& input);
// Sets the text of a cell.
void SetText(CWriterInput& input, int column, const QString& text);
// A row of the given kind whose cells are the input's.
CAmListingRow RowOfCells(CWriterInput& input, CAmListingRow::Kind kind = CAmListingRow::FILE);

inline const ListingOptions& OptionsOf(const CWriterInput& input) {
    return input.m_options;
}
inline FileTime ListingTimeOf(const CWriterInput& input) {
    return input.m_ftListingTime;
}
inline const QString& ProgramFolderOf(const CWriterInput& input) {
    return input.m_strProgramFolder;
}
inline const CColumnCell* CellsOf(CWriterInput& input) {
    return input.m_cells.data();
}

// Hands the writer the description the source makes now, as BeginListing would, without the header:
// the column titles are its cells until Feed.
template <class Writer, class Source> void Describe(Writer& writer, Source& source) {
    writer.SetListing(DescribeForTest(source));
}
// The same, then the source's cells as the row to write, of the given kind.
template <class Writer, class Source>
void Feed(Writer& writer, Source& source, CAmListingRow::Kind kind = CAmListingRow::FILE) {
    Describe(writer, source);
    writer.UseRow(RowOfCells(source, kind));
}
// What the writer measured becomes the input's layout, as the pass after a measuring pass is laid out.
template <class Writer> void KeepWidths(const Writer& writer, CWriterInput& input) {
    const CAmColumnWidths widths = writer.MeasuredWidths();
    for (size_t id = 0; id < widths.m_columns.size(); ++id)
        input.m_layout[id].m_nWidth = widths.m_columns[id];
    input.m_pathLevelWidths = widths.m_pathLevels;
}

// A writer fed from the listing the test fills, as the row walk feeds one: rows get the source's cells.
// Until BeginListing, every call describes the listing the source holds at that moment and hands what
// the writer measured back to it.
template <class Base, class Source = CWriterInput> class CFedWriter : public Base {
public:
    explicit CFedWriter(Source& source) : Base(OptionsOf(source), ListingTimeOf(source)), m_source(source) {
        this->SetProgramFolder(ProgramFolderOf(source));
        Describe(*this, source);
    }

    bool BeginListing(const CAmListingDescription& listing) override {
        m_begun = true;
        return Base::BeginListing(listing);
    }
    // BeginListing with the description the source makes now.
    bool BeginListing() { return BeginListing(DescribeForTest(m_source)); }
    QString GetHeader() override {
        if (!m_begun)
            Describe(*this, m_source);
        const QString header = Base::GetHeader();
        Kept();
        return header;
    }
    QString GetFooter() override {
        if (!m_begun)
            Describe(*this, m_source);
        return Base::GetFooter();
    }
    QString GetFileRow(const CAmListingRow& row) override {
        return Fed(row, [this](const CAmListingRow& fed) { return Base::GetFileRow(fed); });
    }
    QString GetFolderRow(const CAmListingRow& row) override {
        return Fed(row, [this](const CAmListingRow& fed) { return Base::GetFolderRow(fed); });
    }
    // The source's cells as the row the next texts are built from.
    void Take(CAmListingRow::Kind kind = CAmListingRow::FILE) {
        if (m_begun)
            this->UseRow(RowOfCells(m_source, kind));
        else
            Feed(*this, m_source, kind);
    }
    const CAmListingDescription& Layout() const { return this->m_listing; }
    // The header's texts by column id.
    const std::array<CColumnCell, COLUMN_COUNT>& Titles() const { return this->m_titles; }

protected:
    // The row with the source's cells, as the base writes it.
    template <class Build> QString Fed(const CAmListingRow& row, Build build) {
        CAmListingRow fed = row;
        fed.m_pCells = CellsOf(m_source);
        if (!m_begun)
            Describe(*this, m_source);
        const QString text = build(fed);
        Kept();
        return text;
    }
    void Kept() {
        if (!m_begun)
            KeepWidths(*this, m_source);
    }

    Source& m_source;
    bool m_begun = false;
};

// Readable QString values in test failures.
void PrintTo(const QString& text, std::ostream* os);
