#pragma once
// One opened movie file and its place in time: the movie, the moment it began, the log events
// of its span and the recording's clock that turns a moment into movie seconds. A pane makes one
// for each file it opens and hands the same one to the full-screen window, so the file is dated
// and the log read once, here, for both.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/DateTime.h"
#include "platform/Movie.h"

class LogEventList;

class MovieSession {
public:
    // None when the file gives no movie.
    static std::shared_ptr<MovieSession> Open(const std::filesystem::path& file);

    const std::filesystem::path& File() const { return file_; }
    const platform::Movie& Movie() const { return movie_; }
    // The movie's moment 0: the file's birth until the events are read, then the start of the
    // recording it was matched to. None for a file without a birth until its length is known.
    const std::optional<platform::DateTime>& StartTime() const;
    // Never null. Empty, with the birth as its start, until the events are read; then the cue
    // and command-line events of the span with the recording's clock.
    const std::shared_ptr<LogEventList>& EventList() const { return events_; }

    // The movie's length is known: reads the span's events, once per length, so the pane and
    // the full-screen window told the same length read once; a corrected length reads the span
    // again. A length that is not a number reads nothing; a read that throws keeps the events
    // there were and is tried again at the next call.
    void ReadEvents(double durationSeconds);

private:
    MovieSession(std::filesystem::path file, platform::Movie movie);

    std::filesystem::path file_;
    platform::Movie movie_;
    // Read once: a recording's birth is its origin, a later read must not take a changed one.
    std::optional<platform::DateTime> birth_;
    std::shared_ptr<LogEventList> events_;
    // The length the events were read for.
    std::optional<double> readFor_;
};
