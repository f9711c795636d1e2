/*
 * Builds the Column order page around a custom list of the columns in display order. Each item's
 * data packs the alignment code in the high 16 bits and the column in the low 16. Up, Down and
 * Restore edit the list, write it back to the state as formatted text, and report the change. The
 * alignment radios act on the selected item through OnControlChanged. Selecting an item only shows
 * its alignment in the radios.
 */
#include "options/pages/PageColumnOrder.h"

#include "options/model/ColumnList.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/pages/ColumnsListBox.h"

#include <QPushButton>

namespace {

constexpr int kUp = 1443, kDown = 1444, kRestore = 1445, kCenter = 1447, kRight = 1448;

const PageItem kItems[] = {
    Group(1467, u"Column order"),
    Custom(IDC_COLUMN_LIST),
    Column(),
    Group(0, nullptr),
    Button(kUp, u"Up"),
    Button(kDown, u"Down"),
    Button(kRestore, u"Restore default"),
    EndGroup(),
    Group(1469, u"Alignment"),
    Ctl(IDC_ALIGN_LEFT, u"Left"),
    Ctl(kCenter, u"Center"),
    Ctl(kRight, u"Right"),
    EndGroup(),
    Stretch(),
};

// The radios are ordered Left, Center, Right; the alignment codes are 0 left, 1 right, 2 centre.
int RadioOfAlignment(int code) {
    // A code outside 0 to 2 gives 0, and OnSelChange then checks no radio.
    switch (code) {
    case 0:
        return IDC_ALIGN_LEFT;
    case 2:
        return kCenter;
    case 1:
        return kRight;
    default:
        return 0;
    }
}

// Any id other than Center or Right maps to 0, which is left. For example, kRight gives 1, so an
// item for column 5 becomes (1 << 16) | 5 = 65541.
int AlignmentOfRadio(int id) {
    return id == kCenter ? 2 : id == kRight ? 1 : 0;
}

} // namespace

CPageColumnOrder::CPageColumnOrder(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::ColumnOrder, parent) {
    Build(kItems);
    m_pUp = ControlAs<QPushButton>(kUp);
    m_pDown = ControlAs<QPushButton>(kDown);
    // Up starts disabled, and OnSelChange sets both buttons once a row is selected.
    m_pUp->setEnabled(false);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnDown(); });
    connect(ControlAs<QPushButton>(kRestore), &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
}

// Only the column list is custom. m_pList stays null until Build reaches this item, so the
// constructor must call Build before it connects the list's signals.
QWidget* CPageColumnOrder::CreateCustom(const PageItem& item) {
    if (item.id != IDC_COLUMN_LIST)
        return nullptr;
    m_pList = new CAmColumnsListBox(this);
    m_pList->setMinimumHeight(160);
    return m_pList;
}

void CPageColumnOrder::ShowValues() {
    CAmOptionPage::ShowValues();
    if (!m_pList)
        return;
    // The state's text refilled the way a configuration is read: every column once, whatever it holds.
    const std::vector<int> items = ColumnList::Apply(State().Value(IDC_COLUMN_LIST));
    // The list is refilled only when it differs from the state, with its signals blocked so no
    // selection handler runs.
    if (m_pList->Items() != items) {
        const QSignalBlocker block(m_pList);
        m_pList->SetItems(items);
    }
}

void CPageColumnOrder::StoreList() {
    State().SetValue(IDC_COLUMN_LIST, ColumnList::Format(m_pList->Items()));
}

void CPageColumnOrder::OnSelChange() {
    const int row = m_pList->currentRow();
    if (row < 0)
        return;
    // The radios show the selected column's alignment; the selection itself is no change of options.
    if (const int radio =
            RadioOfAlignment(static_cast<int>(static_cast<unsigned>(m_pList->ItemData(row)) >> 16)))
        State().CheckRadio(radio);
    // The base ShowValues makes the radio just checked in the state appear in the page.
    CAmOptionPage::ShowValues();
    m_pUp->setEnabled(row > 0);
    m_pDown->setEnabled(row < m_pList->count() - 1);
}

// With no selected row, returning false ends the change before any refresh or notice.
bool CPageColumnOrder::OnControlChanged(int id) {
    const int row = m_pList->currentRow();
    if (row < 0)
        return false;
    const int column = m_pList->ItemData(row) & 0xFFFF;
    m_pList->SetItemData(row, (AlignmentOfRadio(id) << 16) | column);
    StoreList();
    return true;
}

void CPageColumnOrder::OnUp() {
    const int row = m_pList->currentRow();
    if (row < 1)
        return;
    {
        // The list's signals are blocked during the move, and OnSelChange is then called once to
        // update the radios and the buttons.
        const QSignalBlocker block(m_pList);
        m_pList->MoveItem(row, row - 1, true);
    }
    OnSelChange();
    StoreList();
    ReportChange(kUp);
}

void CPageColumnOrder::OnDown() {
    const int row = m_pList->currentRow();
    if (row < 0 || row >= m_pList->count() - 1)
        return;
    {
        const QSignalBlocker block(m_pList);
        m_pList->MoveItem(row, row + 1, true);
    }
    OnSelChange();
    StoreList();
    ReportChange(kDown);
}

void CPageColumnOrder::OnRestoreDefault() {
    {
        const QSignalBlocker block(m_pList);
        m_pList->FillColumns();
    }
    // After the refill both buttons are enabled, whatever the current row.
    m_pUp->setEnabled(true);
    m_pDown->setEnabled(true);
    StoreList();
    ReportChange(kRestore);
}
