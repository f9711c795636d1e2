/*
 * Checks the protocol between a run controller and its worker thread by using fake phases that log
 * each step. StartListing hands a run to a worker. The worker builds its schema once, runs the
 * scan steps, then runs the output steps once or twice. Along the way it posts phase messages and
 * a final done message to the recorder. Tests vary step results, throws and stop requests to check
 * each run's result, which steps run, when a worker is kept or replaced, how stop and abandonment
 * behave, and which output path each done message carries.
 */
#include "tests/support/worker_helpers.h"

#include "engine/db/ListingDb.h"
#include "engine/rows/ListingDescriber.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/RunController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// What the fake steps of a run do and what they saw.
struct FakeRun {
    // Guards the log and the three record vectors, which the worker thread writes while the test
    // thread reads them.
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<const CAmListingEngine*> engines; // the engine of each createSchema
    std::vector<int> measuringPasses;             // m_bMeasuringPass at each generateListing
    std::vector<int> widthsAtOutput;              // width of cell 2 at each generateListing

    // These are the values returned by the fake walk, createOutput, generateListing and
    // closeOutput; setting one to false makes that step report failure.
    bool walkResult = true;
    bool createResult = true;
    bool generateResult = true;
    bool closeResult = true;
    std::string throwIn;               // name of a step that throws
    std::string stopIn;                // name of a step that sets the stop event (the user cancels then)
    std::atomic<int> blockingWalks{0}; // walks that wait for release, ignoring the stop event
    // The test sets this to free a walk held by blockingWalks.
    CAmEvent release{true, false};
    std::atomic<bool> walkEntered{false};
    std::atomic<bool> cooperativeWalk{false};      // walk polls the stop event until it is set
    std::atomic<bool> longSqlInPostProcess{false}; // a statement that runs until it is interrupted
    std::atomic<bool> postProcessEntered{false};

    // Logs the step before acting on it, so a step that throws or stops still appears in the log.
    // The lock covers only the push, because the throw and the stop do not touch the shared
    // records.
    void Note(const std::string& step, CAmListingEngine& engine) {
        {
            std::lock_guard lock(mutex);
            log.push_back(step);
        }
        if (step == throwIn)
            throw std::runtime_error("step failed");
        if (step == stopIn)
            engine.m_services.m_hStopEvent->Set();
    }
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex);
        return log;
    }
    // Back to a plain run, forgetting what was seen.
    void Reset() {
        std::lock_guard lock(mutex);
        log.clear();
        engines.clear();
        measuringPasses.clear();
        widthsAtOutput.clear();
        // Only the results and the throw and stop triggers are reset; atomic controls such as
        // blockingWalks, cooperativeWalk and release keep their state.
        walkResult = createResult = generateResult = closeResult = true;
        throwIn.clear();
        stopIn.clear();
    }

    CAmListingPhases Phases() {
        CAmListingPhases p;
        // Makes a logging step for a given name; the name must point to a string that outlives the
        // phases, as the literals here do.
        auto step = [this](const char* name) { return [this, name](CAmListingEngine& e) { Note(name, e); }; };
        p.createSchema = [this](CAmListingEngine& e) {
            {
                std::lock_guard lock(mutex);
                // Records which engine built each schema, so tests can count schemas and tell
                // workers apart.
                engines.push_back(&e);
            }
            Note("createSchema", e);
        };
        p.prepareStatements = step("prepareStatements");
        p.markStale = step("markStale");
        p.walkSelection = [this](CAmListingEngine& e) {
            Note("walkSelection", e);
            walkEntered = true;
            // Each blocking walk waits for release without looking at the stop event, which is how
            // the tests build a worker that ignores stop.
            if (blockingWalks.load() > 0) {
                --blockingWalks;
                release.Wait();
            }
            // A cooperative walk keeps polling until a stop is requested.
            if (cooperativeWalk)
                while (!e.m_services.IsStopRequested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // These totals, 2 folders and 3 files, produce the 5 carried by the determinate phase
            // message.
            e.m_counters.m_nFoldersTotal = 2;
            e.m_counters.m_nFilesTotal = 3;
            return walkResult && !e.m_services.IsStopRequested(); // a stopped walk did not complete
        };
        p.deleteStale = step("deleteStale");
        p.postProcess = [this](CAmListingEngine& e) {
            Note("postProcess", e);
            postProcessEntered = true;
            // The recursive query has no end condition, so it runs until it is interrupted; this
            // lets a test time how quickly stop cuts it short.
            if (longSqlInPostProcess)
                e.m_services.m_pDb->ExecSql(
                    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                   "SELECT COUNT(*) FROM c WHERE x < 0;"));
        };
        p.buildSummary = step("buildSummary");
        p.filePropertyPass = step("filePropertyPass");
        p.folderPropertyPass = step("folderPropertyPass");
        p.mediaLengthTotals = step("mediaLengthTotals");
        p.createOutput = [this](CAmListingEngine& e, const QString&, bool addExtension) {
            Note(addExtension ? "createOutput+ext" : "createOutput", e);
            return createResult;
        };
        p.generateListing = [this](CAmListingEngine& e) {
            {
                std::lock_guard lock(mutex);
                measuringPasses.push_back(e.m_row.m_bMeasuringPass);
                // Records the name column's width at each pass: 1 in a measuring pass, and the
                // measured 42 in the writing pass that follows.
                widthsAtOutput.push_back(DescribeListing(e.OutputPass()).m_columns[COL_NAME].m_nWidth);
            }
            Note("generateListing", e);
            if (e.m_row.m_bMeasuringPass) {
                CAmColumnWidths measured; // what a measuring pass found
                // A measuring pass reports 42 as the measured name width through
                // KeepMeasuredWidths, for the next pass to use.
                measured.m_columns[COL_NAME] = 42;
                KeepMeasuredWidths(e.OutputPass(), measured);
            }
            return generateResult;
        };
        p.closeOutput = [this](CAmListingEngine& e) {
            Note("closeOutput", e);
            return closeResult;
        };
        return p;
    }
};

