/*
 * Drives the display and behavior option pages through table rows and single-purpose tests, all on
 * OptionsPaneFixture. A row seeds a fresh CAmOptionState as a configuration would, calls
 * Pages().Refresh() so the widgets and their enabling show that state, then replays clicks, typed
 * numbers or writes made by another page. It then checks enabling, checked marks and the values
 * Collect() hands the engine in m_settings.m_options. Other tests check which notice each user
 * change leaves in m_notices, and how out-of-range configuration values are shown and collected.
 * The remaining tests cover typed text limits and the wording of captions and help texts.
 */
#include "model/ListingOptions.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"
#include "options/pages/CheckBox.h"
#include "options/pages/PageDisplay.h"
#include "tests/options/pages/option_pages_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

using DisplayPage = OptionsPaneFixture;
using BehaviorPage = OptionsPaneFixture;
using Field = int32_t ListingOptions::*;

// A user action: a click on a box or radio of any built page, a number typed into a spin box, or a change
// another page makes (an option written into the state and reported through the pages, as the Output
// type and HTML pages do).
struct Action {
    // Click and Type go through the widget and so require it to be enabled; Peer skips the widgets
    // and writes m_state directly.
    enum Kind { Click, Type, Peer } kind;
    int id;
    // The text behind the action: the number for Type, parsed with toInt so text that is not a
    // number types 0, or the written value for a Peer on a non-radio option. Clicks and radio
    // Peers ignore it.
    const char* value = "1";
};

// One table row, applied in field order by Run. An empty list in any field checks or does nothing
// for that step.
struct Case {
    const char* what;
    std::vector<std::pair<int, const char*>> before; // as a configuration sets them
    std::vector<Action> actions;
    // Pairs of option id and expected isEnabled(), read after all actions have run, so
    // intermediate states are never checked.
    std::vector<std::pair<int, bool>> enabled;
    // Read through QAbstractButton, so only boxes and radios belong in this list.
    std::vector<std::pair<int, bool>> checked;
    // Pairs of engine field and expected value, read from a single Collect() after the actions.
    std::vector<std::pair<Field, int>> collected;
};

Action ClickOn(int id) {
    return {Action::Click, id};
}
// Peer's default "1" ticks a box the way another page's change would.
Action Peer(int id, const char* value = "1") {
    return {Action::Peer, id, value};
}
// The number stays text here and is parsed only when Run replays the action.
Action TypeIn(int id, const char* number) {
    return {Action::Type, id, number};
}

// Fixture that runs Case rows for both rule tables below; every row starts from a default state,
// so no row depends on the one before it.
class OptionPageTable : public OptionsPaneFixture {
protected:
    void Run(const Case& c) {
        // Names the row in every failure message, since all rows share one test.
        SCOPED_TRACE(c.what);
        m_state = CAmOptionState();
        for (const auto& [id, value] : c.before) {
            // A radio is set with CheckRadio and its value text is ignored; every other kind takes
            // the text exactly as written, out-of-range or not.
            if (FindOption(id)->kind == OptionKind::Radio)
                m_state.CheckRadio(id);
            else
                m_state.SetValue(id, QString::fromLatin1(value));
        }
        // Makes the widgets show the seeded state before any action; without it, clicks would
        // start from whatever the previous row left on screen.
        Pages().Refresh();
        for (const Action& a : c.actions) {
            if (a.kind == Action::Click) {
                // Requiring the control to be enabled keeps a row from passing by clicking
                // something the rules disabled. A failed ASSERT returns from Run, which skips the
                // rest of this row but not the later rows.
                ASSERT_TRUE(Widget(a.id)->isEnabled()) << a.id;
                Click(a.id);
                continue;
            }
            if (a.kind == Action::Type) {
                ASSERT_TRUE(Widget(a.id)->isEnabled()) << a.id;
                // The value text goes through toInt, so for example "7" becomes 7 in the spin box.
                TypeNumber(a.id, QString::fromLatin1(a.value).toInt());
                continue;
            }
            // A Peer action writes the state without touching any widget, as another page would.
            if (FindOption(a.id)->kind == OptionKind::Radio)
                m_state.CheckRadio(a.id);
            else
                m_state.SetValue(a.id, QString::fromLatin1(a.value));
            // Sends the notice value 1 that rule-feeding boxes send, so the pages recompute
            // enabling from the new state. The Peer rows expect that, for example directory rows
            // becoming disabled once IDC_EXPLORER_MODE is set under HTML.
            Pages().OnUserChange(1);
        }
        for (const auto& [id, on] : c.enabled)
            EXPECT_EQ(Widget(id)->isEnabled(), on) << "enabled " << id;
        for (const auto& [id, on] : c.checked)
            EXPECT_EQ(WidgetAs<QAbstractButton>(id)->isChecked(), on) << "checked " << id;
        // Collected once after the actions, so every field check in the row sees the same
        // snapshot.
        const auto got = Collect();
        for (const auto& [field, value] : c.collected)
            EXPECT_EQ(got->engine.m_settings.m_options.*field, value) << "collected field of " << c.what;
    }
};

