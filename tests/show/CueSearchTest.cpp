// Finding every firing of a cue in a log-event list: the index answers exactly as a walk.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/MacroEvent.h"
#include "show/ShowData.h"

namespace {

// The reference answer: matches in list order, with other event types passed over. Numbers are
// compared with ==, so 0 finds -0 and NaN finds nothing.
std::vector<std::shared_ptr<CueEvent>> Walk(const LogEventList& list, std::int64_t cueList,
                                            double number) {
    std::vector<std::shared_ptr<CueEvent>> found;
    for (const auto& event : list.LogEvents) {
        auto cue = std::dynamic_pointer_cast<CueEvent>(event);
        if (cue && cue->List == cueList && cue->Number == number) found.push_back(cue);
    }
    return found;
}

}  // namespace

TEST(SearchForCueEvents, MatchesThePlainWalkOnRandomLists) {
    const ShowData none;
    std::mt19937 random(20261025);
    // Few numbers, so that they repeat; 0 and -0 are one number.
    const double kNumbers[] = {0.0, -0.0, 1, 1.5, 2, 12, 12.5, -3};
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    for (int round = 0; round < 10000; ++round) {
        LogEventList list;
        const int size = pick(40);
        const auto append = [&] {
            // Two of the four cases add a cue event, so about half of each list is cues and the
            // rest are events the search has to pass over.
            switch (pick(4)) {
                case 0:
                case 1:
                    list.LogEvents.push_back(
                        std::make_shared<CueEvent>(none, 1 + pick(2), kNumbers[pick(8)], 1.0f));
                    break;
                case 2:
                    list.LogEvents.push_back(std::make_shared<CommandLineEvent>("Go", 1));
                    break;
                default:
                    list.LogEvents.push_back(std::make_shared<MacroEvent>(kNumbers[pick(8)], ""));
            }
        };
        for (int i = 0; i < size; ++i) append();
        for (int pass = 0; pass < 2; ++pass) {
            // Cue events are made only for lists 1 and 2, so list 3 checks a search for a cue list
            // that is absent.
            for (std::int64_t cueList : {1, 2, 3}) {
                for (double number : kNumbers) {
                    // The vectors hold shared pointers, so this compares the identity and the
                    // order of the events, not just their numbers.
                    ASSERT_EQ(list.SearchForCueEvents(cueList, number), Walk(list, cueList, number))
                        << "round " << round << " list " << cueList << " number " << number;
                }
            }
            // A list that grew since the last search is indexed again.
            append();
        }
    }
}

// NaN is unequal even to itself, so the stored NaN cue can't be found by searching for NaN. It
// must not hide the cue numbered 4 behind it either.
TEST(SearchForCueEvents, NotANumberMatchesNothing) {
    const ShowData none;
    LogEventList list;
    list.LogEvents.push_back(std::make_shared<CueEvent>(none, 1, std::nan(""), 1.0f));
    list.LogEvents.push_back(std::make_shared<CueEvent>(none, 1, 4, 1.0f));
    EXPECT_TRUE(list.SearchForCueEvents(1, std::nan("")).empty());
    EXPECT_EQ(list.SearchForCueEvents(1, 4).size(), 1u);
    EXPECT_TRUE(LogEventList().SearchForCueEvents(1, 4).empty());
}
