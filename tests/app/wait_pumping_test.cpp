#include "app/core/WaitPumping.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(WaitForHandlesPumping, DispatchesEventsWhileWaiting) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    // Ended already: true at once.
    EXPECT_TRUE(WaitForHandlesPumping({[] { return true; }}));
    // A thread that ends only after the waiting thread has handled an event it posted.
    std::atomic<bool> handled{false};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        QTimer::singleShot(0, &app, [&] { handled = true; });
        while (!handled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    EXPECT_TRUE(WaitForHandlesPumping({[&] { return ended.load(); }}, 5000));
    worker.join();
    // One that never ends: false after the time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForHandlesPumping({[] { return true; }, [] { return false; }}, 200));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

} // namespace
