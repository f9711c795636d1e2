#include "engine/properties/EngineReadContext.h"

#include "engine/run/ListingEngine.h"
#include "engine/run/ProgressReport.h"
#include "media/shell/MediaShellSource.h"

CAmReadContext MakeReadContext(CAmListingEngine& engine) {
    CAmReadContext context(
        engine.m_options, &engine.m_extensionTable, engine.m_hStopEvent,
        [&engine](uint64_t bytesOfFile, bool force) { ReportFileProgress(engine, bytesOfFile, force); });
    context.SetShellSourceOpener(&CAmMediaShellSource::Open);
    return context;
}