using O = ListingOptions;

// (state before, user action, expected enabling, collected engine fields).
TEST_F(OptionPageTable, DisplayRulesAndCollectedValues) {
    // The rows show the rule pattern. A box that a rule disables collects 0 whatever it shows, as
    // files together does. A box forced by a rule collects the forced value: directory rows seeded
    // "0" under HTML with IDC_EXPLORER_MODE collects 1.
    const Case cases[] = {
        {"defaults",
         {},
         {},
         {{IDC_DIRECTORY_ROWS, true},
          {IDC_FILE_COUNT_IN_DIR_ROW, true},
          {IDC_END_DIRS_WITH_SEPARATOR, true},
          {IDC_SUBDIRECTORIES, true},
          {IDC_SUBDIRS_IN_FRONT, false},
          {IDC_HIDE_EMPTY_PARENTS, false},
          {IDC_SUMMARY_TOP, true},
          {IDC_LEADING_ZEROS, false},
          {IDC_NUMBER_SEPARATE, false},
          {IDC_EXTENSION_SEPARATE, true},
          {IDC_PATH_SEPARATE, false},
          {IDC_VBR_SUFFIX, false},
          {IDC_PROGRAM_INFO, true},
          {IDC_FILES_TOGETHER, false}},
         {{IDC_DIRECTORY_ROWS, true}, {IDC_SUBDIRS_IN_FRONT, true}, {IDC_SUMMARY_TOP, true}},
         // "Subdirectories in front of files" is on by default but disabled: it counts as 0.
         {{&O::m_bDirectoryRows, 1},
          {&O::m_bFileRows, 1},
          {&O::m_bSubdirsFirst, 0},
          {&O::m_bFileCountInDirRow, 1},
          {&O::m_bEndDirsWithSeparator, 1},
          {&O::m_bSurroundSubdirs, 1},
          {&O::m_bShowTimeInDates, 1},
          {&O::m_bDisplaySummary, 1},
          {&O::m_nSummaryPosition, 0},
          {&O::m_bColumnNamesInHeader, 1},
          {&O::m_bProgramInfoInHeader, 1}}},
        {"Explorer mode forces directory rows on",
         {{IDC_TYPE_HTML, "1"},
          {IDC_EXPLORER_MODE, "1"},
          {IDC_DIRECTORY_ROWS, "0"},
          {IDC_FILES_TOGETHER, "1"}},
         {},
         {{IDC_DIRECTORY_ROWS, false}, {IDC_FILE_COUNT_IN_DIR_ROW, true}, {IDC_FILES_TOGETHER, false}},
         {{IDC_DIRECTORY_ROWS, true}},
         {{&O::m_bDirectoryRows, 1}, {&O::m_bFilesAllTogether, 0}}},
        {"Explorer mode ticked by the HTML page after the user cleared directory rows",
         {{IDC_TYPE_HTML, "1"}},
         {ClickOn(IDC_DIRECTORY_ROWS), Peer(IDC_EXPLORER_MODE)},
         {{IDC_DIRECTORY_ROWS, false}, {IDC_GROUP_DIRS, true}},
         {{IDC_DIRECTORY_ROWS, true}},
         {{&O::m_bDirectoryRows, 1}}},
        {"another output type re-enables the box with the forced value",
         {{IDC_TYPE_HTML, "1"}, {IDC_EXPLORER_MODE, "1"}, {IDC_DIRECTORY_ROWS, "0"}},
         {Peer(IDC_TYPE_TEXT)},
         {{IDC_DIRECTORY_ROWS, true}},
         {{IDC_DIRECTORY_ROWS, true}},
         {{&O::m_bDirectoryRows, 1}}},
        {"Explorer mode outside HTML forces nothing",
         {{IDC_TYPE_CSV, "1"}, {IDC_EXPLORER_MODE, "1"}, {IDC_DIRECTORY_ROWS, "0"}},
         {},
         {{IDC_DIRECTORY_ROWS, true}, {IDC_FILE_COUNT_IN_DIR_ROW, false}, {IDC_FILES_TOGETHER, true}},
         {{IDC_DIRECTORY_ROWS, false}},
         {{&O::m_bDirectoryRows, 0}}},
        {"clearing directory rows",
         {{IDC_FILES_TOGETHER, "1"}, {IDC_GROUP_DIRS, "1"}},
         {ClickOn(IDC_DIRECTORY_ROWS)},
         {{IDC_FILE_COUNT_IN_DIR_ROW, false},
          {IDC_END_DIRS_WITH_SEPARATOR, false},
          {IDC_FILES_TOGETHER, true},
          {IDC_GROUP_DIRS, false},
          {IDC_GROUP_LEVEL, false}},
         {{IDC_FILE_COUNT_IN_DIR_ROW, true}},
         {{&O::m_bDirectoryRows, 0},
          {&O::m_bFileCountInDirRow, 0},
          {&O::m_bEndDirsWithSeparator, 0},
          {&O::m_bFilesAllTogether, 1},
          {&O::m_bGroupDirs, 0}}},
        {"clearing Path disables the three path options",
         {{IDC_COL_PATH, "1"}, {IDC_PATH_SEPARATE, "1"}, {IDC_END_PATH_WITH_SEPARATOR, "1"}},
         {ClickOn(IDC_COL_PATH)},
         {{IDC_PATH_SEPARATE, false}, {IDC_SPLIT_PATH, false}, {IDC_END_PATH_WITH_SEPARATOR, false}},
         {{IDC_PATH_SEPARATE, true}, {IDC_END_PATH_WITH_SEPARATOR, true}},
         {{&O::m_bPathSeparateColumn, 0}, {&O::m_bSplitPath, 0}, {&O::m_bEndPathWithSeparator, 0}}},
        {"path in its own column, then split",
         {{IDC_COL_PATH, "1"}},
         {ClickOn(IDC_PATH_SEPARATE), ClickOn(IDC_END_PATH_WITH_SEPARATOR), ClickOn(IDC_SPLIT_PATH)},
         {{IDC_PATH_SEPARATE, true}, {IDC_SPLIT_PATH, true}, {IDC_END_PATH_WITH_SEPARATOR, false}},
         {{IDC_END_PATH_WITH_SEPARATOR, true}},
         {{&O::m_bPathSeparateColumn, 1}, {&O::m_bSplitPath, 1}, {&O::m_bEndPathWithSeparator, 0}}},
        {"path in its own column, not split",
         {{IDC_COL_PATH, "1"}},
         {ClickOn(IDC_PATH_SEPARATE), ClickOn(IDC_END_PATH_WITH_SEPARATOR)},
         {{IDC_SPLIT_PATH, true}, {IDC_END_PATH_WITH_SEPARATOR, true}},
         {},
         {{&O::m_bPathSeparateColumn, 1}, {&O::m_bSplitPath, 0}, {&O::m_bEndPathWithSeparator, 1}}},
        {"drawing the tree disables hide empty parents",
         {{IDC_HIDE_EMPTY_DIRS, "1"}, {IDC_HIDE_EMPTY_PARENTS, "1"}},
         {ClickOn(IDC_DRAW_TREE)},
         {{IDC_HIDE_EMPTY_PARENTS, false}},
         {{IDC_HIDE_EMPTY_PARENTS, true}},
         {{&O::m_bDrawDirsTree, 1}, {&O::m_bHideEmptyDirs, 1}, {&O::m_bHideEmptyParentDirs, 0}}},
        {"hide empty parents follows hide empty directories",
         {{IDC_HIDE_EMPTY_PARENTS, "1"}},
         {ClickOn(IDC_HIDE_EMPTY_DIRS)},
         {{IDC_HIDE_EMPTY_PARENTS, true}},
         {},
         {{&O::m_bHideEmptyDirs, 1}, {&O::m_bHideEmptyParentDirs, 1}}},
        {"subdirectories need file rows",
         {{IDC_SUBDIRECTORIES, "1"}},
         {ClickOn(IDC_FILE_ROWS)},
         {{IDC_SUBDIRECTORIES, false}, {IDC_SUBDIRS_IN_FRONT, false}},
         {{IDC_SUBDIRECTORIES, true}},
         {{&O::m_bFileRows, 0}, {&O::m_bSubdirectories, 0}, {&O::m_bSubdirsFirst, 0}}},
        {"subdirectories in front of files",
         {},
         {ClickOn(IDC_SUBDIRECTORIES)},
         {{IDC_SUBDIRS_IN_FRONT, true}},
         {},
         {{&O::m_bSubdirectories, 1}, {&O::m_bSubdirsFirst, 1}}},
        {"summary at the bottom, then no summary",
         {},
         {ClickOn(IDC_SUMMARY_BOTTOM), ClickOn(IDC_DISPLAY_SUMMARY)},
         {{IDC_SUMMARY_TOP, false}, {IDC_SUMMARY_BOTTOM, false}},
         {{IDC_SUMMARY_BOTTOM, true}, {IDC_SUMMARY_TOP, false}},
         {{&O::m_bDisplaySummary, 0}, {&O::m_nSummaryPosition, 1}}},
        {"column boxes enable number, extension and VBR options",
         {{IDC_COL_EXTENSION, "0"}, {IDC_EXTENSION_SEPARATE, "1"}, {IDC_VBR_SUFFIX, "1"}},
         {ClickOn(IDC_COL_NUMBER), ClickOn(IDC_LEADING_ZEROS), ClickOn(IDC_NUMBER_SEPARATE),
          ClickOn(IDC_COL_AUDIO_BITRATE)},
         {{IDC_LEADING_ZEROS, true},
          {IDC_NUMBER_SEPARATE, true},
          {IDC_EXTENSION_SEPARATE, false},
          {IDC_VBR_SUFFIX, true}},
         {},
         {{&O::m_bLeadingZeros, 1},
          {&O::m_bNumberSeparateColumn, 1},
          {&O::m_bExtensionSeparateColumn, 0},
          {&O::m_bDisplayVbr, 1}}},
        {"program information stays enabled whatever the rest",
         {{IDC_DIRECTORY_ROWS, "0"}, {IDC_FILE_ROWS, "0"}, {IDC_DISPLAY_SUMMARY, "0"}},
         {ClickOn(IDC_PROGRAM_INFO), ClickOn(IDC_VOLUME_LABEL), ClickOn(IDC_SHOW_TIME)},
         {{IDC_PROGRAM_INFO, true}, {IDC_VOLUME_LABEL, true}, {IDC_COLUMN_NAMES_IN_HEADER, true}},
         {},
         {{&O::m_bProgramInfoInHeader, 0}, {&O::m_bVolumeLabelForDrives, 1}, {&O::m_bShowTimeInDates, 0}}},
    };
    // Run resets the state itself, so the rows can be run in any order.
    for (const Case& c : cases)
        Run(c);
}

