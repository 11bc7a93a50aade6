/*
 * Finds cue events in the list and places them in the movie. Both indexes are built on demand and
 * count as current while their event count equals the list's size. The nearest-firing search takes
 * its candidates from the number index and converts each moment to movie seconds.
 */
#include "show/LogEventList.h"

#include <cmath>
#include <iterator>

std::vector<std::shared_ptr<CueEvent>> LogEventList::SearchForCueEvents(std::int64_t list,
                                                                        double number) const {
    if (cueNumbers_.BuiltForCount() != LogEvents.size()) cueNumbers_.Build(LogEvents);
    std::vector<std::shared_ptr<CueEvent>> found;
    for (std::size_t index : cueNumbers_.Find(list, number)) {
        // Checked again: an element replaced in place since the build is not what was indexed.
        auto cue = std::dynamic_pointer_cast<CueEvent>(LogEvents[index]);
        if (cue && cue->List == list && cue->Number == number) found.push_back(std::move(cue));
    }
    return found;
}

std::optional<double> LogEventList::NearestCueFiring(std::int64_t list, double number,
                                                     double from) const {
    double chosenPosition = -1;
    double chosenDistance = 0;
    for (const auto& cue : SearchForCueEvents(list, number)) {
        if (!cue->EventTime) continue;
        const std::optional<double> movieSeconds = MovieSeconds(*cue->EventTime);
        if (!movieSeconds) continue;
        const double position = *movieSeconds;
        const double distance = std::abs(position - from);
        // Only a strictly nearer firing replaces the chosen one.
        if (chosenPosition == -1 || chosenDistance > distance) {
            // With `from` 10 and firings at 4 and 16, both lie 6 away, and the one first in the
            // list stays.
            chosenPosition = position;
            chosenDistance = distance;
        }
    }
    // A nearest firing at -0.5 is answered; one at -3 gives none, even if a later firing lies
    // farther off.
    if (chosenPosition > -1) return chosenPosition;
    return std::nullopt;
}

std::optional<double> LogEventList::MovieSeconds(const platform::DateTime& moment) const {
    double seconds = 0;
    if (Clock) {
        seconds = Clock->MovieSeconds(moment.SecondsFrom1970());
    } else if (StartTime) {
        seconds = moment.SecondsFrom1970() - StartTime->SecondsFrom1970();
    } else {
        return std::nullopt;
    }
    // A NaN distance compares false with every other, so one chosen first in NearestCueFiring
    // would never be replaced.
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

std::optional<std::pair<double, double>> LogEventList::WallSpan(double from, double to) const {
    if (Clock) return std::pair{Clock->EarliestWall(from), Clock->LatestWall(to)};
    if (!StartTime) return std::nullopt;
    const double origin = StartTime->SecondsFrom1970();
    return std::pair{origin + from, origin + to};
}

void LogEventList::Append(std::vector<std::shared_ptr<LogEvent>> events) {
    // Asked before the insert, which changes the size compared here. An outdated index is not
    // extended; CueTimes rebuilds it when next asked.
    const bool indexed = cueTimes_.BuiltForCount() == LogEvents.size();
    LogEvents.insert(LogEvents.end(), std::make_move_iterator(events.begin()),
                     std::make_move_iterator(events.end()));
    if (indexed) cueTimes_.Extend(LogEvents);
}

const CueTimeIndex& LogEventList::CueTimes() const {
    if (cueTimes_.BuiltForCount() != LogEvents.size()) cueTimes_.Build(LogEvents);
    return cueTimes_;
}
