#pragma once
// A movie's read of the log in two steps, so that a reader can hand on the movie's place in time
// before its events: first the recording's records, which date the movie and give its clock
// (FindMovieSpan), then the events of that span (ReadMovieSpan).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "platform/DateTime.h"
#include "show/MovieTime.h"

class HourFileReader;
class LogEventList;
class ShowData;

// What the file tells of a movie.
struct MovieFileDates {
    std::filesystem::path file;
    std::optional<platform::DateTime> birth;
    std::optional<platform::DateTime> lastWrite;
    double durationSeconds = 0;
};

// The movie's place in time, as its event list carries it.
struct MovieSpan {
    std::optional<platform::DateTime> StartTime;
    std::optional<platform::DateTime> EndTime;
    std::optional<MovieClock> Clock;
    // The stamps, in seconds since 1970, of the lines whose events the movie shows, both
    // included; none when no event is read.
    std::optional<std::pair<double, double>> stamps;
    // Files of the span's hours that exist but could not be read.
    std::int64_t unreadableFiles = 0;

    // Sets the list's start, end and clock.
    void ApplyTo(LogEventList& list) const;
};

// Matches the movie to the recording the OBS link logged for it, reading only the record-state
// records of the log files in `folder`: around its birth, then around its last write, then
// around its header's creation time, until records name its own path. When those records match
// no recording, around the moment its name gives when the name has OBS's form, and then back
// over up to 120 days before its times, for a recording of its name or its length (a copy that
// kept neither its path nor its times). A stop set meanwhile ends the read early, with a span
// that may lack the recording.
MovieSpan FindMovieSpan(const MovieFileDates& movie, const std::filesystem::path& folder,
                        const std::atomic<bool>* stop = nullptr);

// When the movie's own header (its "mvhd" box) says it was made, in seconds since 1970; none
// when the file has none, says 0, or is no movie of that kind.
std::optional<double> MovieCreationSeconds(const std::filesystem::path& file);

// Reads the span's events with the reader, which must have been made for span.stamps.
void ReadMovieSpan(HourFileReader& reader, const MovieSpan& span,
                   const std::filesystem::path& folder);

// The events a movie shows, with the movie's clock, their cues looked up in `show`. The movie is
// matched to the recording the OBS link logged for it (see MatchRecording), whose start is the
// list's StartTime and whose pauses the list's Clock skips; one pass reads the records and the
// events. A movie no recording matches is dated as GetLogEvents dates a span: from its birth,
// else from its last write less its duration; none of both gives an empty list without a
// StartTime.
std::shared_ptr<LogEventList> GetMovieEvents(const ShowData& show,
                                             const std::filesystem::path& file,
                                             const std::optional<platform::DateTime>& birth,
                                             const std::optional<platform::DateTime>& lastWrite,
                                             double duration);
