/*
 * Exercises the main window against a document whose runs the fixture can hold back and release.
 * Setting m_phases.release to false keeps a run under way so that its running state, the Cancel
 * command, Escape and closing can be observed, and WaitIdle waits for the run to end. The tests
 * check the listing text in the preview, which commands are enabled during a run, that a stopped
 * run shows nothing and leaves an empty status bar, and the window's title, icon and saved
 * placement.
 */
#include "tests/app/main_frame_helpers.h"

#include "app/window/TreeView.h"

#include <QAction>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

namespace {

class MainFrame : public MainFrameFixture {};

TEST_F(MainFrame, RefreshShowsTheListing) {
    m_frame->activateWindow();
    // Key clicks reach only the active window, so F5 is sent once activation is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(m_frame.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt;6")));
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("beta.txt;7")));
}

TEST_F(MainFrame, CommandsFollowTheRunStateAndCancelResets) {
    *m_phases.release = false;
    // With release off, the run stays under way, so the command states can be read before it ends.
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    EXPECT_TRUE(m_frame->IsRunning());
    EXPECT_FALSE(m_frame->Action(ID_REFRESH_LISTING)->isEnabled());
    EXPECT_FALSE(m_frame->Action(ID_FILE_SAVE_AS)->isEnabled());
    EXPECT_TRUE(m_frame->Action(ID_CANCEL_LISTING)->isEnabled());
    m_frame->Action(ID_CANCEL_LISTING)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_frame->Action(ID_REFRESH_LISTING)->isEnabled());
    EXPECT_FALSE(m_frame->Action(ID_CANCEL_LISTING)->isEnabled());
    EXPECT_EQ(m_frame->ProgressBar()->value(), 0);
    EXPECT_EQ(m_frame->ProgressDialog(), nullptr);
    EXPECT_TRUE(m_frame->PreviewText().isEmpty()); // a stopped run shows nothing
    // A new run after the cancel produces the listing.
    *m_phases.release = true;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt")));
}

// However a run ends, the status bar no longer shows the path it was reading.
TEST_F(MainFrame, TheEndOfARunClearsTheScannedPathFromTheStatusBar) {
    enum class End { Done, Cancelled, Failed };
    for (const End end : {End::Done, End::Cancelled, End::Failed}) {
        SCOPED_TRACE(static_cast<int>(end));
        *m_phases.release = false;
        *m_phases.failOutput = end == End::Failed;
        m_frame->Action(ID_REFRESH_LISTING)->trigger();
        // Waits until the run reports the path it scans; only then does ending the run have a
        // message to clear.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_frame->statusBar()->currentMessage() == FramePhases::ScannedPath(); }, 5000));
        if (end == End::Cancelled)
            m_frame->Action(ID_CANCEL_LISTING)->trigger();
        else
            *m_phases.release = true;
        ASSERT_TRUE(WaitIdle());
        // Compared as std::string so that a failure prints the leftover message.
        EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(), "");
    }
}

// Escape cancels a run as the Cancel command does; with no run it reaches the focused widget as before.
TEST_F(MainFrame, EscapeCancelsOnlyARunUnderWay) {
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    m_frame->TreeView()->setFocus();
    // The filter goes on the widget that actually holds focus, which is where the key clicks land.
    QWidget* edit = QApplication::focusWidget();
    ASSERT_NE(edit, nullptr);
    int escapes = 0;
    struct EscapeCounter : QObject {
        int& count;
        explicit EscapeCounter(int& c) : count(c) {}
        // Counts Escape presses and returns false, so the key still reaches the widget; the count
        // shows whether the widget saw it.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                ++count;
            return false;
        }
    } counter(escapes);
    edit->installEventFilter(&counter);

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1); // idle: the key is the widget's

    *m_phases.release = false;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(m_frame->IsRunning());
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(WaitIdle());
    // Still 1: the window took this Escape to cancel the run before the widget received it.
    EXPECT_EQ(escapes, 1);                         // taken by the window's cancel
    EXPECT_TRUE(m_frame->PreviewText().isEmpty()); // stopped: nothing shown
    EXPECT_EQ(m_frame->ProgressDialog(), nullptr);

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    edit->removeEventFilter(&counter);
}

// Escape in the progress dialog cancels the run too.
TEST_F(MainFrame, EscapeInTheProgressDialogCancelsTheRun) {
    *m_phases.release = false;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame->ProgressDialog() && m_frame->ProgressDialog()->isVisible(); }, 5000));
    QTest::keyClick(m_frame->ProgressDialog(), Qt::Key_Escape);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_frame->PreviewText().isEmpty()); // stopped: nothing shown
}

TEST_F(MainFrame, SaveWritesTheChosenFile) {
    const QString path = m_dir.path() + QStringLiteral("/saved.csv");
    // The file is read only after WaitIdle, so that any run the save started has finished writing.
    ASSERT_TRUE(m_frame->OnSaveListing(path));
    ASSERT_TRUE(WaitIdle());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("alpha.txt;6"));
    EXPECT_EQ(m_doc->m_config.m_strPathName, m_dir.path() + QStringLiteral("/ambrelon.ini")); // unchanged
}

TEST_F(MainFrame, TitleMarksAChangedConfiguration) {
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("ambrelon.ini - Ambrelon v" AM_VERSION));
    // An option change marks the document modified, and the title gains an asterisk after the file
    // name.
    m_doc->OnOptionChanged(1402);
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("ambrelon.ini* - Ambrelon v" AM_VERSION));
    m_doc->SetModifiedFlag(false);
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("ambrelon.ini - Ambrelon v" AM_VERSION));
}

TEST_F(MainFrame, ClosingDuringARunStopsIt) {
    *m_phases.release = false;
    // Save on exit is on, so closing writes the configuration that the test reads back below.
    m_doc->m_options.m_bSaveOnExit = 1;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(m_doc->IsRunning());
    // The close is not refused while a run is under way; the run is stopped instead.
    EXPECT_TRUE(m_frame->close());
    EXPECT_FALSE(m_doc->IsRunning());
    // Saving on exit wrote the configuration with the window's placement.
    QFile f(m_doc->m_config.m_strPathName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The search includes the preceding CRLF, so it matches only a whole line that begins with
    // Window=.
    EXPECT_TRUE(text.contains("\r\nWindow=1|-1|-1|-1|-1|"));
    EXPECT_TRUE(text.contains("\r\nSplitters="));
}

TEST_F(MainFrame, CtrlQExitsAndTheWindowHasTheProgramIcon) {
    const QList<QSize> sizes = m_frame->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(48, 48)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(m_frame.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(m_frame->isVisible());
}

// A command-line save runs outside the document: its window hands the Cancel command and its closing to
// the run.
TEST_F(MainFrame, ACommandLineWindowHandsCancelAndCloseToItsRun) {
    // A window of its own for a command-line run, separate from the fixture's window and living
    // only in this test.
    CMainFrame window(*m_doc, /*commandLineRun=*/true);
    int cancels = 0;
    window.SetCancelHandler([&] { ++cancels; });
    // SetBusy puts the window into the running state, so that Cancel and closing reach the
    // handler.
    window.SetBusy();
    window.Action(ID_CANCEL_LISTING)->trigger();
    EXPECT_EQ(cancels, 1);
    window.show();
    // Closing the busy window calls the cancel handler a second time and still closes.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(window.ProgressDialog(), nullptr);
}

} // namespace
