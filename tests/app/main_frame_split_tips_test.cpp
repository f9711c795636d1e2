#include "tests/app/main_frame_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QSplitter>

namespace {

class MainFrameSplitAndTips : public MainFrameFixture {
protected:
    QList<QSplitter*> Splitters() const {
        QSplitter* outer = m_frame->findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
        if (!outer)
            outer = qobject_cast<QSplitter*>(m_frame->centralWidget());
        QSplitter* inner = outer ? outer->findChild<QSplitter*>() : nullptr;
        return {outer, inner};
    }
    QCheckBox* SubfolderBox() const {
        for (QCheckBox* box : m_frame->findChildren<QCheckBox*>())
            if (box->property("amId").toInt() == 1208)
                return box;
        return nullptr;
    }
};

// Split: Left/Right move the outer splitter, Up/Down the inner one, by 8 pixels a press; Enter keeps the
// positions, Escape puts the old ones back, and no key reaches the window meanwhile.
TEST_F(MainFrameSplitAndTips, SplitMovesTheSplittersByKeyboard) {
    const QList<QSplitter*> s = Splitters();
    ASSERT_TRUE(s[0] && s[1]);
    QSplitter* outer = s[0];
    QSplitter* inner = s[1];
    struct Case {
        QList<Qt::Key> keys;
        Qt::Key end;
        int outerDelta;
        int innerDelta;
    };
    const Case cases[] = {
        {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}, Qt::Key_Return, 16, 8},
        {{Qt::Key_Left, Qt::Key_Up, Qt::Key_Up}, Qt::Key_Enter, -8, -16},
        {{Qt::Key_Right, Qt::Key_Down}, Qt::Key_Escape, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        const int outerBefore = outer->sizes().at(0);
        const int innerBefore = inner->sizes().at(0);
        m_frame->Action(ID_WINDOW_SPLIT)->trigger();
        for (Qt::Key key : c.keys)
            QTest::keyClick(m_frame.get(), key);
        // A key that would start a run does nothing while the splitters move.
        QTest::keyClick(m_frame.get(), Qt::Key_F5);
        EXPECT_FALSE(m_frame->IsRunning());
        QTest::keyClick(m_frame.get(), c.end);
        EXPECT_EQ(outer->sizes().at(0) - outerBefore, c.outerDelta);
        EXPECT_EQ(inner->sizes().at(0) - innerBefore, c.innerDelta);
    }
    // Afterwards keys work again.
    QTest::keyClick(m_frame.get(), Qt::Key_F5);
    EXPECT_TRUE(WaitIdle());
}

TEST_F(MainFrameSplitAndTips, ControlsCarryTheirTextTableTipWhileTipsAreOn) {
    QCheckBox* box = SubfolderBox();
    ASSERT_NE(box, nullptr);
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        m_doc->m_config.m_state.SetInt(1255, on ? 1 : 0);
        const QString path = m_dir.path() + QStringLiteral("/tips.ini");
        QString error;
        ASSERT_TRUE(m_doc->m_config.SaveSettings(path, true, &error)) << error.toStdString();
        ASSERT_TRUE(WaitIdle()); // a load may have started a preview
        ASSERT_TRUE(m_frame->LoadConfiguration(path));
        const QString tip = box->toolTip();
        if (!on) {
            EXPECT_TRUE(tip.isEmpty());
            continue;
        }
        // Title: the box's text without its "&"; body: the text table's text for 1208.
        EXPECT_TRUE(tip.contains(QStringLiteral("<b>Select with subdirectories</b>"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(Globals().Text(1208).toHtmlEscaped())) << tip.toStdString();
        EXPECT_EQ(box->toolTipDuration(), 20000);
    }
}

} // namespace
