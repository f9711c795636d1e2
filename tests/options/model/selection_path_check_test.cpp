#include "options/model/SelectionFile.h"
#include "platform/StopRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A gate that checks wait at; shared with the check threads, which may outlive the test.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;

    void Arrive() {
        std::lock_guard<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
    }
    // Waits (at most a minute, so that no thread is left for good) until the gate opens or count checks
    // have arrived.
    bool Wait(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return open || arrived >= count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(SelectionPathChecks, AllPathsAreCheckedAtTheSameTime) {
    // Each check waits until every one of them has begun: checks made one after the other never get there.
    auto gate = std::make_shared<Gate>();
    const QStringList paths = {"/p1", "/p2", "/p3", "/p4", "/p5"};
    const QList<bool> answers =
        SelectionFile::CheckPaths(paths, 30000, [gate, n = paths.size()](const QString&) {
            gate->Arrive();
            return gate->Wait(int(n)) && !gate->open;
        });
    gate->Open();
    EXPECT_EQ(answers, QList<bool>(paths.size(), true));
}

TEST(SelectionPathChecks, PathsThatDoNotAnswerAreDroppedTogether) {
    // "Dead" paths hang until the end of the test; the live ones still count, and the call returns after
    // one time limit for all of them.
    auto gate = std::make_shared<Gate>();
    const QStringList paths = {"/live1", "/dead1", "/live2", "/dead2", "/dead3"};
    const QList<bool> answers = SelectionFile::CheckPaths(paths, 300, [gate](const QString& path) {
        if (path.startsWith(QStringLiteral("/dead")))
            gate->Wait(1000);
        return true;
    });
    gate->Open();
    EXPECT_EQ(answers, (QList<bool>{true, false, true, false, false}));
}

// A check that hangs is abandoned after the time-out; it finishes later on its own.
TEST(SelectionPathChecks, AHungCheckIsLeftToFinishOnItsOwn) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto begin = std::chrono::steady_clock::now();
    const QList<bool> answers =
        SelectionFile::CheckPaths({QStringLiteral("/slow")}, 20, [finished](const QString&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            finished->store(true);
            return true;
        });
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_FALSE(finished->load());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(250));
    for (int i = 0; i < 100 && !finished->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(finished->load());
}

TEST(SelectionPathChecks, AStopRequestEndsTheWait) {
    // A path that hangs in a dead mount holds the wait for its whole time limit, unless a stop comes.
    auto gate = std::make_shared<Gate>();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RequestProcessStop();
    });
    QElapsedTimer timer;
    timer.start();
    const QList<bool> answers =
        SelectionFile::CheckPaths({QStringLiteral("/dead")}, 60000, [gate](const QString&) {
            gate->Wait(1000);
            return true;
        });
    const qint64 waited = timer.elapsed();
    stopper.join();
    ClearProcessStopRequest();
    gate->Open();
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_LT(waited, 10000);
}

TEST(SelectionPathChecks, MorePathsThanThreads) {
    QStringList paths;
    for (int i = 0; i < 3 * SelectionFile::kMaxCheckThreads + 1; ++i)
        paths.append(QStringLiteral("/p%1").arg(i));
    const QList<bool> answers =
        SelectionFile::CheckPaths(paths, 30000, [](const QString& path) { return !path.endsWith(u'7'); });
    ASSERT_EQ(answers.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(answers.at(i), !paths.at(i).endsWith(u'7')) << paths.at(i).toStdString();
}

TEST(SelectionPathChecks, TheStandardCheck) {
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        const char* name;
        QString path;
        bool usable;
    } cases[] = {
        {"a folder", dir.path(), true},
        {"a file in a folder", dir.path() + QStringLiteral("/file"), true},
        {"a missing folder", dir.path() + QStringLiteral("/none"), false},
        {"a relative path", QStringLiteral("tmp"), false},
        {"a folder below a missing one", dir.path() + QStringLiteral("/none/deeper"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectionFile::CheckPaths({c.path}), QList<bool>{c.usable});
    }
}

} // namespace
