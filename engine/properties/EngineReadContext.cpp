/*
 * Builds the read context from the run's options, extension table and stop event. Its progress
 * callback holds settings, services and counters by reference and reports a file's bytes through
 * ReportFileProgress, so the context must not outlive them. Shell sources are opened through
 * CAmMediaShellSource::Open.
 */
#include "engine/properties/EngineReadContext.h"

#include "engine/state/ProgressReport.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunServices.h"
#include "engine/state/RunSettings.h"
#include "media/shell/MediaShellSource.h"

CAmReadContext MakeReadContext(const CAmRunSettings& settings, CAmRunServices& services,
                               CAmRunCounters& counters) {
    CAmReadContext context(settings.m_options, &settings.m_extensionTable, services.m_hStopEvent,
                           [&settings, &services, &counters](uint64_t bytesOfFile, bool force) {
                               ReportFileProgress(counters, services, settings.m_options, bytesOfFile, force);
                           });
    context.SetShellSourceOpener(&CAmMediaShellSource::Open);
    return context;
}
