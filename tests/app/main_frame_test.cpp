#include "app/AmbrelonDoc.h"
#include "app/MainFrame.h"
#include "engine/Globals.h"
#include "engine/ListingEngine.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A run whose walk can be held, and whose output step writes a small listing.
struct FramePhases {
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);

    CAmListingPhases Make() const {
        CAmListingPhases phases;
        auto r = release;
        phases.walkSelection = [r](CAmListingEngine& engine) {
            while (!*r && !engine.IsStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        };
        phases.createOutput = [](CAmListingEngine&, const QString& path, bool) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write("Name;Size\r\nalpha.txt;6\r\nbeta.txt;7\r\n");
            return true;
        };
        return phases;
    }
};

class MainFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_doc = std::make_unique<CAmbrelonDoc>(&m_suppress, m_phases.Make());
        m_doc->SetTempFolder(m_dir.path() + u'/');
        m_doc->m_config.m_state.CheckRadio(1414); // CSV: shown as text
        m_doc->m_config.m_strPathName = m_dir.path() + QStringLiteral("/ambrelon.ini");
        m_frame = std::make_unique<CMainFrame>(*m_doc, false);
        m_doc->OnConfigurationLoaded();
        m_frame->show();
    }
    void TearDown() override {
        m_frame.reset();
        m_doc.reset();
    }
    bool WaitIdle() {
        return QTest::qWaitFor([&] { return !m_frame->IsRunning(); }, 5000);
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    bool m_suppress = false;
    FramePhases m_phases;
    std::unique_ptr<CAmbrelonDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrame, RefreshShowsTheListing) {
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(m_frame.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("alpha.txt;6")));
    EXPECT_TRUE(m_frame->PreviewText().contains(QStringLiteral("beta.txt;7")));
}

TEST_F(MainFrame, CommandsFollowTheRunStateAndCancelResets) {
    *m_phases.release = false;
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

TEST_F(MainFrame, SaveWritesTheChosenFile) {
    const QString path = m_dir.path() + QStringLiteral("/saved.csv");
    ASSERT_TRUE(m_frame->OnSaveListing(path));
    ASSERT_TRUE(WaitIdle());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("alpha.txt;6"));
    EXPECT_EQ(m_doc->m_config.m_strPathName, m_dir.path() + QStringLiteral("/ambrelon.ini")); // unchanged
}

TEST_F(MainFrame, TitleMarksAChangedConfiguration) {
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("ambrelon.ini - Ambrelon v" AM_VERSION));
    m_doc->OnOptionChanged(1402);
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("ambrelon.ini* - Ambrelon v" AM_VERSION));
    m_doc->SetModifiedFlag(false);
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("ambrelon.ini - Ambrelon v" AM_VERSION));
}

TEST_F(MainFrame, ClosingDuringARunStopsIt) {
    *m_phases.release = false;
    m_doc->m_options.m_bSaveOnExit = 1;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    ASSERT_TRUE(m_doc->IsRunning());
    EXPECT_TRUE(m_frame->close());
    EXPECT_FALSE(m_doc->IsRunning());
    // Saving on exit wrote the configuration with the window's placement.
    QFile f(m_doc->m_config.m_strPathName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\r\nWindow=1|-1|-1|-1|-1|"));
    EXPECT_TRUE(text.contains("\r\nSplitters="));
}

} // namespace
