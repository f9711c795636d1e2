/*
 * Checks how progress reports are throttled and what they carry. ReportProgress and
 * ReportFileProgress fill the engine's progress counters and post a copy through a notifier. The
 * notifier lets through at most one report per time bucket, and none while the receiver has not
 * yet taken the previous one. The fixture drives time through a tick source that returns its own
 * tick field, and it takes posted events with Deliver. This lets each test decide exactly when the
 * bucket changes and when a report counts as consumed.
 */
#include "tests/support/worker_helpers.h"

#include "engine/run/ListingEngine.h"
#include "engine/state/ListingNotifier.h"
#include "engine/state/ProgressReport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        notifier = std::make_shared<CAmListingNotifier>(&recorder);
        // The notifier reads the time from this lambda, so changing tick moves the clock without
        // any waiting.
        notifier->SetTickSource([this] { return tick; });
        engine.m_services.m_pNotifier = notifier;
    }

    int Reports() const { return static_cast<int>(recorder.events.size()); }
    // The receiver takes what was posted (and so lets the next report through).
    void Deliver() { QCoreApplication::sendPostedEvents(&recorder); }

    // The defaults give 1 of 10 files, 2 of 4 folders and 300 of 1000 bytes.
    void Report(uint64_t filesDone = 1, uint64_t foldersDone = 2, uint64_t bytesDone = 300) {
        ReportProgress(engine.m_counters, engine.m_services, engine.m_settings.m_options,
                       QStringLiteral("/data/file"), filesDone, 10, foldersDone, 4, bytesDone, 1000);
    }

    CEventRecorder recorder;
    std::shared_ptr<CAmListingNotifier> notifier;
    CAmListingEngine engine;
    uint64_t tick = 100000;
};

TEST_F(ProgressTest, OneReportPerBucketAndOnlyAfterTheLastWasTaken) {
    struct Step {
        uint64_t tick;
        bool deliverBefore; // the receiver took what was posted before this report
        bool posted;
    } steps[] = {
        {100000, false, true},  // bucket 390
        {100400, false, false}, // new bucket, but the last report is still queued: dropped
        {100401, true, true},   // taken now: passes (bucket 392)
        {100450, true, false},  // same bucket: dropped although taken
        {100700, true, true},   // bucket 393
    };
    int posted = 0;
    for (const Step& s : steps) {
        if (s.deliverBefore)
            Deliver();
        tick = s.tick;
        Report();
        // The tick of the last report moves only when one is posted.
        EXPECT_EQ(engine.m_counters.m_nLastProgressTick == s.tick, s.posted) << "tick " << s.tick;
        posted += s.posted ? 1 : 0;
    }
    Deliver();
    EXPECT_EQ(Reports(), posted);
}

// Items are files plus folders: 1 + 2 = 3 done of 10 + 4 = 14. Without checksum columns, points
// count a file ten times as much as a folder: 2 + 10·1 = 12 done of 4 + 10·10 = 104. With any
// checksum column, points follow bytes: 300 of 1000.
TEST_F(ProgressTest, RecordCarriesItemsBytesAndPointsByTheChecksumOptions) {
    struct Case {
        int checksumColumn; // -1 none
        uint64_t pointsDone, pointsTotal;
    } cases[] = {{-1, 2 + 10 * 1, 4 + 10 * 10},
                 {COL_CRC32, 300, 1000},
                 {COL_WHIRLPOOL, 300, 1000},
                 {COL_SHA3_512, 300, 1000}};
    for (const Case& c : cases) {
        engine.m_settings.m_options.m_columnOn.fill(0);
        if (c.checksumColumn >= 0)
            engine.m_settings.m_options.m_columnOn[static_cast<size_t>(c.checksumColumn)] = 1;
        // Moving the tick on by 1000 and delivering after each report keeps the throttle from
        // holding back any case.
        tick += 1000;
        recorder.events.clear();
        Report();
        Deliver();
        ASSERT_EQ(Reports(), 1);
        const CProgressInfo& p = recorder.events[0].progress;
        EXPECT_EQ(p.m_strPath, QStringLiteral("/data/file"));
        EXPECT_EQ(p.m_nItemsDone, 3u);
        EXPECT_EQ(p.m_nItemsTotal, 14u);
        EXPECT_EQ(p.m_nBytesDone, 300u);
        EXPECT_EQ(p.m_nBytesTotal, 1000u);
        EXPECT_EQ(p.m_nPointsDone, c.pointsDone) << c.checksumColumn;
        EXPECT_EQ(p.m_nPointsTotal, c.pointsTotal) << c.checksumColumn;
        // The event holds a copy: the engine's record may change after posting.
        EXPECT_EQ(engine.m_counters.m_progress.m_nBytesDone, 300u);
    }
}

