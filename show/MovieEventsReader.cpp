#include "show/MovieEventsReader.h"

#include <exception>
#include <iterator>
#include <utility>

#include "platform/Paths.h"
#include "show/CueLookup.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"

MovieEventsReader::MovieEventsReader(const ShowData& show, MovieFileDates movie)
    : owner_(std::this_thread::get_id()) {
    thread_ = std::thread(&MovieEventsReader::Run, this, CueLookup::Snapshot(show),
                          std::move(movie), platform::PreferencesFolder());
}

MovieEventsReader::~MovieEventsReader() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
}

void MovieEventsReader::Run(CueLookup cues, MovieFileDates movie, std::filesystem::path folder) {
    try {
        const MovieSpan span = FindMovieSpan(movie, folder, &stop_);
        {
            const std::lock_guard guard(lock_);
            span_ = std::make_unique<MovieSpan>(span);
        }
        LogEventList read;
        if (span.stamps && !stop_.load(std::memory_order_relaxed)) {
            HourFileReader reader(std::move(cues), read, span.stamps->first, span.stamps->second);
            reader.StopWhen(&stop_);
            // Called at the end of each chunk and once at the end of the read.
            auto handOn = [&] {
                EventArena* arena = reader.TakeArena();
                if (!arena) return;
                // After this the events and their arena are the owner's alone.
                arena->HandTo(owner_);
                const std::lock_guard guard(lock_);
                events_.insert(events_.end(), std::make_move_iterator(read.LogEvents.begin()),
                               std::make_move_iterator(read.LogEvents.end()));
                read.LogEvents.clear();
            };
            reader.AfterEvents(kChunkEvents, handOn);
            ReadMovieSpan(reader, span, folder);
            handOn();
        }
        const std::lock_guard guard(lock_);
        skippedLines_ = read.SkippedLines;
        finished_ = true;
    } catch (const std::exception&) {
        // The reader throws only where memory ran out; the window keeps what it has.
        const std::lock_guard guard(lock_);
        failed_ = true;
        finished_ = true;
    }
}

MovieEventsReader::Taken MovieEventsReader::TakeInto(LogEventList& list) {
    Taken taken;
    std::unique_ptr<MovieSpan> span;
    std::vector<std::shared_ptr<LogEvent>> events;
    {
        const std::lock_guard guard(lock_);
        span = std::move(span_);
        events.swap(events_);
        taken.finished = finished_;
        taken.failed = failed_;
        if (finished_) list.SkippedLines = skippedLines_;
    }
    if (span) {
        span->ApplyTo(list);
        list.UnreadableFiles = span->unreadableFiles;
        taken.span = true;
    }
    if (!events.empty()) {
        list.Append(std::move(events));
        taken.events = true;
    }
    return taken;
}
