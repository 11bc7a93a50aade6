#include "show/MovieEventsReader.h"

#include <pthread.h>

#include <iterator>
#include <utility>

#include "platform/Paths.h"
#include "platform/ThreadSteps.h"
#include "show/CueLookup.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"

MovieEventsReader::MovieEventsReader(const ShowData& show, MovieFileDates movie,
                                     std::function<void()> arrived)
    : owner_(std::this_thread::get_id()), arrived_(std::move(arrived)) {
    thread_ = std::thread(&MovieEventsReader::Run, this, CueLookup::Snapshot(show),
                          std::move(movie), platform::PreferencesFolder());
}

MovieEventsReader::~MovieEventsReader() {
    {
        // Under the lock: a read waiting for room sees it.
        const std::lock_guard guard(lock_);
        stop_.store(true, std::memory_order_relaxed);
    }
    taken_.notify_all();
    thread_.join();
}

void MovieEventsReader::Run(CueLookup cues, MovieFileDates movie, std::filesystem::path folder) {
    pthread_setname_np(pthread_self(), "movie log read");
    // A fault ends the read as a failed one; the window keeps what it has and may read again.
    const bool read = platform::GuardOffLoop([&] { Read(std::move(cues), movie, folder); });
    std::unique_lock guard(lock_);
    failed_ = !read;
    finished_ = true;
    Arrived(guard);
}

void MovieEventsReader::Read(CueLookup cues, const MovieFileDates& movie,
                             const std::filesystem::path& folder) {
    const MovieSpan span = FindMovieSpan(movie, folder, &stop_);
    platform::AtThreadStep(platform::ThreadStep::MovieLogPiece);
    {
        std::unique_lock guard(lock_);
        span_ = std::make_unique<MovieSpan>(span);
        Arrived(guard);
    }
    if (!span.stamps || stop_.load(std::memory_order_relaxed)) return;
    LogEventList read;
    HourFileReader reader(std::move(cues), read, span.stamps->first, span.stamps->second);
    reader.StopWhen(&stop_);
    // Called at the end of each chunk and once at the end of the read.
    auto handOn = [&] {
        EventArena* arena = reader.TakeArena();
        if (!arena) return;
        platform::AtThreadStep(platform::ThreadStep::MovieLogPiece);
        Chunk chunk(std::make_move_iterator(read.LogEvents.begin()),
                    std::make_move_iterator(read.LogEvents.end()));
        read.LogEvents.clear();
        std::unique_lock guard(lock_);
        // Bounded by the owner: it takes on its next turn, or stops the read as it goes.
        taken_.wait(guard, [&] {
            return chunks_.size() < kChunksWaiting || stop_.load(std::memory_order_relaxed);
        });
        // Stopped meanwhile, the chunk goes with the reader, on the owner's thread too.
        chunks_.push_back(std::move(chunk));
        // Only once the chunk is queued: until then, a fault drops its events on this thread.
        // After this the events and their arena are the owner's alone.
        arena->HandTo(owner_);
        Arrived(guard);
    };
    reader.AfterEvents(kChunkEvents, handOn);
    ReadMovieSpan(reader, span, folder);
    handOn();
    const std::lock_guard guard(lock_);
    skippedLines_ = read.SkippedLines;
}

void MovieEventsReader::Arrived(std::unique_lock<std::mutex>&) {
    if (told_) return;
    told_ = true;
    // A copy: the owner may destroy the reader while it is told.
    token_.Post([this] {
        const std::function<void()> arrived = arrived_;
        if (arrived) arrived();
    });
}

MovieEventsReader::Taken MovieEventsReader::TakeInto(LogEventList& list) {
    Taken taken;
    std::unique_ptr<MovieSpan> span;
    std::deque<Chunk> chunks;
    {
        const std::lock_guard guard(lock_);
        span = std::move(span_);
        chunks.swap(chunks_);
        taken.finished = finished_;
        taken.failed = failed_;
        if (finished_) list.SkippedLines = skippedLines_;
        told_ = false;
    }
    taken_.notify_all();
    if (span) {
        span->ApplyTo(list);
        list.UnreadableFiles = span->unreadableFiles;
        taken.span = true;
    }
    for (Chunk& chunk : chunks) {
        if (chunk.empty()) continue;
        list.Append(std::move(chunk));
        taken.events = true;
    }
    return taken;
}
