#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "media/MovieChores.h"
#include "platform/Application.h"
#include "tests/common/TestSupport.h"

namespace {

// A chore that runs until the test lets it go, as a join held by a disk that does not answer.
struct HeldChore {
    std::mutex lock;
    std::condition_variable changed;
    bool begun = false;
    bool released = false;

    static void Give(const std::shared_ptr<HeldChore>& held) {
        platform::moviechores::Run([held] {
            std::unique_lock guard(held->lock);
            held->begun = true;
            held->changed.notify_all();
            held->changed.wait(guard, [&] { return held->released; });
        });
    }
    bool Begun() {
        std::lock_guard guard(lock);
        return begun;
    }
    void Release() {
        {
            std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
    }
};

}  // namespace

// Once the program quits, the chores wait only what is left of its one bound, not their own 5 s:
// a chore still running then is left to the process's end.
TEST(MovieChores, QuittingWaitsNoLongerThanTheQuitHasLeft) {
    const auto held = std::make_shared<HeldChore>();
    HeldChore::Give(held);
    ASSERT_TRUE(testsupport::WaitFor([&] { return held->Begun(); }, testsupport::kSlowFactMs,
                                     "the held chore to begin"));
    platform::Application::StartQuitBound();
    platform::Application::EndQuitBound();
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(platform::moviechores::Quit()) << "the quit waited for the held chore";
    const qint64 waitedMs = waited.elapsed();
    platform::Application::ForgetQuitBound();
    // Half the chores' own bound: with none of the quit's left, the quit does not wait on them.
    EXPECT_LT(waitedMs, 2500);
    held->Release();

    // Chores given after a quit run on a thread of their own again.
    std::atomic<bool> ran{false};
    platform::moviechores::Run([&ran] { ran = true; });
    EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
    EXPECT_TRUE(ran);
}

// With no quit begun, the chores finish what they were given before their thread ends.
TEST(MovieChores, QuittingOutsideAQuitLetsTheChoresFinish) {
    const auto held = std::make_shared<HeldChore>();
    HeldChore::Give(held);
    ASSERT_TRUE(testsupport::WaitFor([&] { return held->Begun(); }, testsupport::kSlowFactMs,
                                     "the held chore to begin"));
    std::atomic<bool> after{false};
    platform::moviechores::Run([&after] { after = true; });
    held->Release();
    EXPECT_TRUE(platform::moviechores::Quit());
    EXPECT_TRUE(after) << "the chore given last was not done before the thread ended";
}