// Boxes that feed a rule reach the document as 1, the others with their own id.
TEST_F(DisplayPage, NoticesOfUserChanges) {
    // Pairs of the clicked box and the last notice expected; each pair starts from a freshly
    // refreshed default state.
    const std::pair<int, int> cases[] = {
        {IDC_DIRECTORY_ROWS, 1},
        {IDC_FILE_ROWS, 1},
        {IDC_SUBDIRECTORIES, 1},
        {IDC_DISPLAY_SUMMARY, 1},
        {IDC_HIDE_EMPTY_DIRS, 1},
        {IDC_DRAW_TREE, 1},
        {IDC_SURROUND_SUBDIRS, IDC_SURROUND_SUBDIRS},
        {IDC_SHOW_TIME, IDC_SHOW_TIME},
        {IDC_COLUMN_NAMES_IN_HEADER, IDC_COLUMN_NAMES_IN_HEADER},
        {IDC_SUMMARY_BOTTOM, IDC_SUMMARY_BOTTOM},
    };
    for (const auto& [id, notice] : cases) {
        m_state = CAmOptionState();
        Pages().Refresh();
        // Cleared so that back() holds a notice sent by this click alone.
        m_notices.clear();
        Click(id);
        ASSERT_FALSE(m_notices.empty()) << id;
        // Only the last notice is compared; a click may send more than one.
        EXPECT_EQ(m_notices.back(), notice) << id;
    }
    // The path options feed rules too; Path must be shown for them to be clickable.
    m_state.SetInt(IDC_COL_PATH, 1);
    // Path must be shown before its options can be clicked; the refresh after setting IDC_COL_PATH
    // enables them.
    Pages().Refresh();
    // The order matters. The state is not reset between the two clicks, and ticking
    // IDC_PATH_SEPARATE is what enables IDC_SPLIT_PATH, as the path rows of the table show.
    for (int id : {IDC_PATH_SEPARATE, IDC_SPLIT_PATH}) {
        m_notices.clear();
        Click(id);
        ASSERT_FALSE(m_notices.empty()) << id;
        EXPECT_EQ(m_notices.back(), 1) << id;
    }
}

