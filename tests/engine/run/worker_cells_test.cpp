/*
 * Checks how InitColumnCells prepares a row's cells and how DescribeListing then lays out each
 * column for the engine's output pass. It covers widths from options, fixed widths, enable flags
 * tied to their options, clearing of per-row values, and the two-pass automatic width scheme. The
 * fixture gives every column a distinct option width of 100 plus its id, so a column's width shows
 * which option slot it came from. It also sets a time width of 8 for the date cases.
 */
#include "tests/support/worker_helpers.h"

#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/ListingDescriber.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class ColumnCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        for (int id = 0; id < COLUMN_COUNT; ++id)
            engine.m_settings.m_options.m_columnWidth[static_cast<size_t>(id)] = 100 + id;
        engine.m_settings.m_options.m_nTimeWidth = 8;
    }
    const CColumnCell& Cell(int id) const { return engine.m_row.m_cells[static_cast<size_t>(id)]; }
    // The layout of a column as the description of the pass gives it.
    CAmListingColumn Column(int id) {
        // The description is rebuilt on every call, so it always reflects the options and cells as
        // they are at that moment.
        return DescribeListing(engine.OutputPass()).m_columns[static_cast<size_t>(id)];
    }

    CAmListingEngine engine;
};

// Count and volume label take the name column's width, 102. Digest columns take the length of
// their hex text. Date columns are 10 characters wide, or 10 + 1 + 8 = 19 when a time of width 8
// is added. VBR and the folder columns come out at 0 here.
TEST_F(ColumnCellsTest, WidthsFromOptionsAndFixedWidths) {
    struct Case {
        int id;
        int32_t widthWithoutTime;
        int32_t widthWithTime;
    } cases[] = {
        {COL_NAME, 102, 102},
        {COL_SIZE, 105, 105},
        {COL_TYPE, 109, 109},
        {COL_COUNT, 102, 102},
        {COL_VOLUME_LABEL, 102, 102},
        {COL_CREATION_DATE, 10, 19},
        {COL_DOC_LAST_SAVED, 10, 19},
        {COL_YEAR, 10, 19},
        {COL_ATTRIBUTES, 5, 5},
        {COL_CRC32, 8, 8},
        {COL_MD5, 32, 32},
        {COL_SHA1, 40, 40},
        {COL_SHA2_256, 64, 64},
        {COL_SHA2_512, 128, 128},
        {COL_SHA3_256, 64, 64},
        {COL_SHA3_512, 128, 128},
        {COL_WHIRLPOOL, 128, 128},
        {COL_VBR, 0, 0},
        {COL_FOLDER_ID, 0, 0},
        {COL_FOLDER_LEVEL, 0, 0},
        {COL_DRIVE_VOLUME, 159, 159},
    };
    for (int showTime : {0, 1}) {
        engine.m_settings.m_options.m_bShowTimeInDates = showTime;
        // InitColumnCells must run again after each change to the options, because the layout is
        // read from what it set up.
        InitColumnCells(engine.m_row);
        for (const Case& c : cases)
            EXPECT_EQ(Column(c.id).m_nWidth, showTime ? c.widthWithTime : c.widthWithoutTime)
                << "column " << c.id << " time " << showTime;
    }
}

TEST_F(ColumnCellsTest, EnableFlagsFollowTheirOptions) {
    struct Case {
        int id;
        bool governed; // enabled by another option, not by the column's own check box
        std::function<void(ListingOptions&)> turnOn;
    } cases[] = {
        {COL_COUNT, true, [](ListingOptions& o) { o.m_bFileCountInDirRow = 1; }},
        {COL_VOLUME_LABEL, true, [](ListingOptions& o) { o.m_bVolumeLabelForDrives = 1; }},
        {COL_VBR, true, [](ListingOptions& o) { o.m_bDisplayVbr = 1; }},
        {COL_FOLDER_ID, true, [](ListingOptions& o) { o.m_bIncludeFolderInfo = 1; }},
        {COL_PARENT_FOLDER_ID, true, [](ListingOptions& o) { o.m_bIncludeFolderInfo = 1; }},
        {COL_FOLDER_LEVEL, true, [](ListingOptions& o) { o.m_bIncludeFolderInfo = 1; }},
        {COL_DRIVE_VOLUME, false, [](ListingOptions& o) { o.m_columnOn[COL_DRIVE_VOLUME] = 1; }},
        {COL_TOTAL_FILE_COUNT, false, [](ListingOptions& o) { o.m_columnOn[COL_TOTAL_FILE_COUNT] = 1; }},
        {COL_MD5, false, [](ListingOptions& o) { o.m_columnOn[COL_MD5] = 1; }},
    };
    // Governed columns start with every check box on, to show that their own box does not turn
    // them on; the other columns start from blank options.
    for (const Case& c : cases) {
        engine.m_settings.m_options = ListingOptions{};
        if (c.governed)
            engine.m_settings.m_options.m_columnOn.fill(1);
        InitColumnCells(engine.m_row);
        EXPECT_FALSE(Column(c.id).m_bEnabled) << c.id;
        c.turnOn(engine.m_settings.m_options);
        InitColumnCells(engine.m_row);
        EXPECT_TRUE(Column(c.id).m_bEnabled) << c.id;
    }
    engine.m_settings.m_options = ListingOptions{};
    InitColumnCells(engine.m_row);
    EXPECT_TRUE(Column(COL_NAME).m_bEnabled); // always
}

