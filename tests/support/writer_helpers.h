#pragma once

#include "engine/rows/ListingDescriber.h"
#include "engine/run/ListingEngine.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <ostream>

// An engine whose cells are prepared for one pass with the given columns enabled (Name always),
// each cell named by the catalog, aligned by it, shown in column-id order and not inline (Number,
// Path and Extension follow their "separate column" options).
std::unique_ptr<CAmListingEngine> MakeEngine(std::initializer_list<int> columns, int width = 10);
// Re-reads the display names into the cells (what a new pass does).
void ResetCellTexts(CAmListingEngine& engine);
// Empties every cell text, as a row builder leaves the cells it does not fill.
void NewRow(CAmListingEngine& engine);
// Sets the text of a cell.
void SetText(CAmListingEngine& engine, int column, const QString& text);

// A row of the given kind whose cells are the engine's.
CAmListingRow RowOfCells(CAmListingEngine& engine, CAmListingRow::Kind kind = CAmListingRow::FILE);

// Hands the writer the description the engine's state makes now, as BeginListing would, without the
// header: the column titles are its cells until Feed.
template <class Writer> void Describe(Writer& writer, CAmListingEngine& engine) {
    writer.SetListing(DescribeListing(engine.OutputPass()));
}
// The same, then the engine's cells as the row to write, of the given kind.
template <class Writer>
void Feed(Writer& writer, CAmListingEngine& engine, CAmListingRow::Kind kind = CAmListingRow::FILE) {
    Describe(writer, engine);
    writer.UseRow(RowOfCells(engine, kind));
}
// What the writer measured goes back to the engine, as the row walk keeps it after a measuring pass.
template <class Writer> void KeepWidths(const Writer& writer, CAmListingEngine& engine) {
    KeepMeasuredWidths(engine.OutputPass(), writer.MeasuredWidths());
}

// A writer fed from the engine the test fills, as the row walk feeds one: rows get the engine's cells.
// Until BeginListing, every call describes the listing the engine holds at that moment and hands what
// the writer measured back to it.
template <class Base> class CEngineFedWriter : public Base {
public:
    explicit CEngineFedWriter(CAmListingEngine& engine)
        : Base(engine.m_settings.m_options, engine.m_counters.m_ftListingTime), m_engine(engine) {
        Describe(*this, engine);
    }

    bool BeginListing(const CAmListingDescription& listing) override {
        m_begun = true;
        return Base::BeginListing(listing);
    }
    // BeginListing with the description the engine makes now.
    bool BeginListing() { return BeginListing(DescribeListing(m_engine.OutputPass())); }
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

    CAmListingEngine& m_engine;
    bool m_begun = false;
};

// Readable QString values in test failures.
void PrintTo(const QString& text, std::ostream* os);
