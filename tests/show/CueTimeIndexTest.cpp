/*
 * Checks the time index that a log-event list builds over its cue events. Small lists with chosen
 * times and durations are queried through CueTimes, and the positions found are compared with
 * those expected. The index also gives the longest duration, and both answers have to follow a
 * list that grows between two calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "platform/DateTime.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/ShowData.h"

namespace {

// 2026-06-15 20:00 UTC, a show's start.
platform::DateTime Start() {
    // The LL factors keep the product in 64 bits; at about 1.8e18 it is still below the limit of
    // about 9.2e18.
    return platform::DateTime::FromUtcNanoseconds(1781553600LL * 1000000000LL);
}

// A cue event fired `offset` seconds after Start(), lasting `duration` seconds.
std::shared_ptr<CueEvent> Cue(double offset, double duration) {
    ShowData none;
    auto cue = std::make_shared<CueEvent>(none, 1, 1, 0.0f);
    // Time and duration are set after construction, so the tests do not depend on what the
    // constructor derives for them.
    cue->EventTime = Start().AddSeconds(offset);
    cue->Duration = duration;
    return cue;
}

std::vector<std::size_t> Indexes(std::span<const CueTimeIndex::Entry> entries) {
    std::vector<std::size_t> indexes;
    for (const auto& entry : entries) indexes.push_back(entry.index);
    return indexes;
}

}  // namespace

TEST(CueTimeIndex, HoldsCueEventsInTimeOrderWithListOrderForTies) {
    LogEventList list;
    auto command = std::make_shared<CommandLineEvent>("Go", 1);
    auto timeless = Cue(3, 1);
    timeless->EventTime.reset();
    // Positions 2 and 6 fire at 5 s, 0 and 4 at 10 s. The command, the null pointer and the cue
    // without a time get no entry, yet they still count in the positions.
    list.LogEvents = {Cue(10, 1), command, Cue(5, 2), nullptr, Cue(10, 8), timeless, Cue(5, 0)};
    const double start = Start().SecondsFrom1970();

    const CueTimeIndex& index = list.CueTimes();
    EXPECT_EQ(Indexes(index.Between(start - 100, start + 100)),
              (std::vector<std::size_t>{2, 6, 0, 4}));
    // Both bounds are inclusive, so a window of zero length finds the events at exactly that
    // moment.
    EXPECT_EQ(Indexes(index.Between(start + 5, start + 5)), (std::vector<std::size_t>{2, 6}));
    EXPECT_EQ(Indexes(index.Between(start + 6, start + 9.99)), std::vector<std::size_t>{});
    EXPECT_EQ(index.LongestDuration(), 8);

    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(index.Between(kNaN, start + 100).empty());
    EXPECT_TRUE(index.Between(start + 100, start - 100).empty());
    EXPECT_EQ(index.Between(-kInfinity, kInfinity).size(), 4u);
}

TEST(CueTimeIndex, IsRebuiltWhenTheListGrows) {
    auto list = std::make_shared<LogEventList>();
    list->LogEvents = {Cue(1, 1)};
    const double start = Start().SecondsFrom1970();
    // This first call builds the index, so an index that was not rebuilt would still answer 1
    // after the list grows below.
    EXPECT_EQ(list->CueTimes().Between(start, start + 100).size(), 1u);

    list->LogEvents.push_back(Cue(2, 30));
    EXPECT_EQ(list->CueTimes().Between(start, start + 100).size(), 2u);
    EXPECT_EQ(list->CueTimes().LongestDuration(), 30);

    // Lengths that are not above 0 do not widen the search.
    list->LogEvents.push_back(Cue(3, std::nan("")));
    list->LogEvents.push_back(Cue(4, -50));
    EXPECT_EQ(list->CueTimes().LongestDuration(), 30);
}