// Lists the scan steps in the order a full run calls them after createSchema.
const std::vector<std::string> kScanSteps = {"prepareStatements", "markStale",          "walkSelection",
                                             "deleteStale",       "postProcess",        "buildSummary",
                                             "filePropertyPass",  "folderPropertyPass", "mediaLengthTotals"};
const std::vector<std::string> kOutputSteps = {"createOutput", "generateListing", "closeOutput"};

// Joins step lists in order, to build the expected logs.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class WorkerProtocolTest : public ::testing::Test {
protected:
    // Each test needs a usable temporary folder for its output files.
    void SetUp() override {
        EnsureTestApplication();
        ASSERT_TRUE(tempDir.isValid());
    }

    // The temp file maker names files temp<count>-<output type> in the test's folder, so tests can
    // predict the path of a run that has no target.
    std::unique_ptr<CAmRunController> MakeController() {
        auto controller = std::make_unique<CAmRunController>(fake.Phases());
        controller->SetNotifyTarget(&recorder);
        controller->SetTempFileMaker([this](int type) {
            return CreatedTempFile{tempDir.filePath(QStringLiteral("temp%1-%2").arg(++tempCount).arg(type)),
                                   -1};
        });
        return controller;
    }

    // Processes events until the recorder holds at least count done messages or the timeout
    // passes.
    bool WaitForDone(int count, int timeoutMs = 5000) {
        return ProcessEventsUntil([&] { return recorder.DoneCount() >= count; }, timeoutMs);
    }

    FakeRun fake;
    CEventRecorder recorder;
    QTemporaryDir tempDir;
    // The maker increments this before naming a file, so the first file is temp1.
    int tempCount = 0;
};

