#pragma once
// Reads a movie's events on a thread of its own, so that opening a long recording never holds up
// the window. The thread first finds the movie's place in time, then reads the span's events and
// hands them on in chunks, in the order of the log. It shares nothing with the window thread but
// its queue: the cue table and the Preferences folder are taken when it is made, and the events
// of each chunk come with the arena they were made in, handed to the thread that made the
// reader. Destroying the reader stops the read and waits for the thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "show/CueLookup.h"
#include "show/MovieSpan.h"

class LogEvent;
class LogEventList;
class ShowData;

class MovieEventsReader {
public:
    // Starts the read at once; on the thread that will take its results.
    MovieEventsReader(const ShowData& show, MovieFileDates movie);
    ~MovieEventsReader();
    MovieEventsReader(const MovieEventsReader&) = delete;
    MovieEventsReader& operator=(const MovieEventsReader&) = delete;

    struct Taken {
        bool span = false;      // the list got its start, end and clock
        bool events = false;    // events were appended
        bool finished = false;  // the read is over: nothing more comes
        bool failed = false;    // it ended on an error; the events taken so far stay
    };
    // Puts into the list what arrived since the last call: the span first, then the events in
    // order, at the end the counts of what was skipped. On the thread that made the reader.
    Taken TakeInto(LogEventList& list);

    // How many events a chunk holds: the window takes them in a moment, and a slow reader still
    // fills the timeline often.
    static constexpr std::size_t kChunkEvents = 4096;

private:
    void Run(CueLookup cues, MovieFileDates movie, std::filesystem::path folder);

    const std::thread::id owner_;
    std::atomic<bool> stop_{false};

    std::mutex lock_;  // guards what follows, until the thread
    std::unique_ptr<MovieSpan> span_;
    std::vector<std::shared_ptr<LogEvent>> events_;
    std::int64_t skippedLines_ = 0;
    bool finished_ = false;
    bool failed_ = false;

    std::thread thread_;
};