// The Path list: seven modes, the chosen index reaches the engine.
TEST_F(DisplayPage, PathModeIsTheChosenIndex) {
    auto* path = WidgetAs<QComboBox>(IDC_PATH_MODE);
    ASSERT_NE(path, nullptr);
    // Seven items give indices 0..6; the out-of-range test below treats 7 and -1 as outside this
    // range.
    ASSERT_EQ(path->count(), 7);
    EXPECT_EQ(path->itemText(4), QStringLiteral("Current directory only"));
    EXPECT_GE(path->view()->minimumWidth(), 200);
    // The page must be shown for the combo to receive focus and key events.
    ShowPageOf(IDC_PATH_MODE);
    path->setFocus();
    // Four Down presses from the default index 0 land on index 4; each press is a user change.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(path, Qt::Key_Down);
    EXPECT_EQ(path->currentIndex(), 4);
    EXPECT_EQ(m_state.Int(IDC_PATH_MODE), 4);
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_nPathDisplay, 4);
    // The list reports its own id rather than 1, so it feeds no enabling rule.
    EXPECT_EQ(m_notices.back(), IDC_PATH_MODE);
}

// The title: at most 512 characters can be typed; an empty title is copied as an empty text.
TEST_F(DisplayPage, TitleLengthAndEmptyTitle) {
    ShowPageOf(IDC_TITLE);
    auto* title = WidgetAs<QLineEdit>(IDC_TITLE);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Ambrelon listing"));
    title->setFocus();
    title->selectAll();
    // 600 characters typed into a field that keeps 512, so 88 are dropped.
    QTest::keyClicks(title, QString(600, QLatin1Char('t')));
    EXPECT_EQ(m_state.Value(IDC_TITLE).size(), 512);
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_strTitle, QString(512, QLatin1Char('t')));
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    // A null QString compares equal to an empty one, so this passes for either form.
    EXPECT_EQ(m_state.Value(IDC_TITLE), QString());
    const auto c = Collect();
    EXPECT_TRUE(c->engine.m_settings.m_options.m_strTitle.isEmpty());
    // The clearing backspace is reported like any typed change.
    EXPECT_EQ(m_notices.back(), IDC_TITLE);
}

