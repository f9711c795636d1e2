/*
 * Checks the option table and the path from option state to engine settings. Every table entry is
 * walked with a default CAmOptionState to check its id, its range and its radio group, and each
 * check box's fill is applied to find which column it switches. Collect runs CollectOptions on a
 * state into a fresh engine's options and into document options. The tests therefore set controls,
 * call UpdateEnabling where a rule needs it, and read back what the engine would get. Element
 * records, MulDiv rounding and ColumnList parsing, migration and removal are checked on literal
 * strings.
 */
#include "engine/run/ListingEngine.h"
#include "model/ColumnCatalog.h"
#include "options/model/ColumnList.h"
#include "options/model/DocumentOptions.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

TEST(OptionTable, EveryControlOnceWithAUsableDefault) {
    // Holds the ids seen so far; insert's second member is false for an id already present, which
    // flags a duplicate entry.
    std::set<int> ids;
    for (const OptionDef& def : OptionTable()) {
        SCOPED_TRACE(def.id);
        EXPECT_TRUE(ids.insert(def.id).second) << "listed twice";
        // A fresh state holds only defaults, so each value checked here is the control's default.
        const CAmOptionState state;
        const int v = state.Int(def.id);
        // Only spin edits and drop lists carry a range; a default outside minimum..maximum fails
        // here.
        if (def.kind == OptionKind::SpinEdit || def.kind == OptionKind::DropList) {
            EXPECT_TRUE(v >= def.minimum && v <= def.maximum) << v;
        }
        if (def.kind == OptionKind::Radio) {
            // A radio group's default must check one radio; a RadioIndex below zero means no radio
            // of the group is checked.
            EXPECT_GE(state.RadioIndex(def.groupFirst), 0);
        }
    }
    // The seven pages of options with engine fields, the program page and the folder pane are all there.
    EXPECT_GT(ids.size(), 300u);
    // These ids must appear in the table whatever else it holds.
    for (int id : {1366, 1724, 1402, 1425, 1234, 1246, 1411, 1713, 1416, 1204, 1686, 1410, 1494, 1651, 1708,
                   1442, 1714, 1208})
        EXPECT_TRUE(ids.count(id)) << id;
}

// A drop-down list always has one of its items selected: an index it lacks (-1 included, which no list
// holds for "none") collects as the list's default, and every item it has as itself.
TEST(OptionTable, DropDownListsCollectOnlyTheirItems) {
    int lists = 0;
    for (const OptionDef& def : OptionTable()) {
        if (def.kind != OptionKind::DropList)
            continue;
        SCOPED_TRACE(def.id);
        ++lists;
        // Indices start at 0, and a maximum above 0 means every list has at least two items.
        EXPECT_EQ(def.minimum, 0);
        EXPECT_GT(def.maximum, 0);
        // The value a default state collects for this list; every out-of-range index must fall
        // back to it.
        const int fallback = CAmOptionState().CollectedInt(def);
        // -1, one past the last item and a negative number are each outside 0..maximum.
        for (const QString& bad :
             {QStringLiteral("-1"), QString::number(def.maximum + 1), QStringLiteral("-7")}) {
            CAmOptionState state;
            state.SetValue(def.id, bad);
            EXPECT_EQ(state.CollectedInt(def), fallback) << bad.toStdString();
        }
        // Both ends of the range pass through unchanged: a list with maximum 4 collects 0 as 0 and
        // 4 as 4.
        for (const int index : {0, def.maximum}) {
            CAmOptionState state;
            state.SetInt(def.id, index);
            EXPECT_EQ(state.CollectedInt(def), index);
        }
    }
    // Counted so that a table without any drop list cannot pass by checking nothing.
    EXPECT_GT(lists, 0);
}

// Each column of the option pages is shown by a check box of its own; the others follow display and output
// options.
TEST(OptionTable, EachColumnHasOneCheckBox) {
    const CAmOptionState state;
    std::map<int, int> boxOfColumn;
    for (const OptionDef& def : OptionTable()) {
        // Only check boxes with a fill function can set a column.
        if (def.kind != OptionKind::CheckBox || !def.fill)
            continue;
        // Fresh options for each box, filled once with the box cleared and once ticked; a column
        // whose on-flag differs between the two is the one this box controls.
        ListingOptions off, on;
        CAmDocumentOptions document;
        def.fill.Apply(off, document, state, def.id, 0);
        def.fill.Apply(on, document, state, def.id, 1);
        for (int id = 0; id < COLUMN_COUNT; ++id)
            if (off.m_columnOn[static_cast<size_t>(id)] != on.m_columnOn[static_cast<size_t>(id)]) {
                // emplace keeps the first box for a column and returns added as false for a second
                // box, so the message reports both ids.
                const auto [box, added] = boxOfColumn.emplace(id, def.id);
                EXPECT_TRUE(added) << "column " << id << " shown by " << box->second << " and " << def.id;
            }
    }
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        // These six columns are switched by options other than a check box, so they must have no
        // box, while each other column has exactly one.
        const bool byOtherOption = id == COL_COUNT || id == COL_VOLUME_LABEL || id == COL_VBR ||
                                   id == COL_FOLDER_ID || id == COL_PARENT_FOLDER_ID ||
                                   id == COL_FOLDER_LEVEL;
        EXPECT_EQ(boxOfColumn.count(id) == 1, !byOtherOption) << id;
    }
}