// The path is cut to its first 519 characters before posting, the same cap that CProgressInfo
// applies.
TEST_F(ProgressTest, PathIsCutToItsFirst519Characters) {
    for (int length : {519, 520, 600}) {
        const QString path = QLatin1Char('/') + QString(length - 1, QLatin1Char('d'));
        tick += 1000;
        recorder.events.clear();
        ReportProgress(engine.m_counters, engine.m_services, engine.m_settings.m_options, path, 0, 0, 0, 0, 0,
                       0);
        Deliver();
        ASSERT_EQ(Reports(), 1);
        EXPECT_EQ(recorder.events[0].progress.m_strPath, path.left(519)) << length;
    }
}

// ReportFileProgress takes the path and item counts from the counters and adds the bytes done
// within the current file to the counters' byte total, so 1000 + 300 gives 1300.
TEST_F(ProgressTest, ForcedFileProgressPassesWithinTheBucket) {
    engine.m_counters.m_strCurrentPath = QStringLiteral("/data/big.iso");
    engine.m_counters.m_nFilesDone = 3;
    engine.m_counters.m_nFilesTotal = 5;
    engine.m_counters.m_nBytesDone = 1000;
    engine.m_counters.m_nBytesTotal = 9000;
    ReportFileProgress(engine.m_counters, engine.m_services, engine.m_settings.m_options, 100, false);
    Deliver();
    ASSERT_EQ(Reports(), 1);
    tick += 10; // same bucket
    // Without force, a second report in the same bucket is dropped even though the first one was
    // taken.
    ReportFileProgress(engine.m_counters, engine.m_services, engine.m_settings.m_options, 200, false);
    Deliver();
    EXPECT_EQ(Reports(), 1);
    // The last argument forces the report past the bucket check.
    ReportFileProgress(engine.m_counters, engine.m_services, engine.m_settings.m_options, 300, true);
    Deliver();
    ASSERT_EQ(Reports(), 2);
    const CProgressInfo& p = recorder.events[1].progress;
    EXPECT_EQ(p.m_strPath, QStringLiteral("/data/big.iso"));
    EXPECT_EQ(p.m_nBytesDone, 1300u);
    EXPECT_EQ(p.m_nBytesTotal, 9000u);
    EXPECT_EQ(p.m_nItemsDone, 3u);
}

// After Abandon nothing reaches the receiver, whether progress or phase messages. The consumed
// flag stays set, so it cannot hold back a later report.
TEST_F(ProgressTest, AnAbandonedWorkerPostsNothingAndItsFlagDoesNotStick) {
    notifier->Abandon();
    Report();
    tick += 1000;
    PostPhaseMessage(engine.m_services, WM_AM_PROGRESS_RESET, 0, 0);
    Deliver();
    EXPECT_EQ(Reports(), 0);
    EXPECT_TRUE(notifier->ProgressConsumed()->load());
}

TEST_F(ProgressTest, WithoutATargetNothingIsPostedAndReportsAreNotHeldBack) {
    // With no target the report is discarded, but the consumed flag is left set. So once a target
    // is back, the next report in a new bucket is posted.
    notifier->SetTarget(nullptr);
    Report();
    EXPECT_TRUE(notifier->ProgressConsumed()->load());
    notifier->SetTarget(&recorder);
    tick += 1000;
    Report();
    Deliver();
    EXPECT_EQ(Reports(), 1);
}

} // namespace
