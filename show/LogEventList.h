#pragma once
// The log events of one time window, in the order they were added.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "show/CueEvent.h"
#include "show/CueNumberIndex.h"
#include "show/CueTimeIndex.h"
#include "show/LogEvent.h"
#include "show/MovieTime.h"

class LogEventList {
public:
    std::optional<platform::DateTime> EndTime;
    std::vector<std::shared_ptr<LogEvent>> LogEvents;  // users append directly
    std::optional<platform::DateTime> StartTime;
    // The clock of the recording the list was read for: movie seconds skip its pauses. Without
    // one, movie seconds are seconds after StartTime.
    std::optional<MovieClock> Clock;
    // The events are still being read in: more are appended, and a search or a jump to a cue
    // would miss some.
    bool Reading = false;

    // Where a moment lies in the movie, in seconds; none without a StartTime or a Clock, or
    // when the moment is no usable number.
    std::optional<double> MovieSeconds(const platform::DateTime& moment) const;
    // The moments, in seconds since 1970, from the first that lies at movie second `from` to
    // the last that lies at `to` (they differ at a pause); none without a StartTime or a Clock.
    std::optional<std::pair<double, double>> WallSpan(double from, double to) const;

    // What the log-file reader had to leave out: lines it could not parse or that lacked a
    // value, and files that exist but could not be read.
    std::int64_t SkippedLines = 0;
    std::int64_t UnreadableFiles = 0;

    // Appends the events; the time index of a list that had one grows with them instead of
    // being built again, so a list read in by chunks stays cheap to draw.
    void Append(std::vector<std::shared_ptr<LogEvent>> events);

    std::int64_t Count() const { return static_cast<std::int64_t>(LogEvents.size()); }
    // Every cue event of that list and number (exact comparisons), in list order. Answered
    // from an index built on the first search and again whenever the number of events has
    // changed since.
    std::vector<std::shared_ptr<CueEvent>> SearchForCueEvents(std::int64_t list,
                                                              double number) const;
    // Where the firing of that cue nearest to `from` lies, in movie seconds; a tie
    // keeps the earlier firing. None without a StartTime or a Clock, when the cue never fired, or
    // when the nearest firing lies a second or more before the start.
    std::optional<double> NearestCueFiring(std::int64_t list, double number, double from) const;

    // The cue events in time order, shared by every view of the list. Built on first use and
    // again whenever the number of events has changed since.
    const CueTimeIndex& CueTimes() const;

private:
    mutable CueTimeIndex cueTimes_;
    mutable CueNumberIndex cueNumbers_;
};
