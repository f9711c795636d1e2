#include "model/ColumnCatalog.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"
#include "options/pages/CheckBox.h"
#include "options/pages/OptionPage.h"
#include "tests/options/pages/option_pages_helpers.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <QAbstractButton>
#include <QSpinBox>

#include <set>

namespace {

using ColumnPages = OptionsPaneFixture;

bool OnColumnPage(const OptionDef& def) {
    return def.page == OptionPage::StandardColumns || def.page == OptionPage::DocumentColumns ||
           def.page == OptionPage::MultimediaColumns || def.page == OptionPage::OtherColumns;
}

// Every row of the five pages has one widget named and marked with its id, showing the default.
TEST_F(ColumnPages, EveryRowHasOneWidgetShowingItsDefault) {
    int rows = 0;
    for (const OptionDef& def : OptionTable()) {
        if (!OnColumnPage(def) && def.page != OptionPage::ColumnOrder)
            continue;
        SCOPED_TRACE(def.id);
        ++rows;
        QWidget* w = Widget(def.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->property("amId").toInt(), def.id);
        const QString value = DefaultOptionValue(def);
        switch (def.kind) {
        case OptionKind::CheckBox:
        case OptionKind::Radio:
            EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->isChecked(), value == QStringLiteral("1"));
            break;
        case OptionKind::SpinEdit:
            EXPECT_EQ(qobject_cast<QSpinBox*>(w)->value(), value.toInt());
            EXPECT_EQ(qobject_cast<QSpinBox*>(w)->minimum(), def.minimum);
            EXPECT_EQ(qobject_cast<QSpinBox*>(w)->maximum(), def.maximum);
            break;
        default:
            break;
        }
    }
    EXPECT_GT(rows, 100);
}

TEST_F(ColumnPages, NameIsCheckedDisabledAndAlwaysReachesTheEngine) {
    auto* name = WidgetAs<QAbstractButton>(IDC_COL_NAME);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isChecked());
    EXPECT_FALSE(name->isEnabled());
    // A configuration that clears it.
    m_state.SetValue(IDC_COL_NAME, QStringLiteral("0"));
    m_pane->Refresh();
    EXPECT_TRUE(name->isChecked());
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_columnOn[COL_NAME], 1);
}

TEST_F(ColumnPages, HiddenMusicTagRowsAreBoundButNotShown) {
    for (int id : {1263, 1302, 1264, 1303, 1265, 1304, 1266, 1305, 1267, 1306}) {
        QWidget* w = Widget(id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_FALSE(w->isVisibleTo(m_pane.get())) << id;
    }
    m_state.SetInt(1265, 1);
    m_state.SetInt(1304, 44);
    m_pane->Refresh();
    EXPECT_TRUE(WidgetAs<QAbstractButton>(1265)->isChecked());
    const auto c = Collect();
    EXPECT_EQ(c->engine.m_settings.m_options.m_storedMusicOn[2], 1);
    EXPECT_EQ(c->engine.m_settings.m_options.m_storedMusicWidth[2], 44);
}

// Width boxes apply to text and XLSX listings without automatic widths; elsewhere every one is disabled
// and its value still copied.
TEST_F(ColumnPages, WidthBoxesFollowTheOutputTypeAndAreCopiedRegardless) {
    struct Case {
        int type;
        bool autoWidths;
        bool widthsApply;
    } cases[] = {
        {IDC_TYPE_TEXT, false, true},      {IDC_TYPE_EXCEL, false, true}, {IDC_TYPE_TEXT, true, false},
        {IDC_TYPE_EXCEL, true, false},     {IDC_TYPE_HTML, false, false}, {IDC_TYPE_CSV, false, false},
        {IDC_TYPE_DATABASE, false, false},
    };
    // Every column box ticked, so that only the output type decides.
    for (const OptionDef& def : OptionTable()) {
        if (OnColumnPage(def) && def.kind == OptionKind::CheckBox)
            m_state.SetInt(def.id, 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " auto " << c.autoWidths);
        SetOutputType(c.type, c.autoWidths);
        const auto collected = Collect();
        int spins = 0;
        for (const OptionDef& def : OptionTable()) {
            if (!OnColumnPage(def) || def.kind != OptionKind::SpinEdit)
                continue;
            ++spins;
            EXPECT_EQ(Widget(def.id)->isEnabled(), c.widthsApply) << def.id;
        }
        EXPECT_EQ(spins, 66);
        EXPECT_EQ(collected->engine.m_settings.m_options.m_columnWidth[COL_PATH], 60);
        EXPECT_EQ(collected->engine.m_settings.m_options.m_columnWidth[COL_DOC_KEYWORDS], 30);
        EXPECT_EQ(collected->engine.m_settings.m_options.m_columnWidth[COL_LENS], 20);
        EXPECT_EQ(collected->engine.m_settings.m_options.m_columnWidth[COL_COMPANY], 15);
    }
}

// User actions: the state and the engine fields they give, and the document's notice (1 for a box that
// feeds a rule, else the control's id).
TEST_F(ColumnPages, UserActionsReachStateEngineAndDocument) {
    SetOutputType(IDC_TYPE_TEXT);
    ASSERT_FALSE(Widget(1724)->isEnabled());
    ASSERT_FALSE(m_state.IsEnabled(IDC_LEADING_ZEROS));

    // Ticking Number enables its width at once, and the Display options that follow it.
    Click(IDC_COL_NUMBER);
    EXPECT_EQ(m_state.Int(IDC_COL_NUMBER), 1);
    EXPECT_TRUE(Widget(1724)->isEnabled());
    EXPECT_TRUE(m_state.IsEnabled(IDC_LEADING_ZEROS));
    EXPECT_TRUE(m_state.IsEnabled(IDC_NUMBER_SEPARATE));
    ASSERT_EQ(m_notices, std::vector<int>{1});

    // A width typed into its box.
    m_notices.clear();
    TypeNumber(1724, 7);
    EXPECT_EQ(m_state.Int(1724), 7);
    ASSERT_FALSE(m_notices.empty());
    EXPECT_EQ(m_notices.back(), 1724);

    // A box that feeds no rule reaches the document with its own id.
    m_notices.clear();
    Click(1392);
    EXPECT_EQ(m_state.Int(1392), 1);
    EXPECT_EQ(m_notices, std::vector<int>{1392});

    // Clearing Audio bitrate and Length: the Display and Behavior options that follow them go off.
    Click(IDC_COL_AUDIO_BITRATE);
    Click(IDC_COL_LENGTH);
    m_state.SetInt(IDC_VBR_SUFFIX, 1);
    m_state.SetInt(IDC_DIR_LENGTHS, 1);
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_bDisplayVbr, 1);
    Click(IDC_COL_AUDIO_BITRATE);
    Click(IDC_COL_LENGTH);
    EXPECT_FALSE(m_state.IsEnabled(IDC_VBR_SUFFIX));
    EXPECT_FALSE(m_state.IsEnabled(IDC_DIR_LENGTHS));

    const auto c = Collect();
    const ListingOptions& o = c->engine.m_settings.m_options;
    EXPECT_EQ(o.m_columnOn[COL_NUMBER], 1);
    EXPECT_EQ(o.m_columnWidth[COL_NUMBER], 7);
    EXPECT_EQ(o.m_columnOn[COL_CREATION_DATE], 1);
    EXPECT_EQ(o.m_columnOn[COL_AUDIO_BITRATE], 0);
    EXPECT_EQ(o.m_bDisplayVbr, 0);
    EXPECT_EQ(o.m_bDirLengths, 0);

    // Untouched rows are copied as they stand: the width of a box never ticked.
    EXPECT_EQ(o.m_columnWidth[COL_OWNER], 30);
    EXPECT_EQ(o.m_columnOn[COL_OWNER], 0);
}

