#include "engine/properties/EngineReadContext.h"
#include "engine/run/ListingEngine.h"
#include "engine/state/ListingNotifier.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

// A reader's progress is the run's bytes done plus what it has read of its file; its stop poll is the
// run's stop event; its extension classes are the engine's.
TEST(EngineReadContext, ReportsRunProgressStopAndExtensionClasses) {
    CAmListingEngine engine;
    engine.m_services.m_pNotifier = std::make_shared<CAmListingNotifier>();
    engine.m_services.m_pNotifier->SetTickSource([] { return uint64_t(1) << 40; });
    engine.m_counters.m_nBytesDone = 5000;
    engine.m_counters.m_nBytesTotal = 9000000;
    CAmEvent stop(true, false);
    engine.m_services.m_hStopEvent = &stop;

    const CAmReadContext context = MakeReadContext(engine.m_settings, engine.m_services, engine.m_counters);
    context.ReportProgress(1000000);
    EXPECT_EQ(engine.m_counters.m_progress.m_nBytesDone, 1005000u);
    EXPECT_EQ(engine.m_counters.m_progress.m_nBytesTotal, 9000000u);

    EXPECT_FALSE(context.IsStopRequested());
    stop.Set();
    EXPECT_TRUE(context.IsStopRequested());
    EXPECT_EQ(context.ExtensionClassOf(QStringLiteral("/a/b.PDF")), EC_PDF);
    EXPECT_EQ(&context.Options(), &engine.m_settings.m_options);
}
