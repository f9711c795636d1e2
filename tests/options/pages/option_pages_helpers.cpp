/*
 * Gives the option-page tests a real CAmOptionsPane over the fixture's own m_state, plus ways to
 * act on it as a user would. Controls are found by the object name "c<id>". Each action first
 * brings the control's tab forward and scrolls the control into view, then sends mouse or key
 * events. The pane's callback appends each reported id to m_notices, and Collect turns m_state
 * into the engine's options.
 */
#include "tests/options/pages/option_pages_helpers.h"

#include "model/Globals.h"
#include "options/model/OptionCollect.h"
#include "options/model/OptionIds.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

void OptionsPaneFixture::SetUp() {
    TestApp();
    // The column table is filled only if it is still empty, so later fixtures in the same process
    // reuse it.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    m_pane = std::make_unique<CAmOptionsPane>(m_state, [this](int id) { m_notices.push_back(id); });
    m_pane->resize(900, 600);
    m_pane->show();
    // Waiting for the window to be exposed lets the mouse and key events that follow reach widgets
    // that are really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pane.get()));
}

void OptionsPaneFixture::TearDown() {
    m_pane.reset();
}

QWidget* OptionsPaneFixture::Widget(int id) const {
    const QList<QWidget*> found = m_pane->findChildren<QWidget*>(QStringLiteral("c%1").arg(id));
    // Exactly one match is expected. On a duplicate or a missing name the test fails, yet the
    // first match or null is still returned.
    EXPECT_EQ(found.size(), 1) << "control " << id;
    return found.isEmpty() ? nullptr : found.first();
}

void OptionsPaneFixture::ShowPageOf(int id) {
    QWidget* w = Widget(id);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < m_pane->count(); ++i) {
        if (m_pane->widget(i)->isAncestorOf(w)) {
            m_pane->setCurrentIndex(i);
            // The pane's tabs are scroll areas, and ensureWidgetVisible scrolls until the control
            // lies inside the visible part.
            static_cast<QScrollArea*>(m_pane->widget(i))->ensureWidgetVisible(w);
            QApplication::processEvents();
            return;
        }
    }
    FAIL() << "control " << id << " is on no tab";
}

void OptionsPaneFixture::Click(int id) {
    ShowPageOf(id);
    auto* button = WidgetAs<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    // The click lands 8 pixels in from the left edge, at half the button's height.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void OptionsPaneFixture::TypeNumber(int id, int value) {
    ShowPageOf(id);
    auto* spin = WidgetAs<QSpinBox>(id);
    ASSERT_NE(spin, nullptr) << id;
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    spin->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
}

void OptionsPaneFixture::ChooseItem(int id, int index) {
    ShowPageOf(id);
    auto* combo = WidgetAs<QComboBox>(id);
    ASSERT_NE(combo, nullptr) << id;
    combo->setFocus();
    // F4 opens the popup. Home followed by index Down presses picks the entry by position, so
    // index must exist in the list.
    QTest::keyClick(combo, Qt::Key_F4);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window())) << id;
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    // After Return the popup must be closed and the chosen index current. Otherwise the key
    // sequence missed the list.
    ASSERT_FALSE(view->isVisible()) << id;
    ASSERT_EQ(combo->currentIndex(), index) << id;
}

void OptionsPaneFixture::SetOutputType(int radioId, bool autoWidths) {
    m_state.CheckRadio(radioId);
    m_state.SetInt(IDC_AUTO_WIDTHS, autoWidths ? 1 : 0);
    m_pane->Refresh();
}

std::unique_ptr<CollectedOptions> OptionsPaneFixture::Collect() const {
    auto c = std::make_unique<CollectedOptions>();
    CollectOptions(m_state, c->engine.m_settings.m_options, c->doc);
    return c;
}
