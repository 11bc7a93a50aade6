#include "moviepane/MovieSession.h"

#include <algorithm>
#include <cmath>

#include "platform/FileTimes.h"
#include "platform/Files.h"
#include "show/LogEventList.h"
#include "show/MovieEventsReader.h"
#include "show/ShowData.h"

std::shared_ptr<MovieSession> MovieSession::Open(const std::filesystem::path& file) {
    std::optional<platform::Movie> movie = platform::OpenMovie(file);
    if (!movie) return nullptr;
    return std::shared_ptr<MovieSession>(new MovieSession(file, std::move(*movie)));
}

MovieSession::MovieSession(std::filesystem::path file, platform::Movie movie)
    : file_(std::move(file)),
      movie_(std::move(movie)),
      birth_(platform::FileCreationTime(file_)),
      openedLength_(platform::FileLength(file_)),
      openedWrite_(platform::FileModificationTime(file_)),
      events_(std::make_shared<LogEventList>()) {
    events_->StartTime = birth_;
    take_.SetPeriod(kTakeEveryMs);
    take_.Action.Set([this] { TakeEvents(); });
}

// The read stops with the session: a movie closed or replaced, or the program quitting.
MovieSession::~MovieSession() = default;

bool MovieSession::FileChangedSinceOpened() const {
    return platform::FileLength(file_) != openedLength_ ||
           platform::FileModificationTime(file_) != openedWrite_;
}

const std::optional<platform::DateTime>& MovieSession::StartTime() const {
    return events_->StartTime;
}

void MovieSession::ReadEvents(double durationSeconds) {
    if (readFor_ == durationSeconds || !std::isfinite(durationSeconds)) return;
    // A file without a birth is dated by its last write less its length; with neither moment
    // the list has no start, and no event has a place in the movie.
    MovieFileDates movie{file_, birth_, platform::FileModificationTime(file_), durationSeconds};
    reader_.reset();
    auto reader = std::make_unique<MovieEventsReader>(Show(), std::move(movie));
    // A list once read into holds another span's events: the new read starts afresh.
    const bool replace = !untouched_;
    if (replace) {
        auto list = std::make_shared<LogEventList>();
        list->StartTime = birth_;
        events_ = std::move(list);
    }
    untouched_ = false;
    events_->Reading = true;
    reader_ = std::move(reader);
    readFor_ = durationSeconds;
    take_.SetRunMode(platform::Timer::Mode::Multiple);
    if (!replace) return;
    // Held here: a watcher may drop the session while it is told.
    const std::shared_ptr<LogEventList> list = events_;
    Tell([&](const Watcher& w) {
        if (w.replaced) w.replaced(list);
    });
}

void MovieSession::StopReading() {
    if (!reader_) return;
    reader_.reset();
    take_.SetRunMode(platform::Timer::Mode::Off);
    readFor_.reset();
}

void MovieSession::Tell(const std::function<void(const Watcher&)>& call) {
    const std::vector<std::weak_ptr<Watcher>> watchers = watchers_;
    for (const auto& weak : watchers)
        if (const auto watcher = weak.lock()) call(*watcher);
}

std::shared_ptr<MovieSession::Watcher> MovieSession::WatchEvents(Watcher watcher) {
    auto kept = std::make_shared<Watcher>(std::move(watcher));
    std::erase_if(watchers_, [](const std::weak_ptr<Watcher>& w) { return w.expired(); });
    watchers_.push_back(kept);
    return kept;
}

void MovieSession::TakeEvents() {
    if (!reader_) {
        take_.SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    const MovieEventsReader::Taken taken = reader_->TakeInto(*events_);
    if (taken.finished) {
        take_.SetRunMode(platform::Timer::Mode::Off);
        reader_.reset();
        events_->Reading = false;
        if (taken.failed) readFor_.reset();
    }
    if (!taken.span && !taken.events && !taken.finished) return;
    Tell([&](const Watcher& w) {
        if (w.grew) w.grew(taken.finished);
    });
}
