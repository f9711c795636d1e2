#include "tests/app/main_frame_helpers.h"

#include "app/window/RunProgress.h"
#include "engine/state/ListingMessages.h"

#include <QPointer>
#include <QProgressBar>

namespace {

// While armed, every event that reaches a main window is followed at once by a run's progress report
// (10 points, 7 done) sent to the same window, as a worker's report could arrive at any moment.
class ProgressInjector : public QObject {
public:
    bool armed = false;
    int injected = 0;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (!armed || m_inside || event->type() == ListingEventType(WM_AM_PROGRESS) ||
            !dynamic_cast<CMainFrame*>(target))
            return false;
        m_inside = true;
        CProgressInfo info;
        info.m_nPointsTotal = 10;
        info.m_nPointsDone = 7;
        info.SetPath(QStringLiteral("/late/report"));
        CAmProgressEvent progress(info, nullptr);
        QCoreApplication::sendEvent(target, &progress);
        ++injected;
        m_inside = false;
        return false;
    }

private:
    bool m_inside = false;
};

class MainFrameLife : public MainFrameFixture {};

// The window hands events to its run progress only while that object exists: not while the window is
// built (its icon is set before the progress display is made), not once the progress display is being
// destroyed with the window.
TEST_F(MainFrameLife, ProgressReportsReachOnlyALiveProgressDisplay) {
    ProgressInjector injector;
    m_app.installEventFilter(&injector);

    // Destruction: the progress display marks its end; a report shown after it is a use of a destroyed
    // object.
    CAmRunProgress* progress = nullptr;
    for (QObject* child : m_frame->children())
        if (auto* candidate = dynamic_cast<CAmRunProgress*>(child))
            progress = candidate;
    ASSERT_NE(progress, nullptr);
    QPointer<QProgressBar> bar = m_frame->ProgressBar();
    ASSERT_EQ(bar->value(), 0);
    bool gone = false;
    int shownAfterEnd = 0;
    QObject::connect(progress, &QObject::destroyed, [&] { gone = true; });
    QObject::connect(bar.data(), &QProgressBar::valueChanged, [&](int value) {
        if (gone && value == 7)
            ++shownAfterEnd;
    });
    injector.armed = true;
    m_frame.reset();
    injector.armed = false;
    EXPECT_TRUE(gone);
    EXPECT_GT(injector.injected, 0);
    EXPECT_EQ(shownAfterEnd, 0);

    // Construction: reports that arrive while the window is being built are ignored.
    injector.injected = 0;
    injector.armed = true;
    m_frame = std::make_unique<CMainFrame>(*m_doc, false);
    injector.armed = false;
    EXPECT_GT(injector.injected, 0);
    // Reports after the window is built are shown.
    CProgressInfo info;
    info.m_nPointsTotal = 4;
    info.m_nPointsDone = 3;
    CAmProgressEvent report(info, nullptr);
    QCoreApplication::sendEvent(m_frame.get(), &report);
    EXPECT_EQ(m_frame->ProgressBar()->maximum(), 4);
    EXPECT_EQ(m_frame->ProgressBar()->value(), 3);
    m_app.removeEventFilter(&injector);
}

} // namespace
