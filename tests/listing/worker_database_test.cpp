#include "listing/StandardPhases.h"
#include "tests/support/worker_helpers.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/RunController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace {

int64_t Count(CAmListingDb& db, const char* table) {
    StatementPtr statement;
    db.PrepareStatement(statement, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    return statement && sqlite3_step(statement.get()) == SQLITE_ROW ? ColumnInt64(statement.get(), 0) : -1;
}

// Real runs on the listing database, with a walk that writes the records of a fixed selection.
class WorkerDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        ASSERT_TRUE(tempDir.isValid());
        CAmListingPhases phases = StandardListingPhases();
        phases.walkSelection = [this](CAmListingEngine& engine) {
            CAmListingDb& db = *engine.m_services.m_pDb;
            std::lock_guard lock(mutex);
            filesAtWalk.push_back(Count(db, "Files"));
            CDirInfo folder = CDirInfo::LoadByPath(QStringLiteral("/data"), &db);
            folder.m_nFileCount = static_cast<int32_t>(names.size());
            folder.m_nSize = 100 * folder.m_nFileCount; // what the scan found: no longer stale
            bool ok = folder.Store();
            for (const QString& name : names) {
                CFileInfo file(name, folder.m_nId, &db);
                file.m_nSize = 100;
                ok = file.Store() && ok;
            }
            return ok;
        };
        // The rows are not written anywhere here.
        phases.createOutput = [](CAmListingEngine&, const QString&, bool) { return true; };
        phases.generateListing = [](CAmListingEngine&) { return true; };
        phases.closeOutput = [](CAmListingEngine&) { return true; };
        controller = std::make_unique<CAmRunController>(phases);
        controller->SetNotifyTarget(&recorder);
        controller->SetTempFileMaker([this](int) {
            return CreatedTempFile{tempDir.filePath(QStringLiteral("out.txt")), -1};
        });
    }

    ListingResult Run() {
        const int before = recorder.DoneCount();
        EXPECT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
        EXPECT_TRUE(ProcessEventsUntil([&] { return recorder.DoneCount() > before; }));
        return recorder.PhaseAndDoneEvents().back().result;
    }

    // Query the idle worker's database.
    CAmListingDb& WorkerDb() {
        return *const_cast<CAmListingEngine*>(controller->WorkerEngine())->m_services.m_pDb;
    }

    std::mutex mutex;
    QStringList names;
    std::vector<int64_t> filesAtWalk;
    CEventRecorder recorder;
    QTemporaryDir tempDir;
    std::unique_ptr<CAmRunController> controller;
};

TEST_F(WorkerDatabaseTest, RunsRefreshTheWorkersDatabaseAndANewWorkerStartsEmpty) {
    names = {QStringLiteral("a.txt"), QStringLiteral("A.txt"), QStringLiteral("b.txt")};
    EXPECT_EQ(Run(), LISTING_DONE);
    EXPECT_EQ(Count(WorkerDb(), "Files"), 3);
    EXPECT_EQ(Count(WorkerDb(), "Folders"), 1);
    // The scan's totals reach the progress display: one folder and three files.
    bool determinate = false;
    for (const RecordedEvent& e : recorder.events)
        if (e.message == WM_AM_PROGRESS_DETERMINATE && e.lParam == OPERATION_APPLYING)
            determinate = e.wParam == 4;
    EXPECT_TRUE(determinate);

    // The next run on the same worker keeps its rows until the refresh drops what is gone.
    names = {QStringLiteral("a.txt")};
    EXPECT_EQ(Run(), LISTING_DONE);
    EXPECT_EQ(Count(WorkerDb(), "Files"), 1);

    // After a stop the next run starts a worker whose tables are new and empty.
    controller->StopListingThread();
    names = {QStringLiteral("c.txt"), QStringLiteral("d.txt")};
    EXPECT_EQ(Run(), LISTING_DONE);
    EXPECT_EQ(Count(WorkerDb(), "Files"), 2);
    std::lock_guard lock(mutex);
    EXPECT_EQ(filesAtWalk, (std::vector<int64_t>{0, 3, 0}));
}

} // namespace