// Values a configuration may hold that no control can show: a valid page, and the engine gets what
// the page shows.
TEST_F(DisplayPage, OutOfRangeValuesShowAValidPage) {
    // One configuration value that no control can show as written, with what the page shows and
    // what the engine collects.
    struct Bad {
        int id;
        const char* value;
        int shown; // box: checked 0/1; list: current index
        Field field;
        int collected;
    } cases[] = {
        {IDC_DIRECTORY_ROWS, "2", 0, &O::m_bDirectoryRows, 0},
        {IDC_DIRECTORY_ROWS, "-1", 0, &O::m_bDirectoryRows, 0},
        {IDC_DIRECTORY_ROWS, "yes", 0, &O::m_bDirectoryRows, 0},
        {IDC_SHOW_TIME, "7", 0, &O::m_bShowTimeInDates, 0},
        {IDC_PROGRAM_INFO, "99999999999", 0, &O::m_bProgramInfoInHeader, 0},
        {IDC_PATH_MODE, "7", 0, &O::m_nPathDisplay, 0},
        {IDC_PATH_MODE, "-1", 0, &O::m_nPathDisplay, 0},
        {IDC_PATH_MODE, "6", 6, &O::m_nPathDisplay, 6},
    };
    // Traced: "2", "-1", "yes" and "7" on a box show it unticked and collect 0. "99999999999" does
    // not fit an int32 and also gives 0. Path mode "7" is one past the last index 6 and "-1" is
    // below 0, so both fall back to index 0; "6" is in range and kept.
    for (const Bad& b : cases) {
        SCOPED_TRACE(testing::Message() << b.id << "=" << b.value);
        m_state = CAmOptionState();
        // The raw text is stored unparsed, as a hand-written configuration would hold it.
        m_state.SetValue(b.id, QString::fromLatin1(b.value));
        Pages().Refresh();
        // Only the list options give a non-null QComboBox here; every other id in the table is a
        // CAmCheckBox.
        if (auto* combo = WidgetAs<QComboBox>(b.id))
            EXPECT_EQ(combo->currentIndex(), b.shown);
        else
            EXPECT_EQ(dynamic_cast<CAmCheckBox*>(Widget(b.id))->Value(), b.shown);
        const auto c = Collect();
        EXPECT_EQ(c->engine.m_settings.m_options.*b.field, b.collected);
        // Nothing else moves: every other field is the default's.
        CAmOptionState defaults;
        // A second collect, from an untouched default state, serves as the reference for the
        // fields the bad value must not change.
        const auto d = std::make_unique<CollectedOptions>();
        CollectOptions(defaults, d->engine.m_settings.m_options, d->doc);
        for (Field other : {&O::m_bFileRows, &O::m_bSurroundSubdirs, &O::m_bDisplaySummary,
                            &O::m_nSummaryPosition, &O::m_bColumnNamesInHeader}) {
            EXPECT_EQ(c->engine.m_settings.m_options.*other, d->engine.m_settings.m_options.*other);
        }
    }
    // Showing a state with Refresh never sends a notice, however bad the values are.
    EXPECT_TRUE(m_notices.empty());
}

