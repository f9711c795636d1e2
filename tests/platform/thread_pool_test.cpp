/*
 * Tests for CAmThreadPool and CAmTaskGroup: tasks are handed to a group with Run, and the group's
 * Wait returns once every one of them has finished. When the pool's threads are taken, the thread
 * in Wait runs the group's queued tasks itself, and RunOneQueued runs one queued task at a time,
 * returning false once none is left. A task's exception is held until the group's other tasks have
 * finished, then rethrown by Wait, and the group takes new tasks afterwards.
 */
#include "platform/Event.h"
#include "platform/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(ThreadPool, RunsEveryTaskOfAGroupBeforeWaitReturns) {
    CAmThreadPool pool(3);
    std::atomic<int> done{0};
    for (int round = 0; round < 50; ++round) {
        CAmTaskGroup group(pool);
        for (int i = 0; i < 8; ++i)
            group.Run([&done] { done.fetch_add(1); });
        group.Wait();
        // done is shared across rounds, so after round r it is 8*(r+1): 16 after the second round.
        ASSERT_EQ(done.load(), 8 * (round + 1));
    }
}

TEST(ThreadPool, TheWaitingThreadRunsQueuedTasksWhenThePoolIsBusy) {
    CAmThreadPool pool(1);
    CAmEvent release(true, false);
    CAmTaskGroup busy(pool);
    busy.Run([&release] { release.Wait(); }); // occupies the pool's only thread
    CAmTaskGroup group(pool);
    std::thread::id ranOn;
    group.Run([&ranOn] { ranOn = std::this_thread::get_id(); });
    group.Wait(); // would wait forever if only the pool ran tasks
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    release.Set();
    busy.Wait();
}

TEST(ThreadPool, RunOneQueuedTakesTheGroupsQueuedTasksOneAtATime) {
    CAmThreadPool pool(1);
    CAmEvent started(true, false), release(true, false);
    CAmTaskGroup busy(pool);
    busy.Run([&started, &release] {
        started.Set();
        release.Wait();
    });
    // Waiting for the busy task to start keeps it out of the queue; otherwise busy.RunOneQueued
    // below could run it here and block on release forever.
    started.Wait(); // the pool's only thread is taken
    CAmTaskGroup group(pool);
    std::vector<std::thread::id> ranOn;
    // Both tasks run on this thread, so ranOn needs no lock.
    for (int i = 0; i < 2; ++i)
        group.Run([&ranOn] { ranOn.push_back(std::this_thread::get_id()); });
    EXPECT_TRUE(group.RunOneQueued());
    EXPECT_EQ(ranOn.size(), 1u);
    EXPECT_TRUE(group.RunOneQueued());
    EXPECT_FALSE(group.RunOneQueued());
    EXPECT_FALSE(busy.RunOneQueued()); // its task is running, not queued
    const std::vector<std::thread::id> here(2, std::this_thread::get_id());
    EXPECT_EQ(ranOn, here);
    release.Set();
    busy.Wait();
    group.Wait();
}

TEST(ThreadPool, WaitRethrowsATasksExceptionAfterAllFinished) {
    CAmThreadPool pool(2);
    CAmTaskGroup group(pool);
    std::atomic<int> done{0};
    group.Run([] { throw std::runtime_error("task failed"); });
    for (int i = 0; i < 4; ++i)
        group.Run([&done] { done.fetch_add(1); });
    EXPECT_THROW(group.Wait(), std::runtime_error);
    EXPECT_EQ(done.load(), 4);
    group.Run([&done] { done.fetch_add(1); }); // the group is usable again
    EXPECT_NO_THROW(group.Wait());
    EXPECT_EQ(done.load(), 5);
}
