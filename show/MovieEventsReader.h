#pragma once
// Reads a movie's events on a thread of its own, named "movie log read", so that opening a long
// recording never holds up the window. The thread first finds the movie's place in time, then
// reads the span's events and hands them on in chunks, in the order of the log. It shares nothing
// with the window thread but what it hands over: the cue table and the Preferences folder are
// taken when it is made, and the events of each chunk come with the arena they were made in,
// handed to the thread that made the reader.
//
// Each piece (the span, a chunk, the end) is handed over through platform::PostToLoop as soon as
// it is read: the owner is called on its thread and takes what waits. At most kChunksWaiting
// chunks wait for it; the read waits for the window beyond that, so neither the events nor the
// window's work in one turn grow without bound. A fault in the read ends it as a failed read,
// reported through the unhandled-exception handler. Destroying the reader stops the read and
// waits for the thread; nothing is handed over after.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/LoopPost.h"
#include "show/CueLookup.h"
#include "show/MovieSpan.h"

class LogEvent;
class LogEventList;
class ShowData;

class MovieEventsReader {
public:
    // Starts the read at once; on the thread that will take its results, where `arrived` is
    // called, in order, each time something waits to be taken.
    MovieEventsReader(const ShowData& show, MovieFileDates movie, std::function<void()> arrived);
    ~MovieEventsReader();
    MovieEventsReader(const MovieEventsReader&) = delete;
    MovieEventsReader& operator=(const MovieEventsReader&) = delete;

    struct Taken {
        bool span = false;      // the list got its start, end and clock
        bool events = false;    // events were appended
        bool finished = false;  // the read is over: nothing more comes
        bool failed = false;    // it ended on an error; the events taken so far stay
    };
    // Puts into the list what waits: the span first, then the events in order, at the end the
    // counts of what was skipped. On the thread that made the reader.
    Taken TakeInto(LogEventList& list);

    // How many events a chunk holds: the window takes them in a moment, and a slow reader still
    // fills the timeline often.
    static constexpr std::size_t kChunkEvents = 4096;
    // Chunks read and not yet taken, at most.
    static constexpr std::size_t kChunksWaiting = 2;

private:
    using Chunk = std::vector<std::shared_ptr<LogEvent>>;

    void Run(CueLookup cues, MovieFileDates movie, std::filesystem::path folder);
    void Read(CueLookup cues, const MovieFileDates& movie, const std::filesystem::path& folder);
    // On the thread: what the caller put in waits to be taken; tells the owner unless a call
    // already waits for it.
    void Arrived(std::unique_lock<std::mutex>& guard);

    const std::thread::id owner_;
    const std::function<void()> arrived_;
    std::atomic<bool> stop_{false};

    std::mutex lock_;  // guards what follows, until the thread
    std::condition_variable taken_;
    std::unique_ptr<MovieSpan> span_;
    std::deque<Chunk> chunks_;
    std::int64_t skippedLines_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    // A call to the owner is on its way and has not taken yet.
    bool told_ = false;

    // Calls to the owner posted after it is gone are dropped.
    platform::LoopPostToken token_;
    std::thread thread_;
};