// Values out of range from a configuration or -c show a valid page and collect what the state gives.
TEST_F(ColumnPages, BadValuesShowAValidPage) {
    struct Case {
        int id;
        const char* value;
        int shown; // check state or spin value
        int column;
        int collectedWidth; // -1: a check box
    } cases[] = {
        {1724, "-5", 1, COL_NUMBER, 1},  {1726, "99999", 2048, COL_PATH, 2048},
        {1728, "", 3, COL_EXTENSION, 3}, {1289, "12abc", 12, COL_TYPE, 12},
        {1391, "7", 0, COL_SIZE, -1},    {1224, "", 0, COL_TYPE, -1},
        {1298, "30", 30, COL_TRACK, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        m_state.SetValue(c.id, QString::fromLatin1(c.value));
        m_pane->Refresh();
        QWidget* w = Widget(c.id);
        const auto collected = Collect();
        if (c.collectedWidth < 0) {
            EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->isChecked(), c.shown == 1);
            EXPECT_EQ(collected->engine.m_settings.m_options.m_columnOn[static_cast<size_t>(c.column)], 0);
        } else {
            EXPECT_EQ(qobject_cast<QSpinBox*>(w)->value(), c.shown);
            EXPECT_EQ(collected->engine.m_settings.m_options.m_columnWidth[static_cast<size_t>(c.column)],
                      c.collectedWidth);
        }
    }
    EXPECT_TRUE(m_notices.empty());
}

// A load refreshes the widgets with their signals blocked: the document hears nothing.
TEST_F(ColumnPages, RefreshAfterALoadNotifiesNothing) {
    m_state.SetInt(IDC_COL_PATH, 1);
    m_state.SetInt(1726, 100);
    m_state.CheckRadio(IDC_TYPE_TEXT);
    m_pane->Refresh();
    EXPECT_TRUE(WidgetAs<QAbstractButton>(IDC_COL_PATH)->isChecked());
    EXPECT_EQ(WidgetAs<QSpinBox>(1726)->value(), 100);
    EXPECT_TRUE(Widget(1726)->isEnabled());
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(m_state.Int(1726), 100);
}

TEST(CheckBox, ThreeStateCyclesClearSetIndeterminate) {
    TestApp();
    CAmCheckBox box(QStringLiteral("x"), true);
    std::vector<int> seen{box.Value()};
    for (int i = 0; i < 3; ++i) {
        box.click();
        seen.push_back(box.Value());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    for (int v : {0, 1, 2}) {
        box.SetValue(v);
        EXPECT_EQ(box.Value(), v);
    }
    box.SetValue(7);
    EXPECT_EQ(box.Value(), 0);
    CAmCheckBox two(QStringLiteral("y"), false);
    two.click();
    two.click();
    EXPECT_EQ(two.Value(), 0);
    two.SetValue(2);
    EXPECT_EQ(two.Value(), 0);
}

} // namespace
