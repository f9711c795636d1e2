/*
 * Checks how the output type, the browser box and a command-line run choose among the RichOutput,
 * Html and Web view kinds: first through OutputViewFactory::KindFor alone, then in a running
 * MainFrameFixture, where a refresh or SetOutputView builds a new view in the pane only when the
 * kind changes.
 */
#include "app/window/preview/HTMLayoutView.h"
#include "app/window/preview/OutputViewFactory.h"
#include "app/window/preview/RichOutputView.h"
#include "options/model/OptionIds.h"
#include "tests/app/main_frame_helpers.h"

#include <QAction>
#include <QSplitter>

namespace {

using Kind = CAmOutputView::Kind;

TEST(OutputViewKind, FollowsTheOutputTypeAndTheBrowserBox) {
    struct Case {
        int outputType;
        bool browser;
        bool commandLine;
        Kind kind;
    };
    // Only HTML output depends on the two flags: Web needs the browser box and no command-line
    // run; every other type gives RichOutput.
    const Case cases[] = {
        {OUTPUT_TEXT, false, false, Kind::RichOutput}, {OUTPUT_TEXT, true, false, Kind::RichOutput},
        {OUTPUT_HTML, false, false, Kind::Html},       {OUTPUT_HTML, true, false, Kind::Web},
        {OUTPUT_HTML, true, true, Kind::Html}, // no web view in a command-line run
        {OUTPUT_CSV, true, false, Kind::RichOutput},   {OUTPUT_DATABASE, false, false, Kind::RichOutput},
        {OUTPUT_XLSX, true, false, Kind::RichOutput},
    };
    for (const Case& c : cases) {
        // The trace joins the output type and the browser flag; the command-line flag is not part
        // of it.
        SCOPED_TRACE(c.outputType * 10 + c.browser);
        EXPECT_EQ(OutputViewFactory::KindFor(c.outputType, c.browser, c.commandLine), c.kind);
    }
}

class OutputViewSwitch : public MainFrameFixture {
protected:
    int ViewsInThePane() const {
        // The view classes have no meta-objects of their own: found by their C++ type.
        int views = 0;
        // Counts every widget under the frame, at any depth, that is an output view.
        for (QWidget* widget : m_frame->findChildren<QWidget*>())
            views += dynamic_cast<CAmOutputView*>(widget) != nullptr;
        return views;
    }
};

TEST_F(OutputViewSwitch, EachOutputTypeRunsIntoItsView) {
    struct Case {
        int radio;
        Kind kind;
    };
    // The web view is checked in its own test program (it needs the web engine's process set-up).
    const Case cases[] = {
        {1413, Kind::Html},       {1411, Kind::RichOutput}, {1413, Kind::Html},
        {1414, Kind::RichOutput}, {1713, Kind::RichOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        m_doc->m_config.m_state.CheckRadio(c.radio);
        // The browser box is cleared so that HTML output gives Html, not Web.
        m_doc->m_config.m_state.SetInt(IDC_BROWSER_PREVIEW, 0);
        m_frame->Action(ID_REFRESH_LISTING)->trigger();
        ASSERT_TRUE(WaitIdle());
        // Runs pending deleteLater deletions, so a view replaced that way is gone before
        // ViewsInThePane counts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(m_frame->OutputView(), nullptr);
        EXPECT_EQ(m_frame->OutputView()->ViewKind(), c.kind);
        // One view in the pane: the one replaced is gone and answers no hint.
        EXPECT_EQ(ViewsInThePane(), 1);
        EXPECT_EQ(m_frame->OutputView()->ListingFile(), m_doc->TempListingFile());
        if (c.radio != 1713) {
            EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt"))) << c.radio;
        }
    }
}

TEST_F(OutputViewSwitch, TheSameKindKeepsItsView) {
    CAmOutputView* first = m_frame->OutputView();
    // CSV maps to RichOutput whatever the box says, and the starting view is expected to be kept;
    // only a different kind, Html here, makes a new view.
    m_frame->SetOutputView(OUTPUT_CSV, true);
    EXPECT_EQ(m_frame->OutputView(), first);
    m_frame->SetOutputView(OUTPUT_HTML, false);
    EXPECT_NE(m_frame->OutputView(), first);
    EXPECT_EQ(m_frame->OutputView()->ViewKind(), Kind::Html);
}

} // namespace
