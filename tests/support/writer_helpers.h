#pragma once

#include "engine/rows/ColumnLayout.h"
#include "engine/rows/ListingDescriber.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"
#include "tests/support/writer_input.h"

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

inline const ListingOptions& OptionsOf(const CTestEngine& engine) {
    return engine.m_settings.m_options;
}
inline FileTime ListingTimeOf(const CTestEngine& engine) {
    return engine.m_counters.m_ftListingTime;
}
// The program folder as the run's factory hands it to a writer.
inline const QString& ProgramFolderOf(const CTestEngine&) {
    return Globals().m_strProgramFolder;
}
inline const CColumnCell* CellsOf(CTestEngine& engine) {
    return engine.m_row.m_cells.data();
}

// What the writer measured goes back: into the test's layout, or without one to the engine, as the row
// walk keeps it after a measuring pass.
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

// A writer fed from the engine the test fills, as the row walk feeds one.
template <class Base> using CEngineFedWriter = CFedWriter<Base, CTestEngine>;
