#include "engine/properties/EngineReadContext.h"

#include "engine/run/ListingEngine.h"
#include "engine/run/ProgressReport.h"

CAmReadContext MakeReadContext(CAmListingEngine& engine) {
    return CAmReadContext(
        engine.m_options, &engine.m_extensionTable, engine.m_hStopEvent,
        [&engine](uint64_t bytesOfFile, bool force) { ReportFileProgress(engine, bytesOfFile, force); });
}
