// Every drop-down list of the option pages shows and takes only the items of its option's list.
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"
#include "tests/options/pages/option_pages_helpers.h"

#include <QComboBox>
#include <QTest>

namespace {

using DropDownLists = OptionsPaneFixture;

// A value the list lacks (as a configuration written by hand may hold) shows the list's default item,
// never an empty list; an item beyond the option's list (a translation with more parts than items adds
// one) is not taken: the list goes back to its value, the state keeps it and nothing is reported.
TEST_F(DropDownLists, ShowAndTakeOnlyTheirItems) {
    int lists = 0;
    for (const OptionDef& def : OptionTable()) {
        if (def.kind != OptionKind::DropList)
            continue;
        SCOPED_TRACE(def.id);
        ++lists;
        m_state = CAmOptionState();
        const QString initial = m_state.Value(def.id);
        const int fallback = m_state.Int(def.id);
        auto* combo = WidgetAs<QComboBox>(def.id);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), def.maximum + 1);
        for (const QString& bad : {QStringLiteral("-1"), QString::number(def.maximum + 1)}) {
            m_state.SetValue(def.id, bad);
            m_pane->Refresh();
            EXPECT_EQ(combo->currentIndex(), fallback) << bad.toStdString();
            EXPECT_EQ(m_state.CollectedInt(def), fallback) << bad.toStdString();
        }

        m_state.SetValue(def.id, initial);
        m_pane->Refresh();
        m_notices.clear();
        ShowPageOf(def.id);
        combo->addItem(QStringLiteral("added by a translation"));
        combo->setEnabled(true); // the enabling rules are not what is tried here
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);
        EXPECT_EQ(m_state.Value(def.id), initial);
        EXPECT_EQ(combo->currentIndex(), fallback);
        EXPECT_TRUE(m_notices.empty());
        // Without the added item, the list's own last item is taken.
        combo->removeItem(combo->count() - 1);
        QTest::keyClick(combo, Qt::Key_End);
        EXPECT_EQ(m_state.Int(def.id), def.maximum);
    }
    EXPECT_GT(lists, 0);
}

} // namespace