TEST_F(ColumnCellsTest, TextsTokensInlineFlagsAndValuesAreReset) {
    engine.m_row.m_cells[COL_SIZE].m_strValue = QStringLiteral("left over");
    engine.m_row.m_cells[COL_SIZE].m_llValue = 77;
    engine.m_row.m_cells[COL_SIZE].m_bHasValue = true;
    engine.m_settings.m_options.m_columnAlign[COL_SIZE] = ALIGN_CENTER; // set by the column order: kept
    engine.m_settings.m_options.m_columnOrder[COL_SIZE] = 9;
    engine.m_settings.m_options.m_bExtensionSeparateColumn = 1;
    InitColumnCells(engine.m_row);

    const CColumnCell& size = Cell(COL_SIZE);
    // The cell text is the column's catalogue name, while the value fields left over from an
    // earlier row are cleared.
    EXPECT_EQ(size.m_strText, Globals().Column(COL_SIZE).m_strName);
    EXPECT_EQ(Column(COL_SIZE).m_strSqlName, QStringLiteral("Size"));
    EXPECT_TRUE(size.m_strValue.isEmpty());
    EXPECT_EQ(size.m_llValue, 0);
    EXPECT_FALSE(size.m_bHasValue);
    const CAmListingDescription listing = DescribeListing(engine.OutputPass());
    // Alignment and display order come from the options and survive the reset.
    EXPECT_EQ(listing.Align(COL_SIZE), ALIGN_CENTER);
    EXPECT_EQ(listing.DisplayId(COL_SIZE), 9);
    EXPECT_EQ(Column(COL_PATH).m_strSqlName, QStringLiteral("Path"));
    EXPECT_TRUE(Column(COL_NUMBER).m_bInline);
    EXPECT_TRUE(Column(COL_PATH).m_bInline);
    // With m_bExtensionSeparateColumn set, the extension column is not inline, while the number
    // and path columns stay inline.
    EXPECT_FALSE(Column(COL_EXTENSION).m_bInline);
    EXPECT_TRUE(Column(COL_COUNT).m_bInline); // from the catalog
    EXPECT_EQ(Column(COL_CREATION_DATE).m_nType, CT_DATE);
}

// In a measuring pass every width starts at 1, so measuring can only make it larger. The writing
// pass then uses the measured width, 37 here, instead of the option width.
TEST_F(ColumnCellsTest, AutoWidthsMeasuringPassStartsFromOneAndTheWritingPassKeepsWhatItFound) {
    engine.m_settings.m_options.m_bAutoColumnWidths = 1;
    engine.m_row.m_bMeasuringPass = 1;
    InitColumnCells(engine.m_row);
    EXPECT_EQ(Column(COL_NAME).m_nWidth, 1);
    EXPECT_EQ(Column(COL_MD5).m_nWidth, 1);
    engine.m_row.m_measuredWidths.m_columns[COL_NAME] = 37; // measured

    engine.m_row.m_bMeasuringPass = 0;
    InitColumnCells(engine.m_row);
    EXPECT_EQ(Column(COL_NAME).m_nWidth, 37);

    // Without auto widths the widths come from the options, reset or not.
    engine.m_settings.m_options.m_bAutoColumnWidths = 0;
    // This measured width is set while auto widths are off to show that it is ignored; the option
    // width 102 wins.
    engine.m_row.m_measuredWidths.m_columns[COL_NAME] = 5;
    InitColumnCells(engine.m_row);
    EXPECT_EQ(Column(COL_NAME).m_nWidth, 102);
}

} // namespace