// Captions say what the listing does on this system.
TEST_F(DisplayPage, SeparatorCaptionsNameTheSlash) {
    // The captions name the slash as the separator.
    EXPECT_EQ(WidgetAs<QAbstractButton>(IDC_END_DIRS_WITH_SEPARATOR)->text(),
              QStringLiteral("End directories with /"));
    EXPECT_EQ(WidgetAs<QAbstractButton>(IDC_END_PATH_WITH_SEPARATOR)->text(),
              QStringLiteral("End path with /"));
    // The status tip is checked too, since it is a separate text from the caption.
    EXPECT_FALSE(Widget(IDC_END_DIRS_WITH_SEPARATOR)->statusTip().contains(QStringLiteral("backslash")));
    EXPECT_TRUE(Widget(IDC_END_DIRS_WITH_SEPARATOR)->statusTip().contains(QStringLiteral("/")));
}

// Same row format as the display table. Here a disabled level spin is still copied while a
// disabled box collects 0: the group level typed as 2 survives clearing directory rows.
TEST_F(OptionPageTable, BehaviorRulesAndCollectedValues) {
    // In the defaults row, files together is disabled because directory rows are on by default,
    // and so it collects 0.
    const Case cases[] = {
        {"defaults",
         {},
         {},
         {{IDC_FILES_TOGETHER, false},
          {IDC_ARCHIVES_AS_DIRS, true},
          {IDC_LINKS_AS_DIRS, true},
          {IDC_NTFS_PROPERTIES, true},
          {IDC_NUMERIC_SORT, true},
          {IDC_LISTING_IN_EACH_DIR, true},
          {1452, false},
          {IDC_LISTING_NAME, false},
          {IDC_RECURSION_LEVEL, false},
          {IDC_DISPLAY_LEVEL, false},
          {IDC_GROUP_DIRS, true},
          {IDC_GROUP_LEVEL, false},
          {IDC_DIR_HASHES, true},
          {IDC_DIR_LENGTHS, false}},
         {{IDC_NUMERIC_SORT, true}},
         {{&O::m_bNumericSort, 1}, {&O::m_bFilesAllTogether, 0}, {&O::m_bListingInEachDir, 0}}},
        {"files together counts only without directory rows",
         {{IDC_FILES_TOGETHER, "1"}},
         {},
         {{IDC_FILES_TOGETHER, false}},
         {{IDC_FILES_TOGETHER, true}},
         {{&O::m_bFilesAllTogether, 0}}},
        {"files together once directory rows are cleared",
         {{IDC_FILES_TOGETHER, "1"}},
         {ClickOn(IDC_DIRECTORY_ROWS)},
         {{IDC_FILES_TOGETHER, true}},
         {},
         {{&O::m_bFilesAllTogether, 1}, {&O::m_bDirectoryRows, 0}}},
        {"Explorer mode takes files together away again",
         {{IDC_DIRECTORY_ROWS, "0"}, {IDC_FILES_TOGETHER, "1"}, {IDC_TYPE_HTML, "1"}},
         {Peer(IDC_EXPLORER_MODE)},
         {{IDC_FILES_TOGETHER, false}, {IDC_GROUP_DIRS, true}},
         {},
         {{&O::m_bFilesAllTogether, 0}, {&O::m_bDirectoryRows, 1}}},
        {"listing in each directory enables its name",
         {},
         {ClickOn(IDC_LISTING_IN_EACH_DIR)},
         {{1452, true}, {IDC_LISTING_NAME, true}},
         {},
         {{&O::m_bListingInEachDir, 1}}},
        {"recursion level typed",
         {},
         {ClickOn(IDC_LIMIT_RECURSION), TypeIn(IDC_RECURSION_LEVEL, "7")},
         {{IDC_RECURSION_LEVEL, true}, {IDC_DISPLAY_LEVEL, false}},
         {},
         {{&O::m_bLimitRecursion, 1}, {&O::m_nRecursionLevel, 7}}},
        {"a disabled level is still copied",
         {{IDC_RECURSION_LEVEL, "5"}, {IDC_DISPLAY_LEVEL, "9"}, {IDC_GROUP_LEVEL, "3"}},
         {},
         {{IDC_RECURSION_LEVEL, false}, {IDC_DISPLAY_LEVEL, false}, {IDC_GROUP_LEVEL, false}},
         {},
         {{&O::m_bLimitRecursion, 0},
          {&O::m_nRecursionLevel, 5},
          {&O::m_nDisplayLevel, 9},
          {&O::m_nGroupDirsLevel, 3}}},
        {"display level typed",
         {},
         {ClickOn(IDC_LIMIT_DISPLAY), TypeIn(IDC_DISPLAY_LEVEL, "12")},
         {{IDC_DISPLAY_LEVEL, true}},
         {},
         {{&O::m_bLimitDisplayLevel, 1}, {&O::m_nDisplayLevel, 12}}},
        {"grouping, then directory rows cleared",
         {},
         {ClickOn(IDC_GROUP_DIRS), TypeIn(IDC_GROUP_LEVEL, "2"), ClickOn(IDC_DIRECTORY_ROWS)},
         {{IDC_GROUP_DIRS, false}, {IDC_GROUP_LEVEL, false}},
         {{IDC_GROUP_DIRS, true}},
         {{&O::m_bGroupDirs, 0}, {&O::m_nGroupDirsLevel, 2}}},
        {"grouping level needs the box",
         {},
         {ClickOn(IDC_GROUP_DIRS), TypeIn(IDC_GROUP_LEVEL, "4")},
         {{IDC_GROUP_LEVEL, true}},
         {},
         {{&O::m_bGroupDirs, 1}, {&O::m_nGroupDirsLevel, 4}}},
        {"count lengths follows the Length column",
         {{IDC_DIR_LENGTHS, "1"}},
         {ClickOn(IDC_COL_LENGTH)},
         {{IDC_DIR_LENGTHS, true}},
         {},
         {{&O::m_bDirLengths, 1}}},
        {"count lengths without the Length column",
         {{IDC_DIR_LENGTHS, "1"}},
         {},
         {{IDC_DIR_LENGTHS, false}},
         {{IDC_DIR_LENGTHS, true}},
         {{&O::m_bDirLengths, 0}}},
        {"plain boxes",
         {},
         {ClickOn(IDC_ARCHIVES_AS_DIRS), ClickOn(IDC_LINKS_AS_DIRS), ClickOn(IDC_NTFS_PROPERTIES),
          ClickOn(IDC_NUMERIC_SORT), ClickOn(IDC_DIR_HASHES)},
         {},
         {},
         {{&O::m_bArchivesAsDirs, 1},
          {&O::m_bDirLinksAsDirs, 1},
          {&O::m_bCompoundProperties, 1},
          {&O::m_bNumericSort, 0},
          {&O::m_bDirHashes, 1}}},
    };
    // Each row is reset by Run, as in the display table.
    for (const Case& c : cases)
        Run(c);
}

