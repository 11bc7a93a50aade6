#pragma once
// Where the cue timeline places an event, shared by its painting and its hit test, so that a
// press finds exactly the blocks that are drawn.
#include <cmath>
#include <optional>
#include <span>

#include "show/CueTimeIndex.h"
#include "show/LogEvent.h"
#include "show/LogEventList.h"

namespace timelineblocks {

// Block top and height in points.
inline constexpr double kTop = 4;
inline constexpr double kHeight = 18;

// Seconds of movie time of the event, by the list's own clock; none when the event has no
// moment, the list no origin, or the result is no usable number.
inline std::optional<double> OffsetOf(const LogEvent& event, const LogEventList& list) {
    if (!event.EventTime) return std::nullopt;
    return list.MovieSeconds(*event.EventTime);
}

// A block's length: the cue table never gives less than 0, and a value that is not a number
// draws as no length at all.
inline double LengthOf(const LogEvent& event) { return event.Duration > 0 ? event.Duration : 0.0; }

// True when a cue from t to t + d is drawn in the window lo to hi: it starts or ends inside it,
// or spans it.
inline bool InWindow(double t, double d, double lo, double hi) {
    return (lo <= t && t <= hi) || (lo <= t + d && t + d <= hi) || (t <= lo && t + d >= hi);
}

// The index entries of the cues that may reach movie time `from` to `to`: those that start
// before `to` and no earlier before `from` than the longest cue lasts. The extra second on
// either side covers the rounding between the index's times and the offsets. None when the list
// has no origin.
inline std::span<const CueTimeIndex::Entry> CuesReaching(const LogEventList& list, double from,
                                                         double to) {
    const CueTimeIndex& index = list.CueTimes();
    const auto wall = list.WallSpan(from - index.LongestDuration(), to);
    if (!wall) return {};
    return index.Between(wall->first - 1, wall->second + 1);
}

}  // namespace timelineblocks
