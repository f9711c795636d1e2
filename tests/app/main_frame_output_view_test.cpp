/*
 * Drives the main window's options pane as a user would and checks that the preview widget kind
 * follows the chosen output-type radio. ClickType finds a radio by the object name "c" plus its
 * id, makes the pane page that holds it current, and clicks it. Kind then reads the output view's
 * current kind, and the test walks a fixed list of radios and expected kinds, including a return
 * to an earlier one.
 */
#include "app/window/preview/OutputView.h"
#include "options/pages/OptionsPane.h"
#include "tests/app/main_frame_helpers.h"

#include <QAbstractButton>
#include <QScrollArea>

namespace {

class MainFrameOutputView : public MainFrameFixture {
protected:
    // Clicks an output-type radio of the options pane as the user would.
    void ClickType(int id) {
        CAmOptionsPane* pane = m_frame->OptionsPane();
        auto* radio = pane->findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id));
        ASSERT_NE(radio, nullptr) << id;
        for (int i = 0; i < pane->count(); ++i) {
            // The radio sits on one tab page; making that page current shows it before it is
            // clicked.
            if (pane->widget(i)->isAncestorOf(radio))
                pane->setCurrentIndex(i);
        }
        // Lets the page switch and its layout settle before the click point is computed from the
        // radio's height.
        QApplication::processEvents();
        // Clicks 8 pixels in from the left edge at mid-height rather than at the widget's centre.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        ASSERT_TRUE(radio->isChecked());
    }
    CAmOutputView::Kind Kind() const { return m_frame->OutputView()->ViewKind(); }
};

// The preview view follows the output type the user picks on the options pane.
TEST_F(MainFrameOutputView, TheTypeChoosesThePreviewView) {
    EXPECT_EQ(Kind(), CAmOutputView::Kind::RichOutput); // CSV
    const struct {
        int radio;
        CAmOutputView::Kind kind;
    } steps[] = {
        {1413, CAmOutputView::Kind::Html},       {1411, CAmOutputView::Kind::RichOutput},
        {1713, CAmOutputView::Kind::RichOutput}, {1413, CAmOutputView::Kind::Html},
        {1585, CAmOutputView::Kind::RichOutput},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.radio);
        ClickType(s.radio);
        EXPECT_EQ(Kind(), s.kind);
        EXPECT_TRUE(m_frame->OutputView()->Widget()->isVisible());
    }
    // A type change may have started a preview run, so the test waits for it to end before
    // teardown.
    ASSERT_TRUE(WaitIdle());
}

} // namespace