// A plain save run. The determinate phase carries 5, the fake walk's 2 folders plus 3 files. The
// done message carries the run mode, the result and the target path. Afterwards the worker is
// still there and idle.
TEST_F(WorkerProtocolTest, RunPostsPhasesAndDoneInOrderAndCallsStepsInOrder) {
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_SAVE, QStringLiteral("/tmp/out.txt")));
    ASSERT_TRUE(WaitForDone(1));

    const std::vector<RecordedEvent> expected = {
        Phase(WM_AM_PROGRESS_INDETERMINATE, 0, OPERATION_SEARCHING),
        Phase(WM_AM_PROGRESS_INDETERMINATE, 0, OPERATION_CALCULATING),
        Phase(WM_AM_PROGRESS_STOP_MARQUEE, 0, 0),
        Phase(WM_AM_PROGRESS_DETERMINATE, 5, OPERATION_APPLYING),
        Phase(WM_AM_PROGRESS_RESET, 0, 0),
        Done(RUN_SAVE, LISTING_DONE, QStringLiteral("/tmp/out.txt")),
    };
    EXPECT_EQ(recorder.PhaseAndDoneEvents(), expected);
    EXPECT_EQ(fake.Log(), Concat({{"createSchema"}, kScanSteps, kOutputSteps}));
    EXPECT_TRUE(controller->IsIdle());
    EXPECT_TRUE(controller->HasWorker());
}

// Settings placed on the controller's engine before StartListing reach the worker's engine. A
// collect-options hook set later is applied at the next start, and both runs share one worker and
// one schema.
TEST_F(WorkerProtocolTest, RunsOfOneWorkerShareItsSchemaAndEachGetsTheOptionsOfItsStart) {
    auto controller = MakeController();
    controller->Engine().m_settings.m_options.m_bFileRows = 1;
    controller->Engine().m_settings.m_selection.insert(QStringLiteral("/data"), kSelectionWithSubfolders);
    controller->Engine().m_settings.m_options.m_columnOrder[5] = 7;
    // Order and alignment arrays arrive slot by slot as they were set.
    controller->Engine().m_settings.m_options.m_columnAlign[7] = ALIGN_RIGHT;
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(1));
    const CAmListingEngine* worker = controller->WorkerEngine();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->m_settings.m_options.m_bFileRows, 1);
    EXPECT_EQ(worker->m_settings.m_selection.value(QStringLiteral("/data")), kSelectionWithSubfolders);
    EXPECT_EQ(worker->m_settings.m_options.m_columnOrder[5], 7);
    EXPECT_EQ(worker->m_settings.m_options.m_columnAlign[7], ALIGN_RIGHT);

    // The hook's change appears in the worker's options for the second run.
    controller->SetCollectOptions([](CAmListingEngine& e) { e.m_settings.m_options.m_bFileRows = 0; });
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(controller->WorkerEngine(), worker);
    EXPECT_EQ(worker->m_settings.m_options.m_bFileRows, 0);
    ASSERT_EQ(fake.engines.size(), 1u); // one schema for both runs
}

// How a run ends when one of its steps misbehaves.
struct OutcomeCase {
    const char* name;
    std::function<void(FakeRun&)> arrange;
    ListingResult result;
    std::vector<std::string> steps; // after createSchema
};

// Gives each parameter its own name in the test output.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkerOutcomeTest : public WorkerProtocolTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Each case makes one run fail or stop, and a plain run afterwards must succeed.
TEST_P(WorkerOutcomeTest, ResultAndStepsRun) {
    const OutcomeCase& c = GetParam();
    c.arrange(fake);
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_PRINT, QString()));
    ASSERT_TRUE(WaitForDone(1));
    const RecordedEvent done = recorder.PhaseAndDoneEvents().back();
    EXPECT_EQ(done.message, WM_AM_LISTING_DONE);
    EXPECT_EQ(done.result, c.result);
    EXPECT_EQ(done.wParam, uint64_t(RUN_PRINT));
    EXPECT_EQ(fake.Log(), Concat({{"createSchema"}, c.steps}));

    // A failed run keeps the worker, which runs the next listing; a stopped one ends it.
    const CAmListingEngine* before = controller->WorkerEngine();
    // Reset clears fake.engines, so after a stop the new worker's schema brings the count back to
    // 1.
    fake.Reset();
    ASSERT_TRUE(controller->StartListing(RUN_PRINT, QString()));
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_DONE);
    if (c.result == LISTING_STOPPED)
        EXPECT_EQ(fake.engines.size(), 1u); // a new worker made its schema
    else
        EXPECT_EQ(controller->WorkerEngine(), before);
}

