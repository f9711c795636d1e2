#include "engine/run/ListingEngine.h"
#include "engine/run/ListingPhases.h"
#include "engine/run/RunController.h"
#include "listing/StandardPhases.h"
#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Every file under a folder, with its bytes.
std::map<QString, QByteArray> Files(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = ReadAllBytes(path);
    }
    return files;
}

} // namespace

// A run that does not stop within the time-out is given up while it is held in a step that heeds no
// stop (here: just before the output is made). Woken later, it neither replaces the output nor any
// folder's own listing, and leaves no file behind: both stay as the earlier run wrote them.
TEST(GivenUpRun, WritesNoOutputAndNoFolderListingOnceItWakes) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("tree"));
    QDir().mkpath(root + QStringLiteral("/one"));
    QDir().mkpath(root + QStringLiteral("/two"));
    WriteAllBytes(root + QStringLiteral("/r.txt"), "root");
    WriteAllBytes(root + QStringLiteral("/one/o1.txt"), "one");
    WriteAllBytes(root + QStringLiteral("/two/t.txt"), "two");
    const QString output = folder.File(QStringLiteral("listing.txt"));

    auto hold = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<std::atomic<bool>>(false);
    CAmListingPhases phases = StandardListingPhases();
    phases.createOutput = [hold, held, create = phases.createOutput](CAmListingEngine& engine,
                                                                     const QString& path, bool addExtension) {
        held->store(true);
        while (hold->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return create(engine, path, addExtension);
    };
    // The plain engine fills the column catalog, which the worker's schema is made from when it starts.
    const ListingOptions plainOptions = MakePlainListingEngine()->m_settings.m_options;
    CAmRunController controller(phases);
    controller.SetStopTimeout(200);
    CAmListingEngine& settings = controller.Engine();
    settings.m_settings.m_options = plainOptions;
    ListingOptions& o = settings.m_settings.m_options;
    for (FilterOptions* f : {&o.m_fileFilter, &o.m_dirFilter})
        f->m_nArchive = f->m_nHidden = f->m_nReadOnly = f->m_nCompressed = f->m_nSystem = TRI_IGNORED;
    o.m_nOutputType = OUTPUT_TEXT;
    o.m_bListingInEachDir = 1;
    o.m_strListingName = QStringLiteral("files");
    settings.m_settings.m_selection.insert(root, kSelectionWithSubfolders);

    // The earlier run, not held, writes the output and a listing in each folder.
    ASSERT_TRUE(controller.StartListing(RUN_SAVE, output));
    ASSERT_TRUE(WaitFor([&] { return held->load() && controller.IsIdle(); }));
    ASSERT_TRUE(QFile::exists(output));
    ASSERT_TRUE(QFile::exists(root + QStringLiteral("/one/files.txt")));
    // A new file that the next listing would show.
    WriteAllBytes(root + QStringLiteral("/one/o2.txt"), "new");
    const std::map<QString, QByteArray> before = Files(folder.Path());

    held->store(false);
    hold->store(true);
    ASSERT_TRUE(controller.StartListing(RUN_SAVE, output));
    ASSERT_TRUE(WaitFor([&] { return held->load(); }));
    controller.StopListingThread();
    ASSERT_EQ(controller.RunningAbandonedWorkers(), 1);
    hold->store(false);
    ASSERT_TRUE(WaitFor([&] { return controller.RunningAbandonedWorkers() == 0; }));

    const std::map<QString, QByteArray> after = Files(folder.Path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path.toStdString();
        EXPECT_EQ(found->second, bytes) << path.toStdString();
    }
}
