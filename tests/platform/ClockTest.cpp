#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "tests/common/Scoped.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

// While a message's scope is open, the event moment is its arrival and stays put, and the
// present goes on: nothing but the event moment moves back.
TEST(ClockArrivalScope, TheEventMomentIsTheArrivalWhileNowStaysThePresent) {
    const std::int64_t steadyNow = platform::Clock::SteadyNanoseconds();
    const std::int64_t utcBefore = platform::Clock::NowUtcNanoseconds();
    {
        const platform::Clock::ArrivalScope arrival(steadyNow - 300 * kMs);
        const std::int64_t moment = platform::Clock::EventMomentUtcNanoseconds();
        EXPECT_LE(moment, utcBefore - 299 * kMs);
        EXPECT_GE(moment,
                  utcBefore - 301 * kMs - (platform::Clock::SteadyNanoseconds() - steadyNow));
        EXPECT_EQ(platform::Clock::EventMoment().UtcNanoseconds(), moment);
        EXPECT_GE(platform::Clock::NowUtcNanoseconds(), utcBefore);
        EXPECT_GE(platform::Clock::Now().UtcNanoseconds(), utcBefore);
        EXPECT_GE(platform::DateTime().UtcNanoseconds(), utcBefore);
        EXPECT_EQ(platform::Clock::EventMomentUtcNanoseconds(), moment);
    }
    EXPECT_GE(platform::Clock::EventMomentUtcNanoseconds(), utcBefore);
}

// A second scope while one is open would give the handling two moments: it is refused, the open
// one keeps its moment, and once it closes a new one opens as usual.
TEST(ClockArrivalScope, OnlyOneIsOpenAtATime) {
    const std::int64_t steadyNow = platform::Clock::SteadyNanoseconds();
    const std::int64_t utcBefore = platform::Clock::NowUtcNanoseconds();
    {
        const platform::Clock::ArrivalScope first(steadyNow - 300 * kMs);
        const std::int64_t moment = platform::Clock::EventMomentUtcNanoseconds();
        EXPECT_THROW(platform::Clock::ArrivalScope(steadyNow - 100 * kMs), platform::Error);
        EXPECT_EQ(platform::Clock::EventMomentUtcNanoseconds(), moment);
    }
    {
        const platform::Clock::ArrivalScope next(steadyNow - 100 * kMs);
        EXPECT_LE(platform::Clock::EventMomentUtcNanoseconds(), utcBefore - 99 * kMs);
    }
    EXPECT_GE(platform::Clock::EventMomentUtcNanoseconds(), utcBefore);
}

// A nested loop is outside the scope it was opened in: there the event moment is the present, a
// message it dispatches opens a scope of its own, and the outer scope is back after it.
TEST(ClockArrivalScope, ANestedLoopClosesTheOpenScopeForItsLife) {
    const std::int64_t steadyNow = platform::Clock::SteadyNanoseconds();
    const std::int64_t utcBefore = platform::Clock::NowUtcNanoseconds();
    const platform::Clock::ArrivalScope outer(steadyNow - 300 * kMs);
    const std::int64_t moment = platform::Clock::EventMomentUtcNanoseconds();
    {
        const platform::Clock::NestedLoopScope loop;
        EXPECT_GE(platform::Clock::EventMomentUtcNanoseconds(), utcBefore);
        {
            const platform::Clock::ArrivalScope inner(steadyNow - 100 * kMs);
            EXPECT_GT(platform::Clock::EventMomentUtcNanoseconds(), moment + 199 * kMs);
            EXPECT_LE(platform::Clock::EventMomentUtcNanoseconds(), utcBefore - 99 * kMs);
        }
        EXPECT_GE(platform::Clock::EventMomentUtcNanoseconds(), utcBefore);
    }
    EXPECT_EQ(platform::Clock::EventMomentUtcNanoseconds(), moment);
}

// A test's replaced clock is its whole time: an arrival does not move it.
TEST(ClockArrivalScope, LeavesAReplacedNowAlone) {
    platform::Clock::SetNowSource([] { return std::int64_t{42}; });
    const testsupport::Undo restoreNow([] { platform::Clock::SetNowSource({}); });
    {
        const platform::Clock::ArrivalScope arrival(platform::Clock::SteadyNanoseconds() -
                                                    500 * kMs);
        EXPECT_EQ(platform::Clock::NowUtcNanoseconds(), 42);
        EXPECT_EQ(platform::Clock::EventMomentUtcNanoseconds(), 42);
    }
}

}  // namespace
