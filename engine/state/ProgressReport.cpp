/*
 * Throttles progress reporting: a report goes out only when the notifier's tick has moved into
 * another 256-unit bucket since the last report and the receiver has consumed the previous event,
 * and it posts a copy of the shared progress record.
 */
#include "engine/state/ProgressReport.h"

#include "engine/state/ListingNotifier.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunServices.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "platform/Paths.h"

#include <exception>
#include <mutex>

namespace {

constexpr uint64_t kTickBucket = 256;

} // namespace

bool ProgressReportDue(const CAmRunCounters& counters, const CAmRunServices& services) {
    CAmListingNotifier* notifier = services.m_pNotifier.get();
    // The check compares buckets, not a difference: a last tick of 1000 and a current one of 1023
    // both fall in bucket 3, so nothing is due; at 1024 the bucket is 4.
    return notifier != nullptr &&
           notifier->Tick() / kTickBucket != counters.m_nLastProgressTick / kTickBucket &&
           notifier->ProgressConsumed()->load(std::memory_order_acquire);
}

void ReportProgress(CAmRunCounters& counters, const CAmRunServices& services, const ListingOptions& options,
                    const QString& path, uint64_t filesDone, uint64_t filesTotal, uint64_t foldersDone,
                    uint64_t foldersTotal, uint64_t bytesDone, uint64_t bytesTotal) {
    if (!ProgressReportDue(counters, services))
        return;
    CAmListingNotifier* notifier = services.m_pNotifier.get();
    const uint64_t tick = notifier->Tick();
    // The flag is cleared before posting, so that later reports wait until this event is consumed
    // or destroyed.
    notifier->ProgressConsumed()->store(false, std::memory_order_release);
    const QString longPath = ToLongPath(path);
    counters.m_nLastProgressTick = tick;

    CProgressInfo copy;
    try {
        std::unique_lock lock(Globals().m_progressLock);
        CProgressInfo& info = counters.m_progress;
        info.SetPath(longPath);
        info.m_nItemsDone = foldersDone + filesDone;
        info.m_nItemsTotal = filesTotal + foldersTotal;
        info.m_nBytesDone = bytesDone;
        info.m_nBytesTotal = bytesTotal;
        if (options.AnyChecksumColumn()) {
            info.m_nPointsDone = bytesDone;
            info.m_nPointsTotal = bytesTotal;
        } else {
            // Without checksums a file weighs ten times a folder: 3 of 4 folders and 5 of 10 files
            // give 53 of 104 points.
            info.m_nPointsDone = foldersDone + 10 * filesDone;
            info.m_nPointsTotal = foldersTotal + 10 * filesTotal;
        }
        copy = info;
    } catch (const std::exception&) {
        // A report that cannot be built is not worth ending the run for.
    }
    // When nothing can receive it, the event is deleted at once and the flag set again.
    notifier->Post(new CAmProgressEvent(copy, notifier->ProgressConsumed()));
}

void ReportCounters(CAmRunCounters& counters, const CAmRunServices& services, const ListingOptions& options) {
    ReportFileProgress(counters, services, options, 0, false);
}

void ReportFileProgress(CAmRunCounters& counters, const CAmRunServices& services,
                        const ListingOptions& options, uint64_t bytesRead, bool force) {
    if (force)
        counters.m_nLastProgressTick /= 2;
    ReportProgress(counters, services, options, counters.m_strCurrentPath, counters.m_nFilesDone,
                   counters.m_nFilesTotal, counters.m_nFoldersDone, counters.m_nFoldersTotal,
                   counters.m_nBytesDone + bytesRead, counters.m_nBytesTotal);
}

void PostPhaseMessage(const CAmRunServices& services, ListingMessage message, uint64_t wParam, int lParam) {
    if (services.m_pNotifier)
        services.m_pNotifier->Post(new CAmListingPhaseEvent(message, wParam, lParam));
}
