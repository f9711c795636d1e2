#pragma once

#include "engine/rows/ColumnLayout.h"
#include "engine/rows/ListingDescriber.h"
#include "engine/run/ListingEngine.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <ostream>

// An engine for a writer test. With a layout of its own, the writer gets the layout of the columns and
// the widths of the path levels the test gives it; without, the layout the row walk makes from the
// options.
struct CTestEngine : CAmListingEngine {
    bool m_bOwnLayout = false;
    ColumnLayout m_layout;
    QList<int32_t> m_pathLevelWidths;
};

// An engine whose layout has the given columns enabled (Name always), each column named by the
// catalog, aligned by it, shown in column-id order and not inline (Number, Path and Extension follow
// their "separate column" options); its cells hold the display names.
std::unique_ptr<CTestEngine> MakeEngine(std::initializer_list<int> columns, int width = 10);
// Re-reads the display names into the layout and the cells (what a new pass does).
void ResetCellTexts(CTestEngine& engine);
// The description the engine's state makes now, with the test's layout.
CAmListingDescription DescribeForTest(CTestEngine& engine);
// Empties every cell text, as a row builder leaves the cells it does not fill.
void NewRow(CAmListingEngine& engine);
// Sets the text of a cell.
void SetText(CAmListingEngine& engine, int column, const QString& text);

// A row of the given kind whose cells are the engine's.
CAmListingRow RowOfCells(CAmListingEngine& engine, CAmListingRow::Kind kind = CAmListingRow::FILE);

// Hands the writer the description the engine's state makes now, as BeginListing would, without the
// header: the column titles are its cells until Feed.
template <class Writer> void Describe(Writer& writer, CTestEngine& engine) {
    writer.SetListing(DescribeForTest(engine));
}
// The same, then the engine's cells as the row to write, of the given kind.
template <class Writer>
void Feed(Writer& writer, CTestEngine& engine, CAmListingRow::Kind kind = CAmListingRow::FILE) {
    Describe(writer, engine);
    writer.UseRow(RowOfCells(engine, kind));
}
// What the writer measured becomes the test's layout, as the row walk lays out the pass after a
// measuring pass by it.
template <class Writer> void KeepWidths(const Writer& writer, CTestEngine& engine) {
    const CAmColumnWidths widths = writer.MeasuredWidths();
    if (!engine.m_bOwnLayout) {
        KeepMeasuredWidths(engine.OutputPass(), widths);
        return;
    }
    for (size_t id = 0; id < widths.m_columns.size(); ++id)
        engine.m_layout[id].m_nWidth = widths.m_columns[id];
    engine.m_pathLevelWidths = widths.m_pathLevels;
}

// A writer fed from the engine the test fills, as the row walk feeds one: rows get the engine's cells.
// Until BeginListing, every call describes the listing the engine holds at that moment and hands what
// the writer measured back to it.
template <class Base> class CEngineFedWriter : public Base {
public:
    explicit CEngineFedWriter(CTestEngine& engine)
        : Base(engine.m_settings.m_options, engine.m_counters.m_ftListingTime), m_engine(engine) {
        Describe(*this, engine);
    }

    bool BeginListing(const CAmListingDescription& listing) override {
        m_begun = true;
        return Base::BeginListing(listing);
    }
    // BeginListing with the description the engine makes now.
    bool BeginListing() { return BeginListing(DescribeForTest(m_engine)); }
    QString GetHeader() override {
        if (!m_begun)
            Describe(*this, m_engine);
        const QString header = Base::GetHeader();
        Kept();
        return header;
    }
    QString GetFooter() override {
        if (!m_begun)
            Describe(*this, m_engine);
        return Base::GetFooter();
    }
    QString GetFileRow(const CAmListingRow& row) override {
        return Fed(row, [this](const CAmListingRow& fed) { return Base::GetFileRow(fed); });
    }
    QString GetFolderRow(const CAmListingRow& row) override {
        return Fed(row, [this](const CAmListingRow& fed) { return Base::GetFolderRow(fed); });
    }
    // The engine's cells as the row the next texts are built from.
    void Take(CAmListingRow::Kind kind = CAmListingRow::FILE) {
        if (m_begun)
            this->UseRow(RowOfCells(m_engine, kind));
        else
            Feed(*this, m_engine, kind);
    }
    const CAmListingDescription& Layout() const { return this->m_listing; }
    // The header's texts by column id.
    const std::array<CColumnCell, COLUMN_COUNT>& Titles() const { return this->m_titles; }

protected:
    // The row with the engine's cells, as the base writes it.
    template <class Build> QString Fed(const CAmListingRow& row, Build build) {
        CAmListingRow fed = row;
        fed.m_pCells = m_engine.m_row.m_cells.data();
        if (!m_begun)
            Describe(*this, m_engine);
        const QString text = build(fed);
        Kept();
        return text;
    }
    void Kept() {
        if (!m_begun)
            KeepWidths(*this, m_engine);
    }

    CTestEngine& m_engine;
    bool m_begun = false;
};

// Readable QString values in test failures.
void PrintTo(const QString& text, std::ostream* os);