// Keeps the engine and the document options that CollectOptions fills side by side for one test.
struct Collected {
    CAmListingEngine engine;
    CAmDocumentOptions doc;
};

// Builds a fresh pair and writes the whole state into the engine's m_settings.m_options and into
// the document options; the caller reads the results through the returned pointer.
std::unique_ptr<Collected> Collect(const CAmOptionState& state) {
    auto c = std::make_unique<Collected>();
    CollectOptions(state, c->engine.m_settings.m_options, c->doc);
    return c;
}

// Only the separators are set, to index 1 for thousands and index 0 for decimals, which collect as
// a space and a dot; every other value is the table's default.
TEST(OptionCollect, DefaultsReachTheEngine) {
    CAmOptionState state;
    state.SetInt(IDC_THOUSAND_SEPARATOR, 1);
    state.SetInt(IDC_DECIMAL_SEPARATOR, 0);
    const auto c = Collect(state);
    const ListingOptions& o = c->engine.m_settings.m_options;
    EXPECT_EQ(o.m_nOutputType, OUTPUT_HTML);
    EXPECT_EQ(o.m_nEncoding, 1);
    EXPECT_EQ(o.m_strTitle, QStringLiteral("Ambrelon listing"));
    for (int column : {COL_NAME, COL_EXTENSION, COL_SIZE, COL_LAST_WRITE_DATE, COL_ATTRIBUTES})
        EXPECT_EQ(o.m_columnOn[column], 1) << column;
    for (int column : {COL_NUMBER, COL_PATH, COL_TYPE, COL_OWNER, COL_CRC32, COL_DOC_TITLE, COL_WIDTH})
        EXPECT_EQ(o.m_columnOn[column], 0) << column;
    // Widths come from their spin defaults even for columns that are off, as for the path column
    // here.
    EXPECT_EQ(o.m_columnWidth[COL_PATH], 60);
    EXPECT_EQ(o.m_columnWidth[COL_SIZE], 14);
    EXPECT_EQ(o.m_nFileSort[0], COL_NAME);
    // Only the first file sort key is set by default; the second stays kNotSorted.
    EXPECT_EQ(o.m_nFileSort[1], kNotSorted);
    EXPECT_EQ(o.m_nDirSort[0], COL_NAME);
    EXPECT_EQ(o.m_chThousandSep, QChar(u' '));
    EXPECT_EQ(o.m_chDecimalSep, QChar(u'.'));
    EXPECT_EQ(o.m_strDatePattern.isEmpty(), false);
    EXPECT_EQ(o.m_strTimePattern, QStringLiteral("%H:%M"));
    // The time field's width matches what the pattern prints, HH:MM, five characters.
    EXPECT_EQ(o.m_nTimeWidth, 5);
    EXPECT_EQ(o.m_strCsvSeparator, QStringLiteral(";"));
    EXPECT_EQ(o.m_strListingName, QStringLiteral("_thisdir"));
    EXPECT_EQ(o.m_fileFilter.m_strInclude, QStringLiteral("*.*"));
    EXPECT_EQ(o.m_fileFilter.m_nDateKind, 1);
    EXPECT_EQ(o.m_fileFilter.m_nArchive, TRI_IGNORED);
    EXPECT_EQ(o.m_dirFilter.m_nSizeLess, 1);
    EXPECT_EQ(o.m_dirFilter.m_bTotalSize, 0); // ticked but disabled without a size limit
    EXPECT_EQ(o.m_bDirectoryRows, 1);
    EXPECT_EQ(o.m_bFileCountInDirRow, 1);
    EXPECT_EQ(o.m_bLimitHtmlPreview, 1);
    EXPECT_EQ(o.m_clrBackground, 0xFFFFFFu);
    EXPECT_EQ(o.m_nFrameWidth, 1);
    EXPECT_EQ(o.m_htmlStyles[HTML_HEADER].m_nFontSize, 10);
    EXPECT_EQ(o.m_htmlStyles[HTML_HEADER].m_font.m_nWeight, 700);
    EXPECT_EQ(o.m_htmlStyles[HTML_HEADER].m_clrBackground, 0xBA7E0Au);
    EXPECT_EQ(o.m_htmlStyles[HTML_ODD_ROW].m_clrText, 0xA47806u);
    EXPECT_EQ(o.m_htmlStyles[HTML_EVEN_ROW].m_font.m_strFaceName, QStringLiteral("Tahoma"));
    EXPECT_EQ(c->doc.m_bAutoRefresh, 1);
    EXPECT_EQ(c->doc.m_bSaveOnExit, 1);
    // Column order: catalog order with catalog alignments.
    EXPECT_EQ(c->engine.m_settings.m_options.m_columnOrder[5], 5);
    EXPECT_EQ(c->engine.m_settings.m_options.m_columnAlign[COL_SIZE], ALIGN_RIGHT);
}

