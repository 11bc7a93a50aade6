#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

// While a message's scope is open, "now" is its arrival and stays put; the scope before it comes
// back when it closes, and the present after the last one.
TEST(ClockArrivalScope, NowReadsTheDispatchedMessagesArrivalUntilItsScopeCloses) {
    const std::int64_t steadyNow = platform::Clock::SteadyNanoseconds();
    const std::int64_t utcBefore = platform::Clock::NowUtcNanoseconds();
    {
        const platform::Clock::ArrivalScope older(steadyNow - 300 * kMs);
        const std::int64_t olderNow = platform::Clock::NowUtcNanoseconds();
        EXPECT_LE(olderNow, utcBefore - 299 * kMs);
        EXPECT_GE(olderNow,
                  utcBefore - 301 * kMs - (platform::Clock::SteadyNanoseconds() - steadyNow));
        {
            const platform::Clock::ArrivalScope newer(steadyNow - 100 * kMs);
            EXPECT_GT(platform::Clock::NowUtcNanoseconds(), olderNow + 199 * kMs);
            EXPECT_LE(platform::Clock::NowUtcNanoseconds(), utcBefore - 99 * kMs);
        }
        EXPECT_EQ(platform::Clock::NowUtcNanoseconds(), olderNow);
        EXPECT_EQ(platform::Clock::Now().UtcNanoseconds(), olderNow);
    }
    EXPECT_GE(platform::Clock::NowUtcNanoseconds(), utcBefore);
}

// A test's replaced clock is its whole time: an arrival does not move it.
TEST(ClockArrivalScope, LeavesAReplacedNowAlone) {
    platform::Clock::SetNowSource([] { return std::int64_t{42}; });
    {
        const platform::Clock::ArrivalScope arrival(platform::Clock::SteadyNanoseconds() -
                                                    500 * kMs);
        EXPECT_EQ(platform::Clock::NowUtcNanoseconds(), 42);
    }
    platform::Clock::SetNowSource({});
}

}  // namespace
