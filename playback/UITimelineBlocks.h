#pragma once
// Where the cue timeline places an event, shared by its painting and its hit test, so that a
// press finds exactly the blocks that are drawn.
#include <cmath>
#include <optional>
#include <span>

#include "platform/DateTime.h"
#include "show/CueTimeIndex.h"
#include "show/LogEvent.h"
#include "show/MovieTime.h"

namespace timelineblocks {

// Block top and height in points.
inline constexpr double kTop = 4;
inline constexpr double kHeight = 18;

// Seconds of movie time of the event: by the recording's clock when there is one, else from the
// start; none when a moment is missing or the result is not a usable number.
inline std::optional<double> OffsetOf(const LogEvent& event,
                                      const std::optional<platform::DateTime>& start,
                                      const std::optional<MovieClock>& clock) {
    if (!event.EventTime || (!start && !clock)) return std::nullopt;
    const double t = clock ? clock->MovieSeconds(event.EventTime->SecondsFrom1970())
                           : event.EventTime->SecondsFrom1970() - start->SecondsFrom1970();
    if (!std::isfinite(t)) return std::nullopt;
    return t;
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
// either side covers the rounding between the index's times and the offsets. With the
// recording's clock the window is widened by the pauses inside it.
inline std::span<const CueTimeIndex::Entry> CuesReaching(const CueTimeIndex& index,
                                                         const platform::DateTime& start,
                                                         const std::optional<MovieClock>& clock,
                                                         double from, double to) {
    if (clock)
        return index.Between(clock->EarliestWall(from - index.LongestDuration()) - 1,
                             clock->LatestWall(to) + 1);
    const double origin = start.SecondsFrom1970();
    return index.Between(origin + from - index.LongestDuration() - 1, origin + to + 1);
}

}  // namespace timelineblocks
