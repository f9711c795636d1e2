/*
 * Starts and stops listing runs from the document's side. It keeps its own engine for the settings
 * it collects, copies them into a worker's engine and wakes the worker with the start event. A
 * worker that has finished, or whose stop event is set, is replaced at the next start. A worker
 * that does not stop within the timeout is abandoned and kept only as a weak reference, and the
 * controller posts the end-of-run messages in its place. The temp file it opens itself is closed
 * when the next one is made or when the controller goes.
 */
#include "engine/run/RunController.h"

#include "engine/run/ListingWorker.h"
#include "engine/state/ListingMessages.h"
#include "engine/state/ListingNotifier.h"
#include "model/Globals.h"
#include "platform/TempFiles.h"

#include <QCoreApplication>

#include <algorithm>
#include <unistd.h>

// The worker is started at once and waits for its first start event.
CAmRunController::CAmRunController(CAmListingPhases phases) : m_phases(std::move(phases)) {
    CreateWorker();
}

CAmRunController::~CAmRunController() {
    // The worker is stopped, or abandoned if it outlasts the timeout, before the controller's own
    // temp file descriptor is closed.
    StopListingThread();
    CloseOwnTempFile();
}

void CAmRunController::CreateWorker() {
    m_pWorker = std::make_shared<CAmListingWorker>(m_phases);
    // The worker's notifier and its engine both get the current target, which may still be null
    // before SetNotifyTarget is called.
    m_pWorker->Notifier().SetTarget(m_pTarget);
    m_pWorker->Engine().m_services.m_pNotifyWindow = m_pTarget;
    m_pWorker->Start();
}

void CAmRunController::SetNotifyTarget(QObject* target) {
    m_pTarget = target;
    // The controller's own engine is updated too, since CopyRunState passes the window from it to
    // the worker's engine.
    m_engine.m_services.m_pNotifyWindow = target;
    if (m_pWorker)
        m_pWorker->Notifier().SetTarget(target);
}

bool CAmRunController::IsIdle() const {
    // No worker counts as idle. Otherwise the idle event decides, which a run resets and sets
    // again once its done event is built.
    return !m_pWorker || m_pWorker->IdleEvent().IsSet();
}

const CAmListingEngine* CAmRunController::WorkerEngine() const {
    return m_pWorker ? &m_pWorker->Engine() : nullptr;
}

CreatedTempFile CAmRunController::MakeTempFile(int outputType) {
    // A temp file maker set from outside takes over, and the controller then keeps no descriptor
    // of its own.
    if (m_tempFileMaker)
        return m_tempFileMaker(outputType);
    // The run before has ended: its file is closed (and stays in the private folder until the end).
    CloseOwnTempFile();
    CreatedTempFile file = CreateOpenTempFile(QStringLiteral("AMQ"), GetOutputExtension(outputType));
    m_nOwnTempFd = file.fd;
    return file;
}

void CAmRunController::CloseOwnTempFile() {
    // -1 marks that no descriptor is open, so a second close does nothing.
    if (m_nOwnTempFd >= 0)
        close(m_nOwnTempFd);
    m_nOwnTempFd = -1;
}

void CAmRunController::CopyRunState(CAmListingEngine& target) const {
    // Only the run's settings and the notify window are copied; the worker keeps its own counters,
    // database and writers.
    target.m_settings.m_options = m_engine.m_settings.m_options;
    target.m_settings.m_selection = m_engine.m_settings.m_selection;
    target.m_settings.m_nRunMode = m_engine.m_settings.m_nRunMode;
    target.m_settings.m_strOutputPath = m_engine.m_settings.m_strOutputPath;
    target.m_settings.m_nOutputFd = m_engine.m_settings.m_nOutputFd;
    target.m_services.m_pNotifyWindow = m_engine.m_services.m_pNotifyWindow;
}

