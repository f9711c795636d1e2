/*
 * Checks the starting state of a listing engine and its options, along with option helpers. These
 * helpers decide which columns count as checksum columns, which columns have controls on the
 * option pages and width controls, and which date and time patterns each format index gives. The
 * engine is built directly, with no worker or controller, so these tests see only its constructor
 * and plain option logic.
 */
#include "engine/run/ListingEngine.h"
#include "model/DigestSet.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

// A new engine runs in preview mode with no selection, no output path, no writer and no stop
// event, and its row cells are blank with zero widths. Only the two separators and the folder type
// name are filled in.
TEST(ListingEngineTest, FreshEngine) {
    CAmListingEngine e;
    EXPECT_EQ(e.m_settings.m_nRunMode, RUN_PREVIEW);
    EXPECT_EQ(e.m_settings.m_options.m_chThousandSep, QChar(u' '));
    EXPECT_EQ(e.m_settings.m_options.m_chDecimalSep, QChar(u'.'));
    EXPECT_TRUE(e.m_settings.m_selection.isEmpty());
    EXPECT_TRUE(e.m_settings.m_strOutputPath.isEmpty());
    EXPECT_EQ(e.m_output.m_pOutput, nullptr);
    EXPECT_EQ(e.m_services.m_hStopEvent, nullptr);
    EXPECT_FALSE(e.m_services.IsStopRequested());
    EXPECT_FALSE(e.m_settings.m_strFolderTypeName.isEmpty());
    for (const CColumnCell& cell : e.m_row.m_cells)
        EXPECT_TRUE(cell.m_strText.isEmpty());
    for (int32_t width : e.m_row.m_measuredWidths.m_columns)
        EXPECT_EQ(width, 0);
}

TEST(ListingEngineTest, EveryOptionStartsAtZeroOrEmpty) {
    CAmListingEngine e;
    const ListingOptions& o = e.m_settings.m_options;
    EXPECT_TRUE(std::all_of(o.m_columnOn.begin(), o.m_columnOn.end(), [](int v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(o.m_columnWidth.begin(), o.m_columnWidth.end(), [](int v) { return v == 0; }));
    EXPECT_EQ(o.m_nOutputType, 0);
    EXPECT_EQ(o.m_nPathDisplay, 0);
    EXPECT_EQ(o.m_bDirectoryRows, 0);
    EXPECT_EQ(o.m_bFileRows, 0);
    EXPECT_EQ(o.m_nFileSort[0], 0);
    EXPECT_EQ(o.m_fileFilter.m_nArchive, 0);
    EXPECT_TRUE(o.m_strTitle.isEmpty());
    EXPECT_TRUE(o.m_strCsvSeparator.isEmpty());
    EXPECT_TRUE(o.m_strDatePattern.isEmpty());
    EXPECT_FALSE(o.AnyChecksumColumn());
    // Apart from the two separators the engine sets, a fresh engine's options are a blank set.
    ListingOptions blank;
    blank.m_chThousandSep = QChar(u' ');
    blank.m_chDecimalSep = QChar(u'.');
    EXPECT_EQ(o, blank);
}

TEST(ListingEngineTest, ChecksumColumns) {
    ListingOptions o;
    // Turning on any one of these sampled checksum columns by itself is enough to make
    // AnyChecksumColumn true.
    for (int column : {COL_CRC32, COL_WHIRLPOOL, COL_SHA3_512}) {
        o.m_columnOn.fill(0);
        o.m_columnOn[column] = 1;
        EXPECT_TRUE(o.AnyChecksumColumn()) << column;
    }
    // With every column on except the digest columns, the answer is false, so no non-digest column
    // counts as a checksum column.
    o.m_columnOn.fill(1);
    for (int column : kDigestColumns)
        o.m_columnOn[column] = 0;
    EXPECT_FALSE(o.AnyChecksumColumn());
}

TEST(ListingOptionsTest, ColumnControls) {
    QSet<int> columns, controls;
    // No column may be listed twice, and no nonzero width control may be shared by two columns; a
    // zero widthControl means the column has no width control.
    for (const ColumnOptionControl& c : ColumnOptionControls()) {
        EXPECT_FALSE(columns.contains(c.columnId)) << c.columnId;
        columns.insert(c.columnId);
        if (c.widthControl) {
            EXPECT_FALSE(controls.contains(c.widthControl)) << c.widthControl;
            controls.insert(c.widthControl);
        }
    }
    // Every column of the option pages is listed: all but those enabled by display and output options.
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        // These columns are turned on by display or output options rather than by a check box of
        // their own, so they are left out of the control list.
        const bool byOtherOption = id == COL_COUNT || id == COL_VOLUME_LABEL || id == COL_VBR ||
                                   id == COL_FOLDER_ID || id == COL_PARENT_FOLDER_ID ||
                                   id == COL_FOLDER_LEVEL;
        EXPECT_EQ(columns.contains(id), !byOtherOption) << id;
    }
    // Columns of a fixed width have no width control.
    for (const ColumnOptionControl& c : ColumnOptionControls()) {
        const int id = c.columnId;
        // Date columns take their width from the date format, attributes have a set width, and
        // digest columns take the length of their hex text, so none of these may offer a width
        // control.
        const bool fixed = id == COL_CREATION_DATE || id == COL_LAST_WRITE_DATE ||
                           id == COL_LAST_ACCESS_DATE || id == COL_DOC_LAST_PRINTED ||
                           id == COL_DOC_CREATED || id == COL_DOC_LAST_SAVED || id == COL_YEAR ||
                           id == COL_ATTRIBUTES || DigestKindOfColumn(id) >= 0;
        EXPECT_EQ(c.widthControl == 0, fixed) << id;
    }
}

TEST(ListingOptionsTest, DateAndTimeFormats) {
    const char* dates[] = {"%Y-%m-%d", "%Y-%d-%m", "%d-%m-%Y", "%m-%d-%Y"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DatePatternForFormat(i), dates[i]);
    // An index past the four known date formats gives an empty pattern rather than failing.
    EXPECT_TRUE(DatePatternForFormat(4).isEmpty());
    EXPECT_EQ(TimePatternForFormat(0, u','), "%H:%M");
    EXPECT_EQ(TimePatternForFormat(1, u','), "%H:%M:%S");
    // Format 2 places the given decimal separator between the seconds and the fraction.
    EXPECT_EQ(TimePatternForFormat(2, u','), "%H:%M:%S,%s");
    EXPECT_EQ(TimePatternForFormat(2, u'.'), "%H:%M:%S.%s");
    // Each width is the character count of the formatted time: 5 for hours and minutes, 8 with
    // seconds, and 12, which leaves four more characters for the separator and the fraction.
    EXPECT_EQ(TimeWidthForFormat(0), 5);
    EXPECT_EQ(TimeWidthForFormat(1), 8);
    EXPECT_EQ(TimeWidthForFormat(2), 12);
}
