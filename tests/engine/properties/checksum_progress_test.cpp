#include "engine/properties/PropertyPasses.h"
#include "engine/run/ListingEngine.h"
#include "engine/state/ListingNotifier.h"
#include "tests/engine/db/listing_db_tree_helpers.h"
#include "tests/support/worker_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A large file hashed with the slow digests on: the progress reports must follow the bytes read, name
// the file, and never pass the total. The receiver takes every report at once and each look at the
// clock is 300 ms later, so that no report is held back by the throttle.
TEST(ChecksumProgress, ReportsRiseWithTheBytesReadAndNameTheFile) {
    EnsureTestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(root));
    constexpr qint64 kSmall = 1000;
    constexpr qint64 kLarge = 48ll << 20; // twelve read blocks
    {
        QFile small(root + QStringLiteral("/a.txt"));
        ASSERT_TRUE(small.open(QIODevice::WriteOnly));
        small.write(QByteArray(kSmall, 'a'));
        QFile large(root + QStringLiteral("/large.iso"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(kLarge)); // sparse: quick to make and to read
    }

    ListingOptions options = DefaultTestOptions();
    for (int column : {COL_WHIRLPOOL, COL_SHA3_256, COL_SHA3_512})
        options.m_columnOn[size_t(column)] = 1;
    ListingDbHarness db(options);
    CAmListingEngine engine;
    engine.m_settings.m_options = options;
    engine.m_services.m_hStopEvent = &db.stop;
    engine.m_services.m_pDb = std::shared_ptr<CAmListingDb>(&db.db, [](CAmListingDb*) {});
    CEventRecorder recorder;
    auto notifier = std::make_shared<CAmListingNotifier>(&recorder);
    uint64_t tick = 1000000;
    notifier->SetTickSource([&] {
        QCoreApplication::sendPostedEvents(&recorder);
        return tick += 300;
    });
    engine.m_services.m_pNotifier = notifier;

    RunRefresh(db, QFile::encodeName(root).toStdString());
    engine.m_counters.m_nFilesTotal = 2;
    engine.m_counters.m_nFoldersTotal = 1;
    engine.m_counters.m_nBytesTotal = kSmall + kLarge;
    FilePropertyPass(engine.m_settings, engine.m_services, engine.m_counters);
    QCoreApplication::sendPostedEvents(&recorder);

    const QString large = root + QStringLiteral("/large.iso");
    std::vector<uint64_t> done;
    for (const RecordedEvent& e : recorder.events) {
        if (e.message != WM_AM_PROGRESS)
            continue;
        EXPECT_EQ(e.progress.m_nPointsTotal, uint64_t(kSmall + kLarge));
        EXPECT_LE(e.progress.m_nPointsDone, e.progress.m_nPointsTotal) << e.progress.m_strPath.toStdString();
        if (e.progress.m_strPath == large)
            done.push_back(e.progress.m_nPointsDone);
    }
    // One report as the file starts and one for each block read, each further on than the last.
    ASSERT_GE(done.size(), 12u);
    const uint64_t before = done.front(); // the small file's bytes when it was read first
    EXPECT_TRUE(before == 0 || before == uint64_t(kSmall)) << before;
    for (size_t i = 1; i < done.size(); ++i)
        EXPECT_GE(done[i], done[i - 1]) << i;
    const auto inside = std::count_if(done.begin(), done.end(), [before](uint64_t d) {
        return d > before && d < before + uint64_t(kLarge);
    });
    EXPECT_GE(inside, 10);
    EXPECT_EQ(done.back(), before + uint64_t(kLarge));
}

} // namespace
