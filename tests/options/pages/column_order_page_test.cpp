/*
 * Drives the column order page through its real widgets. The fixture opens the page that holds
 * IDC_COLUMN_LIST, Select clicks a row, and Click presses controls by id. Every change must reach
 * the option state, where StateItems parses it back, and m_notices lists the controls that
 * reported a change. Each list item packs its alignment above bit 16 and its column id below.
 */
#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "options/model/ColumnList.h"
#include "options/model/OptionIds.h"
#include "options/pages/ColumnsListBox.h"
#include "options/pages/OptionPages.h"
#include "options/pages/PageColumnOrder.h"
#include "tests/options/pages/option_pages_helpers.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <set>

namespace {

class ColumnOrderPage : public OptionsPaneFixture {
protected:
    // The page and its list are looked up once, and the page holding the column list is shown
    // before any test clicks in it.
    void SetUp() override {
        OptionsPaneFixture::SetUp();
        m_page = static_cast<CPageColumnOrder*>(Pages().Page(OptionPage::ColumnOrder));
        ASSERT_NE(m_page, nullptr);
        m_list = m_page->List();
        ShowPageOf(IDC_COLUMN_LIST);
    }
    // Scrolls the row into view, clicks the centre of its rect and checks that it became the
    // current row; r, taken before scrolling, is printed on failure.
    void Select(int row) {
        QListWidgetItem* item = m_list->item(row);
        ASSERT_NE(item, nullptr);
        const QRect r = m_list->visualItemRect(item);
        m_list->scrollToItem(item);
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->visualItemRect(item).center());
        ASSERT_EQ(m_list->currentRow(), row) << r.y();
    }
    // The column list as stored in the option state, one packed item per column.
    std::vector<int> StateItems() const { return ColumnList::ParseItems(m_state.Value(IDC_COLUMN_LIST)); }

    CPageColumnOrder* m_page = nullptr;
    CAmColumnsListBox* m_list = nullptr;
};

TEST_F(ColumnOrderPage, RestoreDefaultGivesCatalogOrderAndAlignments) {
    // Some other order first.
    Select(5);
    // 1443 moves the selected row up one place and 1445 restores the default; the notices are
    // cleared in between, so only the restore's notice is checked.
    Click(1443);
    Click(IDC_ALIGN_LEFT + 2);
    ASSERT_NE(m_list->Items(), ColumnList::DefaultItems());
    m_notices.clear();
    Click(1445);
    ASSERT_EQ(m_list->count(), COLUMN_COUNT);
    for (int row = 0; row < COLUMN_COUNT; ++row) {
        const int data = m_list->ItemData(row);
        // After restoring, row n holds column n with its catalog alignment; row 5, for example,
        // holds id 5.
        EXPECT_EQ(data & 0xFFFF, row);
        EXPECT_EQ(data >> 16, Globals().Column(row).m_nAlign) << row;
        EXPECT_EQ(m_list->item(row)->text(), Globals().Column(row).m_strName);
    }
    EXPECT_EQ(StateItems(), m_list->Items());
    EXPECT_EQ(m_notices, std::vector<int>{1445});
    // Restoring leaves no row selected, yet both move buttons stay enabled.
    EXPECT_EQ(m_list->currentRow(), -1);
    EXPECT_TRUE(Widget(1443)->isEnabled());
    EXPECT_TRUE(Widget(1444)->isEnabled());
}

TEST_F(ColumnOrderPage, SelectingChangesNothingAndTheEndsDoNotMove) {
    const QString before = m_state.Value(IDC_COLUMN_LIST);
    Select(0);
    // The first row cannot move up and the last cannot move down; neither pressing the disabled
    // button nor calling the move changes the state or the notices.
    EXPECT_FALSE(Widget(1443)->isEnabled());
    Click(1443); // disabled: nothing
    m_page->OnUp();
    Select(COLUMN_COUNT - 1);
    EXPECT_FALSE(Widget(1444)->isEnabled());
    m_page->OnDown();
    EXPECT_EQ(m_state.Value(IDC_COLUMN_LIST), before);
    EXPECT_TRUE(m_notices.empty());

    // One step each way.
    Select(3);
    // Row 3 moves to row 2 and the selection follows it; two moves down then bring it to row 4.
    Click(1443);
    EXPECT_EQ(m_list->currentRow(), 2);
    EXPECT_EQ(StateItems()[2] & 0xFFFF, 3);
    EXPECT_EQ(StateItems()[3] & 0xFFFF, 2);
    Click(1444);
    Click(1444);
    EXPECT_EQ(m_list->currentRow(), 4);
    EXPECT_EQ(StateItems()[4] & 0xFFFF, 3);
    EXPECT_EQ(m_notices, (std::vector<int>{1443, 1444, 1444}));
}

