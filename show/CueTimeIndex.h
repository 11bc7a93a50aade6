#pragma once
// The cue events of a log-event list in time order, so that a view can find the cues near a
// moment without walking the whole list. It knows nothing of the list's later changes: its owner
// rebuilds it.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

class LogEvent;

class CueTimeIndex {
public:
    struct Entry {
        double seconds;     // EventTime, seconds since 1970
        std::size_t index;  // position in the list
    };

    // Takes every cue event with an EventTime; equal times keep their list order.
    void Build(const std::vector<std::shared_ptr<LogEvent>>& events);

    // Takes the cue events after the first BuiltForCount() ones, which must be those indexed.
    void Extend(const std::vector<std::shared_ptr<LogEvent>>& events);

    // The entries whose time lies from `from` to `to`, both included, in time order; none when
    // either bound is not a number.
    std::span<const Entry> Between(double from, double to) const;

    // The longest duration of an indexed cue; durations that are not above 0 count as 0.
    double LongestDuration() const { return longestDuration_; }
    // The list size the index was built for; 0 before the first build, which matches an
    // empty list as well as building for it would.
    std::size_t BuiltForCount() const { return builtForCount_; }

private:
    std::vector<Entry> entries_;
    double longestDuration_ = 0;
    std::size_t builtForCount_ = 0;
};
