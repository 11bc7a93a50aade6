#include "show/CueTimeIndex.h"

#include <algorithm>
#include <cmath>

#include "show/CueEvent.h"

void CueTimeIndex::Build(const std::vector<std::shared_ptr<LogEvent>>& events) {
    entries_.clear();
    longestDuration_ = 0;
    builtForCount_ = 0;
    Extend(events);
}

void CueTimeIndex::Extend(const std::vector<std::shared_ptr<LogEvent>>& events) {
    const std::size_t kept = entries_.size();
    for (std::size_t i = builtForCount_; i < events.size(); ++i) {
        const LogEvent* event = events[i].get();
        if (!event || !event->EventTime || !dynamic_cast<const CueEvent*>(event)) continue;
        entries_.push_back({event->EventTime->SecondsFrom1970(), i});
        // Written this way round, a duration that is not a number is passed over.
        if (event->Duration > longestDuration_) longestDuration_ = event->Duration;
    }
    // Lists read from the log files are already in time order; only a shuffled one is sorted.
    const auto earlier = [](const Entry& a, const Entry& b) { return a.seconds < b.seconds; };
    const auto added = entries_.begin() + static_cast<std::ptrdiff_t>(kept);
    if (!std::is_sorted(added, entries_.end(), earlier))
        std::stable_sort(added, entries_.end(), earlier);
    // Equal times keep their list order: the earlier entries go first.
    if (added != entries_.begin() && added != entries_.end() && earlier(*added, *(added - 1)))
        std::inplace_merge(entries_.begin(), added, entries_.end(), earlier);
    builtForCount_ = events.size();
}

std::span<const CueTimeIndex::Entry> CueTimeIndex::Between(double from, double to) const {
    if (std::isnan(from) || std::isnan(to) || from > to) return {};
    const auto first = std::lower_bound(
        entries_.begin(), entries_.end(), from,
        [](const Entry& entry, double seconds) { return entry.seconds < seconds; });
    const auto last = std::upper_bound(
        first, entries_.end(), to,
        [](double seconds, const Entry& entry) { return seconds < entry.seconds; });
    return {first, last};
}