TEST_F(BehaviorPage, NoticesOfUserChanges) {
    // Unlike the display test, the state is not reset between clicks. Each box toggles from
    // whatever the earlier clicks left, and only the last notice of each click is checked.
    const std::pair<int, int> cases[] = {
        {IDC_LISTING_IN_EACH_DIR, 1},
        {IDC_LIMIT_RECURSION, 1},
        {IDC_LIMIT_DISPLAY, 1},
        {IDC_GROUP_DIRS, 1},
        {IDC_ARCHIVES_AS_DIRS, IDC_ARCHIVES_AS_DIRS},
        {IDC_DIR_HASHES, IDC_DIR_HASHES},
    };
    for (const auto& [id, notice] : cases) {
        // Cleared so that back() belongs to this click.
        m_notices.clear();
        Click(id);
        ASSERT_FALSE(m_notices.empty()) << id;
        EXPECT_EQ(m_notices.back(), notice) << id;
    }
}

// The listing name: at most 255 characters can be typed; the text is copied as it stands.
TEST_F(BehaviorPage, ListingNameIsTypedAndCopied) {
    // The name field is disabled by default (see the defaults row), so listing in each directory
    // is ticked first.
    Click(IDC_LISTING_IN_EACH_DIR);
    auto* name = WidgetAs<QLineEdit>(IDC_LISTING_NAME);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("_thisdir"));
    name->setFocus();
    name->selectAll();
    // 300 characters typed, 255 kept, so 45 are dropped.
    QTest::keyClicks(name, QString(300, QLatin1Char('n')));
    EXPECT_EQ(m_state.Value(IDC_LISTING_NAME), QString(255, QLatin1Char('n')));
    name->selectAll();
    // Selecting all first makes the typed text replace the long name instead of appending to it.
    QTest::keyClicks(name, QStringLiteral("index.txt"));
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_strListingName, QStringLiteral("index.txt"));
    EXPECT_EQ(m_notices.back(), IDC_LISTING_NAME);
}

