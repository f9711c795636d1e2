#pragma once

#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "platform/TempFiles.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAmListingWorker;
class QObject;

// Starts and stops the listing runs of a document. It owns the document's engine, into which the
// option pages and the folder tree copy their state, and the worker that runs the listings on a
// copy of it. Used on the user-interface thread only.
class CAmRunController {
public:
    static constexpr uint32_t kStopTimeoutMs = 10000;

    // Creates the engine and the first worker, which waits for a run.
    explicit CAmRunController(CAmListingPhases phases);
    // Stops the worker (abandoning it after the time-out), then destroys the engine.
    ~CAmRunController();
    CAmRunController(const CAmRunController&) = delete;
    CAmRunController& operator=(const CAmRunController&) = delete;

    // The options, selection and column order that the next run copies.
    CAmListingEngine& Engine() { return m_engine; }

    // Called before every run to bring the options and the selection into the engine.
    void SetCollectOptions(std::function<void(CAmListingEngine&)> collect) {
        m_collectOptions = std::move(collect);
    }
    // Makes the temporary output file of a run that has no target (a preview, the log of a database run),
    // open: the run writes through its descriptor and never opens the path by name. The maker's owner keeps
    // the descriptor open until the run has ended, then closes it. Path empty and fd -1 when none could be
    // made; fd -1 with a path: the run opens that path itself. Without a maker, a file in the private
    // temporary folder whose descriptor the controller keeps until the next run or its destruction.
    void SetTempFileMaker(std::function<CreatedTempFile(int outputType)> maker) {
        m_tempFileMaker = std::move(maker);
    }
    // The object that receives the run's events (the main frame); null receives nothing.
    void SetNotifyTarget(QObject* target);
    // How long StopListingThread waits before it gives the worker up.
    void SetStopTimeout(uint32_t ms) { m_nStopTimeoutMs = ms; }

    // Starts a run for mode, writing to target (a new temporary file when target is empty or the
    // output type is the database). Returns false, doing nothing, while a run is under way.
    // targetFd, when not -1, is target opened already: the run writes through it and never opens target
    // by its name; the caller keeps it open until the run has ended and closes it.
    bool StartListing(int runMode, const QString& target, int targetFd = -1);

    // Stops the worker if it runs: waits for it up to the time-out, then gives it up and posts the
    // end of the run in its place. Afterwards the controller holds no worker.
    void StopListingThread();

    // True while no run is under way.
    bool IsIdle() const;
    // True while a worker exists (it waits for a run or runs one).
    bool HasWorker() const { return m_pWorker != nullptr; }
    // Given-up workers whose threads have not ended yet.
    int RunningAbandonedWorkers() const;

    // The engine of the current worker, for inspection between runs; null when there is none.
    const CAmListingEngine* WorkerEngine() const;

private:
    void CreateWorker();
    void CopyRunState(CAmListingEngine& target) const;
    CreatedTempFile MakeTempFile(int outputType);
    void CloseOwnTempFile();

    CAmListingEngine m_engine;
    CAmListingPhases m_phases;
    std::shared_ptr<CAmListingWorker> m_pWorker;
    std::vector<std::weak_ptr<CAmListingWorker>> m_abandoned;
    std::function<void(CAmListingEngine&)> m_collectOptions;
    std::function<CreatedTempFile(int)> m_tempFileMaker;
    int m_nOwnTempFd = -1; // the descriptor of the last file made without a maker
    QObject* m_pTarget = nullptr;
    uint32_t m_nStopTimeoutMs = kStopTimeoutMs;
};