// The radios are Left, Center, Right; the codes 0 left, 2 centre, 1 right.
TEST_F(ColumnOrderPage, AlignmentRadiosStoreTheirCodes) {
    const struct {
        int radio;
        int code;
    } cases[] = {{1447, 2}, {1448, 1}, {1446, 0}};
    // COL_NAME is also the row of the Name column while the order is the default.
    Select(COL_NAME);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        m_notices.clear();
        Click(c.radio);
        EXPECT_EQ(m_list->ItemData(COL_NAME) >> 16, c.code);
        EXPECT_EQ(StateItems()[COL_NAME], (c.code << 16) | COL_NAME);
        EXPECT_EQ(m_notices, std::vector<int>{c.radio});
        const auto collected = Collect();
        EXPECT_EQ(collected->engine.m_settings.m_options.m_columnAlign[COL_NAME], c.code);
    }
    // Selecting a right-aligned column checks "Right", not "Center".
    ASSERT_EQ(Globals().Column(COL_SIZE).m_nAlign, 1);
    // The Size column's catalog alignment 1 must check the radio whose code is 1.
    Select(COL_SIZE);
    EXPECT_TRUE(WidgetAs<QAbstractButton>(1448)->isChecked());
    EXPECT_FALSE(WidgetAs<QAbstractButton>(1447)->isChecked());
}

// Whatever the state holds, the list shows every column once and the engine gets a valid order.
TEST_F(ColumnOrderPage, BadListsShowEveryColumnOnce) {
    QStringList many;
    // Ninety entries counting down from 82: ids 82 to 0 once each, then 82 to 76 again, seven
    // repeats.
    for (int i = 0; i < 90; ++i)
        many << QStringLiteral("%1,0").arg(82 - i % 83);
    // Repeats, an id past the columns, text with no numbers, an empty list, bare separators, and
    // ids of 65536 and above or below zero, which do not fit in the 16 id bits.
    const QString cases[] = {
        QStringLiteral("5,0|5,1|999,1|abc|2,2"), many.join(u'|'), QString(), QStringLiteral("|||,,,"),
        QStringLiteral("65536,0|70000,1|-1,2"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(60).toStdString());
        m_state.SetValue(IDC_COLUMN_LIST, text);
        m_pane->Refresh();
        ASSERT_EQ(m_list->count(), COLUMN_COUNT);
        std::set<int> ids;
        for (int data : m_list->Items())
            ids.insert(data & 0xFFFF);
        EXPECT_EQ(ids.size(), static_cast<size_t>(COLUMN_COUNT));
        // The largest id shown is the last column, so no id past the catalog survives.
        EXPECT_EQ(*ids.rbegin(), COLUMN_COUNT - 1);
        // The engine keeps its guards: no position or id beyond the columns.
        const auto collected = Collect();
        for (const int32_t id : collected->engine.m_settings.m_options.m_columnOrder) {
            EXPECT_GE(id, 0);
            EXPECT_LT(id, COLUMN_COUNT);
        }
    }
    EXPECT_TRUE(m_notices.empty());
    // A repeated id keeps its first place and alignment.
    m_state.SetValue(IDC_COLUMN_LIST, cases[0]);
    m_pane->Refresh();
    // Of "5,0" and "5,1" the first wins: row 0 holds column 5 with alignment 0, which packs as 5.
    EXPECT_EQ(m_list->ItemData(0), 5);
}

} // namespace
