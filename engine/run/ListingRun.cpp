/*
 * Drives listing runs on the worker thread. RunListingThread waits for each start event, clears
 * the problem log and calls RunListing. RunListing runs ScanPhase and then OutputPhase, or
 * OutputPhase twice when column widths are measured first. Each phase calls the optional steps of
 * CAmListingPhases in a fixed order and posts phase messages. A set stop event outranks any
 * failure in the result, and every run ends with a done event that carries its first problem
 * lines.
 */
#include "engine/run/ListingRun.h"

#include "engine/rows/ColumnCellSetup.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/state/ListingNotifier.h"
#include "engine/state/ProgressReport.h"
#include "model/Globals.h"

#include <exception>

namespace {

// An empty std::function step is skipped rather than called, so a phases table may leave out any
// step.
void Call(const CAmListingPhases::Step& step, CAmListingEngine& engine) {
    if (step)
        step(engine);
}

bool Stopped(const CAmListingEngine& engine) {
    return engine.m_services.IsStopRequested();
}

// A set stop event outranks the failure flag: a stopped run reports LISTING_STOPPED whatever else
// went wrong.
ListingResult ResultByStop(const CAmListingEngine& engine, bool failed) {
    if (Stopped(engine))
        return LISTING_STOPPED;
    return failed ? LISTING_FAILED : LISTING_DONE;
}

// Posts the run's current counters through ReportCounters, with the run's options.
void ReportCurrentProgress(CAmListingEngine& engine) {
    ReportCounters(engine.m_counters, engine.m_services, engine.m_settings.m_options);
}

// Builds the schema of a new worker's database; false when that failed (every run then fails
// until a later attempt succeeds).
bool CreateSchema(CAmListingEngine& engine, const CAmListingPhases& phases) {
    // Only std::exception is caught here, and it is logged without a path under the
    // database-creation step; false leaves schemaReady unset, so the next run tries again.
    try {
        Call(phases.createSchema, engine);
        return true;
    } catch (const std::exception& e) {
        engine.m_services.m_problems.Add(QString(), Globals().Text(IDS_STEP_CREATING_DATABASE),
                                         QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// How many lines of the problem log go with the done message.
constexpr int kProblemLinesShown = 10;

} // namespace

ListingResult ScanPhase(CAmListingEngine& engine, const CAmListingPhases& phases) {
    // The totals start at zero for each run, since one engine serves every run of the worker; the
    // listing time is taken once, before any step runs.
    engine.m_counters.m_nFilesTotal = 0;
    engine.m_counters.m_nFoldersTotal = 0;
    engine.m_counters.m_nBytesTotal = 0;
    engine.m_counters.m_nMaxDisplayDepth = 0;
    engine.m_counters.m_ftListingTime = CurrentFileTime();

    PostPhaseMessage(engine.m_services, WM_AM_PROGRESS_INDETERMINATE, 0, OPERATION_SEARCHING);
    Call(phases.prepareStatements, engine);
    // Every row is marked stale before the walk, and the rows the walk leaves stale are removed by
    // deleteStale after it.
    Call(phases.markStale, engine);

    // A phases table without a walk counts as a completed walk.
    const bool completed = phases.walkSelection ? phases.walkSelection(engine) : true;
    // deleteStale runs even after a stopped or failed walk, so stale rows never outlive the run.
    Call(phases.deleteStale, engine);

    if (completed) {
        PostPhaseMessage(engine.m_services, WM_AM_PROGRESS_INDETERMINATE, 0, OPERATION_CALCULATING);
        Call(phases.postProcess, engine);
    }
    PostPhaseMessage(engine.m_services, WM_AM_PROGRESS_STOP_MARQUEE, 0, OPERATION_NONE);
    // The summary is built even after an incomplete walk, from whatever totals the run reached.
    Call(phases.buildSummary, engine);
    // The determinate range is folders plus files, widened to uint64_t before adding; for example,
    // 40 folders and 600 files give 640.
    PostPhaseMessage(engine.m_services, WM_AM_PROGRESS_DETERMINATE,
                     uint64_t(engine.m_counters.m_nFoldersTotal) + uint64_t(engine.m_counters.m_nFilesTotal),
                     OPERATION_APPLYING);

    if (completed) {
        // The done counters restart for the property passes. Halving the last tick puts it in an
        // earlier 256-wide bucket whenever it is at least 512, so the time window does not hold
        // back the report that follows.
        engine.m_counters.m_nFilesDone = 0;
        engine.m_counters.m_nBytesDone = 0;
        engine.m_counters.m_nFoldersDone = 0;
        engine.m_counters.m_strCurrentPath.clear();
        engine.m_counters.m_nLastProgressTick /= 2;
        ReportCurrentProgress(engine);
        // A report goes out before each property pass, so the receiver sees fresh counters between
        // the passes.
        Call(phases.filePropertyPass, engine);
        ReportCurrentProgress(engine);
        Call(phases.folderPropertyPass, engine);
        Call(phases.mediaLengthTotals, engine);
    }
    // The progress display is reset whatever the walk's outcome.
    PostPhaseMessage(engine.m_services, WM_AM_PROGRESS_RESET, 0, OPERATION_NONE);

    // A walk that ended by a failure leaves the database without this run's totals and filters:
    // no listing is written from it.
    return ResultByStop(engine, !completed);
}

ListingResult OutputPhase(CAmListingEngine& engine, const CAmListingPhases& phases) {
    bool written = false;
    // The writer is opened on the path as it stands, without the default extension. A missing
    // createOutput step or a false return leaves written false, so the pass fails.
    if (phases.createOutput && phases.createOutput(engine, engine.m_settings.m_strOutputPath, false)) {
        try {
            // A missing generateListing step counts as written.
            written = phases.generateListing ? phases.generateListing(engine) : true;
        } catch (...) {
            // The writer still goes, so that its file is closed before the run is reported.
            if (phases.closeOutput)
                phases.closeOutput(engine);
            // The exception goes on to RunListingThread, which logs it and reports the run as
            // failed.
            throw;
        }
        // A file that could not be completed fails the pass even when every row was written.
        const bool closed = phases.closeOutput ? phases.closeOutput(engine) : true;
        written = written && closed;
    }
    return ResultByStop(engine, !written);
}

ListingResult RunListing(CAmListingEngine& engine, const CAmListingPhases& phases) {
    // With auto widths the first output pass only measures. The measured widths are cleared so
    // that this run starts from nothing, and the cells are set up for the pass.
    const bool autoWidths = engine.m_settings.m_options.m_bAutoColumnWidths != 0;
    engine.m_row.m_bMeasuringPass = autoWidths ? 1 : 0;
    engine.m_row.m_measuredWidths = CAmColumnWidths{};
    InitColumnCells(engine.m_row);
    // A refused output fails the run before anything is scanned, unless the stop event is set,
    // which makes the run stopped instead.
    if (phases.checkOutput && !phases.checkOutput(engine))
        return ResultByStop(engine, true);
    ListingResult result = ScanPhase(engine, phases);
    // Any scan result but LISTING_DONE skips the output.
    if (result != LISTING_DONE)
        return result;
    result = OutputPhase(engine, phases);
    // The writing pass follows only a measuring pass that ended LISTING_DONE. It clears the flag
    // and sets up the cells again, but keeps m_measuredWidths from the first pass to lay out by.
    if (result == LISTING_DONE && autoWidths) {
        engine.m_row.m_bMeasuringPass = 0;
        InitColumnCells(engine.m_row);
        result = OutputPhase(engine, phases);
    }
    return result;
}

int RunListingThread(CAmListingEngine& engine, const CAmListingPhases& phases) {
    // A failed schema build does not end the thread: each run retries it and fails until the build
    // succeeds.
    bool schemaReady = CreateSchema(engine, phases);
    bool stopped = false;
    // The loop ends after a stopped run, when the wait on the start event returns false, or when
    // the stop event is found set on waking. Stop sets the start event after the stop event, so
    // its wake lands on the last check.
    while (!stopped && engine.m_services.m_hStartEvent->Wait() && !engine.m_services.IsStopRequested()) {
        // The idle event stays reset for the whole run and is set again only once the done event
        // is built.
        engine.m_services.m_hIdleEvent->Reset();

        ListingResult result = LISTING_FAILED;
        // Each run's problem log starts empty, so the done event carries only this run's problems.
        engine.m_services.m_problems.Clear();
        try {
            if (!schemaReady)
                schemaReady = CreateSchema(engine, phases);
            if (schemaReady)
                result = RunListing(engine, phases);
        } catch (const std::exception& e) {
            // The current path records where the run was when it threw.
            engine.m_services.m_problems.Add(engine.m_counters.m_strCurrentPath,
                                             Globals().Text(IDS_STEP_LISTING),
                                             QString::fromLocal8Bit(e.what()));
            result = LISTING_FAILED;
        } catch (...) {
            // The worker's boundary: nothing may leave the thread.
            engine.m_services.m_problems.Add(engine.m_counters.m_strCurrentPath,
                                             Globals().Text(IDS_STEP_LISTING),
                                             Globals().Text(IDS_UNEXPECTED_ERROR));
            result = LISTING_FAILED;
        }
        // A stop request seen after the run outranks its result, and a stopped run ends the loop,
        // since the stop event is never reset.
        if (Stopped(engine))
            result = LISTING_STOPPED;
        stopped = result == LISTING_STOPPED;

        // What the receiver acts on is taken before the idle event lets the next run change it.
        auto* done =
            new CAmListingDoneEvent(engine.m_settings.m_nRunMode, result, engine.m_settings.m_strOutputPath);
        const CAmProblemLog& log = engine.m_services.m_problems;
        // Two lists of at most kProblemLinesShown lines each, from FirstLines with true and with
        // false; the output problems head the second list.
        done->SetProblems(log.FirstLines(kProblemLinesShown, true),
                          engine.m_output.m_outputProblems + log.FirstLines(kProblemLinesShown, false),
                          log.UnreadCount());
        engine.m_services.m_hIdleEvent->Set();
        // Without a notifier the event has no receiver and is deleted here.
        if (engine.m_services.m_pNotifier)
            engine.m_services.m_pNotifier->Post(done);
        else
            delete done;
    }
    // The exited event is set only after the loop ends, and it is what Stop waits on.
    engine.m_services.m_hExitedEvent->Set();
    return 0;
}