// Each case starts from a fresh default state, changes a few controls and reads one collected
// field, so each case shows how one enabling rule gates a value on its way from the state to the
// engine.
TEST(OptionCollect, EnablingRulesGateTheirBoxes) {
    using Set = std::function<void(CAmOptionState&)>;
    using Get = std::function<int(const ListingOptions&)>;
    const struct {
        const char* name;
        Set set;
        Get get;
        int expected;
    } cases[] = {
        {"Explorer mode forces directory rows",
         [](CAmOptionState& s) {
             // The Explorer mode cases call UpdateEnabling after setting the boxes, so the value
             // Explorer mode forces is already in the state when it is collected.
             s.SetInt(IDC_DIRECTORY_ROWS, 0);
             s.SetInt(IDC_EXPLORER_MODE, 1);
             s.UpdateEnabling();
         },
         [](const ListingOptions& o) { return o.m_bDirectoryRows; }, 1},
        {"Explorer mode leaves files together off",
         [](CAmOptionState& s) {
             s.SetInt(IDC_DIRECTORY_ROWS, 0);
             s.SetInt(IDC_FILES_TOGETHER, 1);
             s.SetInt(IDC_EXPLORER_MODE, 1);
             s.UpdateEnabling();
         },
         [](const ListingOptions& o) { return o.m_bFilesAllTogether; }, 0},
        {"directory rows off without Explorer mode",
         [](CAmOptionState& s) { s.SetInt(IDC_DIRECTORY_ROWS, 0); },
         [](const ListingOptions& o) { return o.m_bDirectoryRows; }, 0},
        {"files together counts only without directory rows",
         [](CAmOptionState& s) { s.SetInt(IDC_FILES_TOGETHER, 1); },
         [](const ListingOptions& o) { return o.m_bFilesAllTogether; }, 0},
        {"files together without directory rows",
         [](CAmOptionState& s) {
             s.SetInt(IDC_FILES_TOGETHER, 1);
             s.SetInt(IDC_DIRECTORY_ROWS, 0);
         },
         [](const ListingOptions& o) { return o.m_bFilesAllTogether; }, 1},
        {"wrap columns disabled by auto widths",
         [](CAmOptionState& s) {
             // Auto widths and wrap columns are set under text output, so the wrap is dropped
             // because of auto widths rather than because of the output type.
             s.CheckRadio(IDC_TYPE_TEXT);
             s.SetInt(IDC_AUTO_WIDTHS, 1);
             s.SetInt(IDC_WRAP_COLUMNS, 1);
         },
         [](const ListingOptions& o) { return o.m_bWrapColumns; }, 0},
        {"folder information needs the database type",
         [](CAmOptionState& s) {
             s.CheckRadio(IDC_TYPE_CSV);
             s.SetInt(IDC_FOLDER_INFORMATION, 1);
         },
         [](const ListingOptions& o) { return o.m_bIncludeFolderInfo; }, 0},
        {"folder information with the database type",
         [](CAmOptionState& s) {
             s.CheckRadio(IDC_TYPE_DATABASE);
             s.SetInt(IDC_FOLDER_INFORMATION, 1);
         },
         [](const ListingOptions& o) { return o.m_bIncludeFolderInfo; }, 1},
        {"hide empty parents off while drawing the tree",
         [](CAmOptionState& s) {
             s.SetInt(IDC_HIDE_EMPTY_DIRS, 1);
             s.SetInt(IDC_HIDE_EMPTY_PARENTS, 1);
             s.SetInt(IDC_DRAW_TREE, 1);
         },
         [](const ListingOptions& o) { return o.m_bHideEmptyParentDirs; }, 0},
        {"apply to total size with a size limit", [](CAmOptionState& s) { s.SetInt(IDC_DIR_MORE_THAN, 1); },
         [](const ListingOptions& o) { return o.m_dirFilter.m_bTotalSize; }, 1},
        {"split path needs the path column",
         [](CAmOptionState& s) {
             // Without the path column ticked, split path collects as 0 even though it and
             // path-separate are both ticked.
             s.SetInt(IDC_PATH_SEPARATE, 1);
             s.SetInt(IDC_SPLIT_PATH, 1);
         },
         [](const ListingOptions& o) { return o.m_bSplitPath; }, 0},
        {"split path with the path column in its own column",
         [](CAmOptionState& s) {
             s.SetInt(IDC_COL_PATH, 1);
             s.SetInt(IDC_PATH_SEPARATE, 1);
             s.SetInt(IDC_SPLIT_PATH, 1);
         },
         [](const ListingOptions& o) { return o.m_bSplitPath; }, 1},
        {"HTML options off for CSV",
         [](CAmOptionState& s) {
             s.CheckRadio(IDC_TYPE_CSV);
             s.SetInt(IDC_LINKS_TO_FILES, 1);
         },
         [](const ListingOptions& o) { return o.m_bLinksToFiles; }, 0},
        {"Name is always copied", [](CAmOptionState& s) { s.SetInt(IDC_COL_NAME, 0); },
         [](const ListingOptions& o) { return o.m_columnOn[COL_NAME]; }, 0},
        {"widths are copied whatever the output type",
         [](CAmOptionState& s) { s.SetValue(1726, QStringLiteral("77")); },
         [](const ListingOptions& o) { return o.m_columnWidth[COL_PATH]; }, 77},
        {"spin values are kept in their range",
         [](CAmOptionState& s) { s.SetValue(1726, QStringLiteral("999999")); },
         [](const ListingOptions& o) { return o.m_columnWidth[COL_PATH]; }, 2048},
        {"not sorted first key", [](CAmOptionState& s) { s.SetInt(IDC_FILE_SORT1, 0); },
         [](const ListingOptions& o) { return o.m_nFileSort[0]; }, kNotSorted},
        {"an index the list lacks sorts by its default, the first column",
         [](CAmOptionState& s) { s.SetInt(IDC_FILE_SORT1, -1); },
         [](const ListingOptions& o) { return o.m_nFileSort[0]; }, ColumnList::SortColumns(true).at(0)},
        {"CSV tab",
         [](CAmOptionState& s) {
             s.CheckRadio(IDC_TYPE_CSV);
             s.SetInt(IDC_CSV_TAB, 1);
         },
         [](const ListingOptions& o) { return int(o.m_strCsvSeparator == QStringLiteral("\t")); }, 1},
        {"milliseconds after the decimal comma",
         [](CAmOptionState& s) {
             // Time format index 2 with decimal separator index 1 yields seconds followed by a
             // comma and milliseconds, %H:%M:%S,%s.
             s.SetInt(IDC_TIME_FORMAT, 2);
             s.SetInt(IDC_DECIMAL_SEPARATOR, 1);
         },
         [](const ListingOptions& o) { return int(o.m_strTimePattern == QStringLiteral("%H:%M:%S,%s")); }, 1},
        {"no thousand separator", [](CAmOptionState& s) { s.SetInt(IDC_THOUSAND_SEPARATOR, 0); },
         [](const ListingOptions& o) { return int(o.m_chThousandSep.unicode()); }, 0},
    };
    // Each case is collected from a state of its own, so no case sees another case's changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAmOptionState state;
        c.set(state);
        EXPECT_EQ(c.get(Collect(state)->engine.m_settings.m_options), c.expected);
    }
}

