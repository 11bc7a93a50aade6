#pragma once
// One opened movie file and its place in time: the movie, the moment it began, the log events
// of its span and the recording's clock that turns a moment into movie seconds. A pane makes one
// for each file it opens and hands the same one to the full-screen window, so the file is dated
// and the log read once, here, for both.
//
// The log is read off the window thread: the list fills in place while the movie already shows,
// and its holders are told as each piece of the read arrives. A later read for a corrected length
// fills a new list, and the holders are told once to take it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/Movie.h"
#include "platform/DateTime.h"

class LogEventList;
class MovieEventsReader;

class MovieSession {
public:
    // None when the file gives no movie.
    static std::shared_ptr<MovieSession> Open(const std::filesystem::path& file);
    ~MovieSession();

    const std::filesystem::path& File() const { return file_; }
    // The file's length or last write differs from when it was opened, as for a recording opened
    // before it was finished.
    bool FileChangedSinceOpened() const;
    // The file now goes by this path; the movie on show, loaded before, plays on as it is.
    void FileRenamed(std::filesystem::path file) { file_ = std::move(file); }
    const platform::Movie& Movie() const { return movie_; }
    // The movie's moment 0: the file's birth until the recording is found, then the start of
    // the recording it was matched to. None for a file without a birth until its length is
    // known.
    const std::optional<platform::DateTime>& StartTime() const;
    // Never null. Empty, with the birth as its start, until the events are read; then the cue
    // and command-line events of the span with the recording's clock. While they are read in,
    // the list is marked Reading and grows in place; the first read fills this very list.
    const std::shared_ptr<LogEventList>& EventList() const { return events_; }

    // The movie's length is known: starts reading the span's events, once per length, so the
    // pane and the full-screen window told the same length read once. A corrected length reads
    // the span again into a new list, which the watchers are given at once, and the earlier
    // read stops. A length that is not a number reads nothing; a read that fails keeps the
    // events it gave and is tried again, into a new list, at the next call.
    void ReadEvents(double durationSeconds);
    // Stops a read still running; the next ReadEvents reads the span again, into a new list.
    // A finished read is kept.
    void StopReading();

    // Told on the window thread for as long as the returned token is kept.
    struct Watcher {
        // A new read replaced the list: this one is the session's from now on. Once per list.
        std::function<void(const std::shared_ptr<LogEventList>& list)> replaced;
        // The list grew, or its read ended; complete is true once the read is over.
        std::function<void(bool complete)> grew;
    };
    [[nodiscard]] std::shared_ptr<Watcher> WatchEvents(Watcher watcher);

private:
    MovieSession(std::filesystem::path file, platform::Movie movie);
    void TakeEvents();
    // Calls each watcher that is still kept; one may drop its token, or the session, meanwhile.
    void Tell(const std::function<void(const Watcher&)>& call);

    std::filesystem::path file_;
    platform::Movie movie_;
    // Read once: a recording's birth is its origin, a later read must not take a changed one.
    std::optional<platform::DateTime> birth_;
    std::uint64_t openedLength_ = 0;
    std::optional<platform::DateTime> openedWrite_;
    std::shared_ptr<LogEventList> events_;
    // The length the events were read for.
    std::optional<double> readFor_;
    // No read has touched the list yet.
    bool untouched_ = true;
    std::unique_ptr<MovieEventsReader> reader_;
    std::vector<std::weak_ptr<Watcher>> watchers_;
};
