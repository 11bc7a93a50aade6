#pragma once
// The cue events of a log-event list by cue list and number, so that finding every firing of a
// cue costs its firings, not the whole list. It knows nothing of the list's later changes: its
// owner rebuilds it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class LogEvent;

class CueNumberIndex {
public:
    // Takes every cue event whose number is a number; 0 and -0 are one number, as they compare.
    void Build(const std::vector<std::shared_ptr<LogEvent>>& events);

    // Positions in the list of the cue events of that list and number, in list order.
    std::vector<std::size_t> Find(std::int64_t list, double number) const;

    // The list size the index was built for; 0 before the first build.
    std::size_t BuiltForCount() const { return builtForCount_; }

private:
    struct Entry {
        std::int64_t list;
        double number;
        std::size_t index;
    };
    std::vector<Entry> entries_;
    std::size_t builtForCount_ = 0;
};
