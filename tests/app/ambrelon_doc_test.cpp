#include "app/core/AmbrelonDoc.h"
#include "engine/run/ListingEngine.h"
#include "engine/state/ListingMessages.h"
#include "model/Globals.h"
#include "model/RunMode.h"
#include "options/model/OptionIds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Phases whose walk blocks until released, and whose output step records the path it was given.
struct TestPhases {
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    CAmListingPhases Make() const {
        CAmListingPhases phases;
        auto r = release;
        auto n = runs;
        phases.walkSelection = [r, n](CAmListingEngine& engine) {
            ++*n;
            while (!*r && !engine.m_services.IsStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        };
        return phases;
    }
};

bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2500 && !condition(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class Document : public ::testing::Test {
protected:
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_doc = std::make_unique<CAmbrelonDoc>(&m_suppress, m_phases.Make());
        m_doc->SetTempFolder(m_dir.path() + u'/');
        m_doc->SetTitle(QStringLiteral("ambrelon.ini"));
    }
    void TearDown() override { m_doc.reset(); }

    int m_argc = 0;
    QCoreApplication m_app{m_argc, nullptr};
    QTemporaryDir m_dir;
    bool m_suppress = false;
    TestPhases m_phases;
    std::unique_ptr<CAmbrelonDoc> m_doc;
};

TEST_F(Document, TemporaryListingFilesReplaceEachOther) {
    const QString first = m_doc->CreateTempOutputFile(2).path;
    EXPECT_EQ(first, m_dir.path() + QStringLiteral("/AMQ0001.csv"));
    EXPECT_TRUE(QFileInfo::exists(first));
    const QString second = m_doc->CreateTempOutputFile(3).path;
    EXPECT_EQ(second, m_dir.path() + QStringLiteral("/AMQ0001.txt"));
    EXPECT_FALSE(QFileInfo::exists(first)); // the previous one is deleted first
    EXPECT_EQ(m_doc->TempListingFile(), second);
    m_doc.reset();
    EXPECT_FALSE(QFileInfo::exists(second)); // and the last one with the document
}

TEST_F(Document, OptionChangesUnderAutomaticRefresh) {
    m_doc->m_options.m_bAutoRefresh = 1;
    // Suppressed during start-up and loads: no run, not modified.
    m_suppress = true;
    m_doc->OnOptionChanged(1402);
    EXPECT_FALSE(m_doc->IsModified());
    m_suppress = false;
    // The column-order list marks the document modified without a run.
    m_doc->OnOptionChanged(1442);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->Title(), QStringLiteral("ambrelon.ini*"));
    EXPECT_TRUE(WaitUntil([&] { return !m_doc->IsRunning(); }));
    EXPECT_EQ(*m_phases.runs, 0);
    // Any other option starts a preview run.
    m_doc->SetModifiedFlag(false);
    EXPECT_EQ(m_doc->Title(), QStringLiteral("ambrelon.ini"));
    m_doc->OnOptionChanged(1402);
    EXPECT_TRUE(WaitUntil([&] { return *m_phases.runs == 1 && !m_doc->IsRunning(); }));
    EXPECT_TRUE(m_doc->IsModified());
    // A loader (id 0) runs but does not mark the document modified.
    m_doc->SetModifiedFlag(false);
    m_doc->OnOptionChanged(0);
    EXPECT_TRUE(WaitUntil([&] { return *m_phases.runs == 2 && !m_doc->IsRunning(); }));
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(Document, RequestsDuringARunAreDroppedAndCancelStopsIt) {
    *m_phases.release = false;
    m_doc->OnRefreshListing();
    EXPECT_TRUE(WaitUntil([&] { return *m_phases.runs == 1; }));
    EXPECT_TRUE(m_doc->IsRunning());
    m_doc->OnRefreshListing(); // dropped
    m_doc->OnCancelListing();
    EXPECT_FALSE(m_doc->IsRunning());
    *m_phases.release = true;
    m_doc->OnRefreshListing(); // a new worker after the cancel
    EXPECT_TRUE(WaitUntil([&] { return *m_phases.runs == 2 && !m_doc->IsRunning(); }));
}

TEST_F(Document, SavingBeforeClosing) {
    const QString path = m_dir.path() + QStringLiteral("/conf.amc");
    m_doc->m_config.m_strPathName = path;
    int asked = 0;
    auto answer = [&](int a) {
        return [&asked, a](const QString& question) {
            ++asked;
            EXPECT_EQ(question, QStringLiteral("Save changes to conf.amc?"));
            return a;
        };
    };
    // Not modified, not saving on exit: nothing asked, nothing written.
    EXPECT_TRUE(m_doc->SaveModified(answer(1)));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    m_doc->SetModifiedFlag(true);
    EXPECT_FALSE(m_doc->SaveModified(answer(-1))); // Cancel keeps the program open
    EXPECT_TRUE(m_doc->SaveModified(answer(0)));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(m_doc->SaveModified(answer(1)));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(asked, 3);
    // Saving on exit writes without asking, modified or not; a failure keeps the program open.
    m_doc->m_options.m_bSaveOnExit = 1;
    QFile::remove(path);
    EXPECT_TRUE(m_doc->SaveModified(answer(-1)));
    EXPECT_TRUE(QFileInfo::exists(path));
    m_doc->m_config.m_strPathName = m_dir.path() + QStringLiteral("/missing/conf.amc");
    EXPECT_FALSE(m_doc->SaveModified(answer(1)));
    EXPECT_EQ(asked, 3);
}

} // namespace