// Levels beyond 0..100 from a configuration: the spin shows the nearest bound and the engine gets it.
TEST_F(BehaviorPage, OutOfRangeLevelsShowAValidPage) {
    // shown is also the value expected in the collected field: the engine gets exactly what the
    // spin box shows.
    struct Bad {
        int id;
        const char* value;
        int shown;
        Field field;
    } cases[] = {
        {IDC_RECURSION_LEVEL, "500", 100, &O::m_nRecursionLevel},
        {IDC_RECURSION_LEVEL, "-3", 0, &O::m_nRecursionLevel},
        {IDC_DISPLAY_LEVEL, "abc", 0, &O::m_nDisplayLevel},
        {IDC_GROUP_LEVEL, "99999999999999", 100, &O::m_nGroupDirsLevel},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(testing::Message() << b.id << "=" << b.value);
        m_state = CAmOptionState();
        // Traced: "500" shows 100 and "-3" shows 0. "abc" is not a number and shows 0.
        // "99999999999999" is far beyond any int and shows the upper bound 100.
        m_state.SetValue(b.id, QString::fromLatin1(b.value));
        Pages().Refresh();
        EXPECT_EQ(WidgetAs<QSpinBox>(b.id)->value(), b.shown);
        EXPECT_EQ(Collect()->engine.m_settings.m_options.*b.field, b.shown);
    }
    // Refresh sends no notices, even when it clamps a value.
    EXPECT_TRUE(m_notices.empty());
}

// The hover help of the compound-properties box says what is read on this system.
TEST_F(BehaviorPage, CompoundPropertiesHelpNamesWhatIsRead) {
    // The hover text is the widget's status tip.
    const QString help = Widget(IDC_NTFS_PROPERTIES)->statusTip();
    EXPECT_TRUE(help.contains(QStringLiteral("user.xdg.")));
    EXPECT_TRUE(help.contains(QStringLiteral("compound document")));
    EXPECT_FALSE(help.contains(QStringLiteral("NTFS")));
}

} // namespace
