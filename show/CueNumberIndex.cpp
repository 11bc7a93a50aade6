/*
 * Sorts the cue events of a list by cue list and number and keeps each one's position, so Find can
 * pick out all firings of a cue by binary search.
 */
#include "show/CueNumberIndex.h"

#include <algorithm>
#include <cmath>

#include "show/CueEvent.h"

namespace {

struct ByKey {
    // Templated because the sort compares two entries, while the search compares an entry with a
    // Key in either order.
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return a.list < b.list || (a.list == b.list && a.number < b.number);
    }
};

struct Key {
    std::int64_t list;
    double number;
};

}  // namespace

void CueNumberIndex::Build(const std::vector<std::shared_ptr<LogEvent>>& events) {
    entries_.clear();
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The cast gives null for a null event as well as for other kinds.
        const auto* cue = dynamic_cast<const CueEvent*>(events[i].get());
        // A number that is not a number equals nothing, and would break the ordering.
        if (!cue || std::isnan(cue->Number)) continue;
        entries_.push_back({cue->List, cue->Number, i});
    }
    // Stable: equal keys keep their list order.
    std::stable_sort(entries_.begin(), entries_.end(), ByKey{});
    builtForCount_ = events.size();
}

std::vector<std::size_t> CueNumberIndex::Find(std::int64_t list, double number) const {
    std::vector<std::size_t> found;
    if (std::isnan(number)) return found;
    // With cue 5 fired at positions 2 and 9, the range holds both entries and the result is 2, 9.
    const auto [first, last] =
        std::equal_range(entries_.begin(), entries_.end(), Key{list, number}, ByKey{});
    found.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) found.push_back(it->index);
    return found;
}