// After a failed or stopped walk, the run skips postProcess, both property passes, the media
// length totals and all output, but it still builds the summary.
const std::vector<std::string> kScanWithoutPasses = {"prepareStatements", "markStale", "walkSelection",
                                                     "deleteStale", "buildSummary"};

// A failing walk, or a stop during the walk, ends the scan early, and a throwing scan step ends
// the run at that step. A false createOutput skips writing and closing, while a failing or
// throwing generateListing still closes the output. A stop during writing is reported as stopped
// even when writing also failed.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkerOutcomeTest,
    ::testing::Values(
        OutcomeCase{"WalkFailed", [](FakeRun& f) { f.walkResult = false; }, LISTING_FAILED,
                    kScanWithoutPasses},
        OutcomeCase{"ScanStepThrows",
                    [](FakeRun& f) { f.throwIn = "postProcess"; },
                    LISTING_FAILED,
                    {"prepareStatements", "markStale", "walkSelection", "deleteStale", "postProcess"}},
        OutcomeCase{"NoWriter", [](FakeRun& f) { f.createResult = false; }, LISTING_FAILED,
                    Concat({kScanSteps, {"createOutput"}})},
        OutcomeCase{"RowsNotWritten", [](FakeRun& f) { f.generateResult = false; }, LISTING_FAILED,
                    Concat({kScanSteps, kOutputSteps})},
        OutcomeCase{"FileNotCompleted", [](FakeRun& f) { f.closeResult = false; }, LISTING_FAILED,
                    Concat({kScanSteps, kOutputSteps})},
        OutcomeCase{"WriterThrowsAndIsStillClosed", [](FakeRun& f) { f.throwIn = "generateListing"; },
                    LISTING_FAILED, Concat({kScanSteps, kOutputSteps})},
        OutcomeCase{"StoppedDuringWalk", [](FakeRun& f) { f.stopIn = "walkSelection"; }, LISTING_STOPPED,
                    kScanWithoutPasses},
        OutcomeCase{"StoppedWhileWritingWithFailure",
                    [](FakeRun& f) {
                        f.stopIn = "generateListing";
                        f.generateResult = false;
                    },
                    LISTING_STOPPED, Concat({kScanSteps, kOutputSteps})}),
    [](const auto& info) { return std::string(info.param.name); });

// A throw in createSchema fails the run, and the next start tries the schema again instead of
// staying failed.
TEST_F(WorkerProtocolTest, SchemaFailureFailsRunsUntilItSucceeds) {
    fake.throwIn = "createSchema";
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_FAILED);
    fake.throwIn.clear();
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_DONE);
}

// With auto widths the output steps run twice: first a measuring pass, then a writing pass that
// uses the measured width.
TEST_F(WorkerProtocolTest, AutoColumnWidthsWritesTwiceWithTheMeasuredWidths) {
    auto controller = MakeController();
    controller->Engine().m_settings.m_options.m_bAutoColumnWidths = 1;
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_DONE);
    EXPECT_EQ(fake.Log(), Concat({{"createSchema"}, kScanSteps, kOutputSteps, kOutputSteps}));
    EXPECT_EQ(fake.measuringPasses, (std::vector<int>{1, 0}));
    EXPECT_EQ(fake.widthsAtOutput, (std::vector<int>{1, 42}));
}

// A stop during the measuring pass ends the run as stopped, without the writing pass.
TEST_F(WorkerProtocolTest, AutoColumnWidthsStoppedInTheFirstPassSkipsTheSecond) {
    fake.stopIn = "generateListing";
    auto controller = MakeController();
    controller->Engine().m_settings.m_options.m_bAutoColumnWidths = 1;
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_STOPPED);
    EXPECT_EQ(fake.Log(), Concat({{"createSchema"}, kScanSteps, kOutputSteps}));
}

// A start while the worker is busy returns false and is not queued. Only the first run's done
// arrives, with temp path temp1-0, since that run had no target and output type 0.
TEST_F(WorkerProtocolTest, StartWhileARunIsUnderWayIsDropped) {
    fake.blockingWalks = 1;
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.walkEntered.load(); }));
    EXPECT_FALSE(controller->IsIdle());
    EXPECT_FALSE(controller->StartListing(RUN_SAVE, QStringLiteral("/tmp/other.txt")));
    fake.release.Set();
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back(),
              Done(RUN_PREVIEW, LISTING_DONE, tempDir.filePath("temp1-0")));
    // Gives any stray done message a chance to arrive before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.DoneCount(), 1);
}

