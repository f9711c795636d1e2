/*
 * Builds and posts a run's progress reports and phase messages. Reports are throttled by the
 * notifier's tick count and by a consumed flag that the receiver sets back. A report's fields are
 * written under the global progress lock and posted as a copy, so the receiver never reads the
 * engine's live info.
 */
#include "engine/run/ProgressReport.h"

#include <exception>

#include "engine/run/ListingEngine.h"
#include "engine/run/ListingNotifier.h"
#include "model/Globals.h"
#include "platform/Paths.h"

#include <mutex>

namespace {

constexpr uint64_t kTickBucket = 256;

} // namespace

// A report is due only when there is a notifier, the tick has moved into another 256-wide bucket
// since the last report, and the receiver has taken that report. For example, a last tick of 900
// and a current one of 1000 both fall in bucket 3, so nothing is due, while 1100 falls in bucket
// 4.
bool ProgressReportDue(const CAmListingEngine& engine) {
    CAmListingNotifier* notifier = engine.m_pNotifier.get();
    return notifier != nullptr &&
           notifier->Tick() / kTickBucket != engine.m_nLastProgressTick / kTickBucket &&
           notifier->ProgressConsumed()->load(std::memory_order_acquire);
}

void ReportProgress(CAmListingEngine& engine, const QString& path, uint64_t filesDone, uint64_t filesTotal,
                    uint64_t foldersDone, uint64_t foldersTotal, uint64_t bytesDone, uint64_t bytesTotal) {
    if (!ProgressReportDue(engine))
        return;
    CAmListingNotifier* notifier = engine.m_pNotifier.get();
    const uint64_t tick = notifier->Tick();
    // The consumed flag is cleared before posting, so no later report goes out until the receiver
    // sets it again.
    notifier->ProgressConsumed()->store(false, std::memory_order_release);
    const QString longPath = ToLongPath(path);
    engine.m_nLastProgressTick = tick;

    CProgressInfo copy;
    try {
        std::unique_lock lock(Globals().m_progressLock);
        CProgressInfo& info = engine.m_progress;
        info.SetPath(longPath);
        // Items count files and folders alike.
        info.m_nItemsDone = foldersDone + filesDone;
        info.m_nItemsTotal = filesTotal + foldersTotal;
        info.m_nBytesDone = bytesDone;
        info.m_nBytesTotal = bytesTotal;
        // With a checksum column the points follow bytes. Otherwise a file weighs ten times a
        // folder; for example, 5 folders and 20 files done give 205 points.
        if (engine.m_options.AnyChecksumColumn()) {
            info.m_nPointsDone = bytesDone;
            info.m_nPointsTotal = bytesTotal;
        } else {
            info.m_nPointsDone = foldersDone + 10 * filesDone;
            info.m_nPointsTotal = foldersTotal + 10 * filesTotal;
        }
        // The copy is taken inside the lock; if building fails, whatever the copy holds is still
        // posted.
        copy = info;
    } catch (const std::exception&) {
        // A report that cannot be built is not worth ending the run for.
    }
    // When nothing can receive it, the event is deleted at once and the flag set again.
    notifier->Post(new CAmProgressEvent(copy, notifier->ProgressConsumed()));
}

void ReportFileProgress(CAmListingEngine& engine, uint64_t bytesRead, bool force) {
    if (force)
        engine.m_nLastProgressTick /= 2;
    // The bytes read of the current file are added to the bytes of the files already done.
    ReportProgress(engine, engine.m_strCurrentPath, engine.m_nFilesDone, engine.m_nFilesTotal,
                   engine.m_nFoldersDone, engine.m_nFoldersTotal, engine.m_nBytesDone + bytesRead,
                   engine.m_nBytesTotal);
}

void PostPhaseMessage(CAmListingEngine& engine, ListingMessage message, uint64_t wParam, int lParam) {
    // Without a notifier the phase message is not built at all.
    if (engine.m_pNotifier)
        engine.m_pNotifier->Post(new CAmListingPhaseEvent(message, wParam, lParam));
}
