/*
 * Checks that a throw inside guarded work, a timer's action or a thread's work ends there and is
 * reported to the one handler the program shares. Guard reports before it returns, so its result
 * is checked at once; GuardOffLoop leaves the report to the window thread, so the test has to let
 * the loop run first. The handlers write into locals of a test and must be cleared before those
 * go.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/LoopPost.h"
#include "platform/Timer.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"

namespace {

// The handler holds this object's address, so the spy must stay where it was made, and its
// destructor takes the handler away before the fields go.
struct HookSpy {
    HookSpy() {
        platform::UnhandledExceptionHandlers.Set([this](std::exception_ptr e) {
            ++reports;
            last = platform::DescribeException(e);
        });
    }
    ~HookSpy() { platform::UnhandledExceptionHandlers.Clear(); }
    int reports = 0;
    std::string last;
};

}  // namespace

TEST(Guard, CatchesEveryKindOfThrowAndReportsIt) {
    HookSpy spy;
    platform::Guard([] { throw platform::OutOfBoundsException("past the end"); });
    // An int is no std::exception and carries no text, hence "unknown exception" below.
    platform::Guard([] { throw 42; });
    platform::Guard([] {});
    EXPECT_EQ(spy.reports, 2);
    EXPECT_EQ(spy.last, "unknown exception");
}

TEST(Guard, ThrowingTimerReachesTheHookAndTheLoopGoesOn) {
    HookSpy spy;
    // Declared after the spy, so the timer is destroyed first.
    platform::Timer failing;
    failing.SetPeriod(1);
    failing.Action.Set([] { throw platform::NilObjectException("gone"); });
    // A single run throws once, so the count must still be 1 after the loop has gone on.
    failing.SetRunMode(platform::Timer::Mode::Single);

    ASSERT_TRUE(testsupport::WaitFor([&] { return spy.reports > 0; }));
    // Work queued after the failure still runs.
    EXPECT_TRUE(testsupport::RunQueuedWork());
    EXPECT_EQ(spy.reports, 1);
    EXPECT_EQ(spy.last, "gone");
}

TEST(Guard, AFailingHookDoesNotEscape) {
    // The handler throws while it is being told of another exception; if that came out of Guard,
    // the test would fail.
    platform::UnhandledExceptionHandlers.Set([](std::exception_ptr) { throw 1; });
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    platform::Guard([] { throw platform::RuntimeException("x"); });
    platform::UnhandledExceptionHandlers.Clear();
    SUCCEED();
}

TEST(Guard, ErrorsFormOneHierarchy) {
    EXPECT_THROW(throw platform::TypeMismatchException(), platform::Error);
    // A catch for the standard type gets it too, without knowing the platform's own classes.
    EXPECT_THROW(throw platform::RuntimeException("component"), std::runtime_error);
}

// Work on a thread of ours that throws, anything at all, ends there: the thread goes on, and
// each fault reaches the handler on the window thread, in order.
TEST(Guard, AThreadsWorkThatThrowsIsReportedOnTheWindowThread) {
    std::vector<std::string> reports;
    bool allOnWindow = true;
    const auto window = std::this_thread::get_id();
    platform::UnhandledExceptionHandlers.Set([&](std::exception_ptr e) {
        reports.push_back(platform::DescribeException(e));
        allOnWindow = allOnWindow && std::this_thread::get_id() == window;
    });
    // Declared after the locals the handler writes to, so it clears the handler before they are
    // destroyed.
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    std::vector<bool> ended;
    std::thread([&] {
        ended.push_back(platform::GuardOffLoop([] { throw platform::RuntimeException("one"); }));
        ended.push_back(platform::GuardOffLoop([] { throw 2; }));
        ended.push_back(platform::GuardOffLoop([] {}));
    }).join();
    // GuardOffLoop returns true only for the work that ran to its end.
    EXPECT_EQ(ended, (std::vector<bool>{false, false, true}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, (std::vector<std::string>{"one", "unknown exception"}));
    EXPECT_TRUE(allOnWindow);
}