// Once UpdateEnabling runs, Explorer mode sets browser preview back to 1 and disables both it and
// the lock-header box; the element size follows the chosen element, 10 for element 1 and 1 for
// element 5.
TEST(OptionState, ExplorerModeForcesBrowserPreviewAndSizeFollowsElement) {
    CAmOptionState state;
    state.SetInt(IDC_BROWSER_PREVIEW, 0);
    state.SetInt(IDC_EXPLORER_MODE, 1);
    state.UpdateEnabling();
    EXPECT_EQ(state.Int(IDC_BROWSER_PREVIEW), 1);
    EXPECT_FALSE(state.IsEnabled(IDC_BROWSER_PREVIEW));
    EXPECT_FALSE(state.IsEnabled(IDC_LOCK_HEADER));
    state.SetInt(IDC_ELEMENT, 1);
    state.UpdateEnabling();
    EXPECT_EQ(state.Int(IDC_ELEMENT_SIZE), 10);
    state.SetInt(IDC_ELEMENT, 5);
    state.UpdateEnabling();
    EXPECT_EQ(state.Int(IDC_ELEMENT_SIZE), 1);
}

TEST(HtmlElementRecord, ParsesFormatsAndRounds) {
    // A record is sixteen bar-separated fields: background, text colour and height first, weight
    // 700 and italic 1 at the seventh and eighth places, and the face name last.
    const CAmElementRecord r =
        CAmElementRecord::Parse(QStringLiteral("255|65280|-13|0|0|0|700|1|0|0|0|0|0|0|0|Dejavu Sans"));
    EXPECT_EQ(r.m_clrBackground, 255u);
    EXPECT_EQ(r.m_clrText, 65280u);
    EXPECT_EQ(r.m_nWeight, 700);
    EXPECT_EQ(r.m_nItalic, 1);
    // Point size from height -13 at 96 dots per inch: 13 × 72 / 96 = 9.75, rounded to 10.
    EXPECT_EQ(r.PointSize(96), 10);
    // Format writes the same sixteen fields, so a parsed record turns back into the same text.
    EXPECT_EQ(r.Format(), QStringLiteral("255|65280|-13|0|0|0|700|1|0|0|0|0|0|0|0|Dejavu Sans"));
    // In this short record the unreadable text colour "x" becomes 0 and the height -16 is read,
    // while the missing fields, the face name among them, stay zero or empty.
    const CAmElementRecord partial = CAmElementRecord::Parse(QStringLiteral("1|x|-16"));
    EXPECT_EQ(partial.m_clrText, 0u);
    EXPECT_EQ(partial.m_nHeight, -16);
    EXPECT_TRUE(partial.m_strFaceName.isEmpty());
    // A 40-character face name is cut to 31 characters.
    EXPECT_EQ(CAmElementRecord::Parse(QStringLiteral("0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|") + QString(40, u'F'))
                  .m_strFaceName.size(),
              31);
    // MulDiv rounds halves away from zero: -792 / 96 = -8.25 gives -8, 2.5 gives 3 and -2.5 gives
    // -3; a zero divisor gives -1.
    EXPECT_EQ(MulDiv(-11, 72, 96), -8);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(ColumnList, MigrationAndRemoval) {
    const struct {
        const char* list;
        int column;
        const char* expected;
    } removals[] = {
        {"68,0|2,0|70,1", 68, "2,0|69,1"}, // first
        {"2,0|68,0|70,1", 68, "2,0|69,1"}, // middle
        {"2,0|70,1|68,0", 68, "2,0|69,1"}, // last: the delete stops at the end
        {"2,0|70,1", 68, "2,0|69,1"},      // absent: nothing removed, ids above still move down
    };
    // Removing id 68 deletes its entry wherever it stands and moves every higher id down by one,
    // so 70 becomes 69, even when 68 is absent.
    for (const auto& r : removals) {
        SCOPED_TRACE(r.list);
        EXPECT_EQ(ColumnList::RemoveColumn(QString::fromLatin1(r.list), r.column),
                  QString::fromLatin1(r.expected));
    }
    // An old list without column 0: Name brings the leading columns, Camera brings Folder level.
    EXPECT_EQ(ColumnList::Migrate(QStringLiteral("2,1|65,0|5,1"), true),
              QStringLiteral("0,0|1,0|2,1|3,0|4,0|58,0|65,0|79,0|5,1"));
    // A list with column 0 is kept.
    EXPECT_EQ(ColumnList::Migrate(QStringLiteral("5,1|0,0"), true), QStringLiteral("5,1|0,0"));
    // Applying a partial list: listed columns first, the rest in catalog order.
    const std::vector<int> items = ColumnList::Apply(QStringLiteral("5,2|99,0|2,1"));
    // 99 is no column and yields no item, so the result still holds exactly COLUMN_COUNT items.
    ASSERT_EQ(items.size(), size_t(COLUMN_COUNT));
    // Each item packs its alignment above bit 16 and its id below: 5 with alignment 2 is (2 << 16)
    // | 5 = 131077.
    EXPECT_EQ(items[0], (2 << 16) | 5);
    EXPECT_EQ(items[1], (1 << 16) | 2);
    // After the listed columns 5 and 2, the rest follow in catalog order, beginning with column 0.
    EXPECT_EQ(items[2] & 0xFFFF, 0);
}

} // namespace
