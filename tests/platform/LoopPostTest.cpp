#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/LoopPost.h"
#include "tests/common/TestSupport.h"

namespace {

// Calls from another thread run on the window thread, in the order they were posted.
TEST(LoopPost, CallsFromAThreadRunOnTheWindowThreadInOrder) {
    const auto window = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnWindow = true;
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i)
            platform::PostToLoop([&, i] {
                allOnWindow = allOnWindow && std::this_thread::get_id() == window;
                ran.push_back(i);
            });
    });
    poster.join();
    ASSERT_TRUE(testsupport::WaitFor([&] { return ran.size() == 1000; }, 30000,
                                     "the thousand calls",
                                     [&] { return std::to_string(ran.size()) + " ran"; }));
    EXPECT_TRUE(allOnWindow);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ran[i], i);
}

// A call that opens a nested loop, as a dialog does, lets the calls posted after it run inside
// that loop, and in order.
TEST(LoopPost, ACallThatRunsANestedLoopLetsTheLaterCallsRunInIt) {
    std::vector<int> ran;
    bool laterRanInside = false;
    platform::PostToLoop([&] {
        ran.push_back(1);
        QEventLoop nested;
        QTimer check;
        QTimer::connect(&check, &QTimer::timeout, &nested, [&] {
            if (ran.size() >= 3) nested.quit();
        });
        check.start(1);
        // However loaded the machine, the dialog stays open until the calls came or a minute.
        QTimer::singleShot(60000, &nested, &QEventLoop::quit);
        nested.exec();
        laterRanInside = ran.size() >= 3;
    });
    std::thread([&] {
        platform::PostToLoop([&] { ran.push_back(2); });
        platform::PostToLoop([&] { ran.push_back(3); });
    }).join();
    ASSERT_TRUE(testsupport::WaitFor([&] { return ran.size() == 3; }, 90000, "the three calls",
                                     [&] { return std::to_string(ran.size()) + " ran"; }));
    EXPECT_TRUE(laterRanInside);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