TEST_F(WorkerProtocolTest, DoneCarriesItsOwnRunsOutputPathWhenTheNextRunStartsFirst) {
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_SAVE, QStringLiteral("/tmp/first.txt")));
    // Start the second run as soon as the worker is idle, before the first done is handled.
    QDeadlineTimer deadline(5000);
    // StartListing keeps returning false until the worker is idle again, so this loop starts the
    // second run as soon as it can, possibly before the first done has been handled.
    while (!controller->StartListing(RUN_MAIL, QStringLiteral("/tmp/second.txt")) && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_TRUE(WaitForDone(2));
    std::vector<RecordedEvent> dones;
    for (const RecordedEvent& r : recorder.events)
        if (r.message == WM_AM_LISTING_DONE)
            dones.push_back(r);
    ASSERT_EQ(dones.size(), 2u);
    // Each done names its own run mode and path, not those of the run that started after it.
    EXPECT_EQ(dones[0], Done(RUN_SAVE, LISTING_DONE, QStringLiteral("/tmp/first.txt")));
    EXPECT_EQ(dones[1], Done(RUN_MAIL, LISTING_DONE, QStringLiteral("/tmp/second.txt")));
}

// Text and HTML output is written to the given target. An empty target gets a temp file, and so
// does database output even when a target is given.
TEST_F(WorkerProtocolTest, OutputPathByTargetAndOutputType) {
    struct Case {
        int outputType;
        QString target;
        bool usesTarget;
    } cases[] = {{OUTPUT_TEXT, "/tmp/a.txt", true},
                 {OUTPUT_HTML, "/tmp/a.html", true},
                 {OUTPUT_TEXT, "", false},
                 {OUTPUT_DATABASE, "/tmp/table", false}, // a database run logs into a temporary file
                 {OUTPUT_XLSX, "", false}};
    auto controller = MakeController();
    int done = 0;
    for (const Case& c : cases) {
        controller->Engine().m_settings.m_options.m_nOutputType = c.outputType;
        ASSERT_TRUE(controller->StartListing(RUN_SAVE, c.target));
        ASSERT_TRUE(WaitForDone(++done));
        // The expected temp name uses tempCount as this run's file creation has already advanced
        // it.
        const QString path = recorder.PhaseAndDoneEvents().back().outputPath;
        if (c.usesTarget)
            EXPECT_EQ(path, c.target);
        else
            EXPECT_EQ(path, tempDir.filePath(QStringLiteral("temp%1-%2").arg(tempCount).arg(c.outputType)));
    }
}

// Without a temp file maker the controller creates a real temp file. It ends in the output type's
// extension and has neither group read nor other read and write permission.
TEST_F(WorkerProtocolTest, DefaultTemporaryOutputFileIsPrivateAndHasTheTypesExtension) {
    auto controller = std::make_unique<CAmRunController>(fake.Phases());
    controller->SetNotifyTarget(&recorder);
    controller->Engine().m_settings.m_options.m_nOutputType = OUTPUT_CSV;
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(1));
    const QString path = recorder.PhaseAndDoneEvents().back().outputPath;
    const QFileInfo info(path);
    EXPECT_TRUE(info.exists()) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(info.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The file is real, so the test removes it.
    QFile::remove(path);
}

// StopListingThread returns once the cooperative walk sees the stop. The worker is dropped rather
// than abandoned, and the run ends as stopped. The next start then builds a second worker with its
// own schema.
TEST_F(WorkerProtocolTest, StopEndsACooperativeRunWithinTheTimeOutAndTheNextRunGetsANewWorker) {
    fake.cooperativeWalk = true;
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.walkEntered.load(); }));
    const auto started = std::chrono::steady_clock::now();
    controller->StopListingThread();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(controller->HasWorker());
    EXPECT_EQ(controller->RunningAbandonedWorkers(), 0);
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_STOPPED);

    fake.cooperativeWalk = false;
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_DONE);
    EXPECT_EQ(fake.engines.size(), 2u);
}