bool CAmRunController::StartListing(int runMode, const QString& target, int targetFd) {
    // A busy worker makes the call fail without changing anything.
    if (!IsIdle())
        return false;
    // A worker whose last run was stopped leaves its loop: it is replaced.
    if (m_pWorker && (m_pWorker->HasFinished() || m_pWorker->StopEvent().IsSet())) {
        // Setting the start event wakes a thread still waiting, so that it sees the stop event and
        // leaves; Join then waits for it to end.
        m_pWorker->StartEvent().Set();
        m_pWorker->Join();
        m_pWorker.reset();
    }

    m_engine.m_settings.m_nRunMode = runMode;
    if (m_collectOptions)
        m_collectOptions(m_engine);
    const int outputType = m_engine.m_settings.m_options.m_nOutputType;
    m_engine.m_settings.m_nOutputFd = -1;
    // The target is used only for output that is not a database; otherwise, or with no target, a
    // temp file receives the listing.
    if (!target.isEmpty() && outputType != OUTPUT_DATABASE) {
        m_engine.m_settings.m_strOutputPath = target;
        m_engine.m_settings.m_nOutputFd = targetFd;
    } else {
        const CreatedTempFile temp = MakeTempFile(outputType);
        m_engine.m_settings.m_strOutputPath = temp.path;
        m_engine.m_settings.m_nOutputFd = temp.fd;
    }
    m_engine.m_services.m_pNotifyWindow = m_pTarget;

    if (!m_pWorker)
        CreateWorker();
    CAmListingWorker& worker = *m_pWorker;
    CopyRunState(worker.Engine());
    worker.Notifier().SetTarget(m_pTarget);
    // The worker's stop event is never reset: a worker that was asked to stop is not reused.
    worker.IdleEvent().Reset();
    // Idle and exited are reset before start is set, so IsIdle reports busy as soon as this
    // returns, and Stop waits for this run's exit.
    worker.ExitedEvent().Reset();
    worker.StartEvent().Set();
    return true;
}

void CAmRunController::StopListingThread() {
    if (!m_pWorker)
        return;
    // The worker is taken out first, so the controller holds none afterwards, whether the worker
    // ends, stops or is abandoned.
    std::shared_ptr<CAmListingWorker> worker = std::move(m_pWorker);
    if (worker->HasFinished()) {
        worker->Join();
        return;
    }
    // This is taken before Stop, so the messages below go out only when a run was under way as
    // stopping began.
    const bool wasIdle = worker->IdleEvent().IsSet();
    if (worker->Stop(m_nStopTimeoutMs))
        return;

    // The worker did not end in time: give it up and end the run in its place.
    const CAmListingEngine& engine = worker->Engine();
    // These are read before Abandon, since the done event below needs them.
    const int runMode = engine.m_settings.m_nRunMode;
    const QString outputPath = engine.m_settings.m_strOutputPath;
    worker->Abandon();
    // The list keeps weak references, as RunningAbandonedWorkers locks them; the detached thread
    // keeps the worker alive by itself.
    m_abandoned.push_back(worker);
    // The abandoned notifier delivers nothing more, so the controller posts straight to the target
    // the same end messages a scan phase posts, then a stopped done event.
    if (m_pTarget != nullptr && !wasIdle) {
        QCoreApplication::postEvent(m_pTarget,
                                    new CAmListingPhaseEvent(WM_AM_PROGRESS_STOP_MARQUEE, 0, OPERATION_NONE));
        QCoreApplication::postEvent(m_pTarget,
                                    new CAmListingPhaseEvent(WM_AM_PROGRESS_DETERMINATE, 0, OPERATION_NONE));
        QCoreApplication::postEvent(m_pTarget,
                                    new CAmListingPhaseEvent(WM_AM_PROGRESS_RESET, 0, OPERATION_NONE));
        QCoreApplication::postEvent(m_pTarget, new CAmListingDoneEvent(runMode, LISTING_STOPPED, outputPath));
    }
}

int CAmRunController::RunningAbandonedWorkers() const {
    // Expired references and workers that have left their loop are not counted.
    return static_cast<int>(std::count_if(m_abandoned.begin(), m_abandoned.end(), [](const auto& weak) {
        const auto worker = weak.lock();
        return worker && !worker->HasFinished();
    }));
}