TEST_F(WorkerProtocolTest, StopCutsLongSqlShort) {
    fake.longSqlInPostProcess = true;
    auto controller = MakeController();
    // The timeout is long enough that returning in under 4 seconds shows the query was interrupted
    // rather than waited out.
    controller->SetStopTimeout(5000);
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.postProcessEntered.load(); }));
    const auto started = std::chrono::steady_clock::now();
    controller->StopListingThread();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(controller->RunningAbandonedWorkers(), 0);
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_STOPPED);
}

// Stopping an idle worker ends it with no done message; the next start creates a new worker, which
// makes a second schema.
TEST_F(WorkerProtocolTest, StopWhileIdleEndsTheWorkerWithoutADoneEvent) {
    auto controller = MakeController();
    controller->StopListingThread();
    EXPECT_FALSE(controller->HasWorker());
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.events.empty());
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_DONE);
    EXPECT_EQ(fake.engines.size(), 2u);
}

// The walk stays blocked despite the stop, so after the 200 ms timeout the controller gives up on
// this worker.
TEST_F(WorkerProtocolTest, AWorkerThatIgnoresStopIsAbandonedAndNeverPostsAgain) {
    fake.blockingWalks = 1;
    auto controller = MakeController();
    controller->SetStopTimeout(200);
    ASSERT_TRUE(controller->StartListing(RUN_SAVE, QStringLiteral("/tmp/abandoned.txt")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.walkEntered.load(); }));
    // Waits for the first phase message, so the run's messages have begun before the stop.
    ProcessEventsUntil([&] { return !recorder.events.empty(); }); // the first phase message

    controller->StopListingThread();
    EXPECT_FALSE(controller->HasWorker());
    EXPECT_EQ(controller->RunningAbandonedWorkers(), 1);
    ASSERT_TRUE(WaitForDone(1));
    // The calculating phase never comes because the walk never returned. The remaining phases and
    // a stopped done are still posted, with the run's own path.
    const std::vector<RecordedEvent> expected = {
        Phase(WM_AM_PROGRESS_INDETERMINATE, 0, OPERATION_SEARCHING),
        Phase(WM_AM_PROGRESS_STOP_MARQUEE, 0, 0),
        Phase(WM_AM_PROGRESS_DETERMINATE, 0, 0),
        Phase(WM_AM_PROGRESS_RESET, 0, 0),
        Done(RUN_SAVE, LISTING_STOPPED, QStringLiteral("/tmp/abandoned.txt")),
    };
    EXPECT_EQ(recorder.PhaseAndDoneEvents(), expected);

    // The next run completes on a fresh context while the abandoned worker still hangs.
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QStringLiteral("/tmp/next.txt")));
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back(),
              Done(RUN_PREVIEW, LISTING_DONE, QStringLiteral("/tmp/next.txt")));
    ASSERT_EQ(fake.engines.size(), 2u);
    // The new run uses a different engine from the abandoned one.
    EXPECT_NE(fake.engines[0], fake.engines[1]);
    const size_t eventsBefore = recorder.events.size();

    // Released, the abandoned worker sees its own stop event, finishes and posts nothing.
    fake.release.Set();
    // Waits until the abandoned thread has finished.
    ASSERT_TRUE(ProcessEventsUntil([&] { return controller->RunningAbandonedWorkers() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.events.size(), eventsBefore);
    EXPECT_TRUE(controller->IsIdle()); // the new worker's idle state is its own

    // And the current worker goes on working.
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(WaitForDone(3));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_DONE);
}

// Destroying the controller stops a running cooperative worker, and a stopped done message still
// reaches the recorder.
TEST_F(WorkerProtocolTest, DestroyingTheControllerStopsItsWorker) {
    fake.cooperativeWalk = true;
    auto controller = MakeController();
    ASSERT_TRUE(controller->StartListing(RUN_PREVIEW, QString()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return fake.walkEntered.load(); }));
    controller.reset();
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(recorder.PhaseAndDoneEvents().back().result, LISTING_STOPPED);
}

} // namespace
