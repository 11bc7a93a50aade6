#include "moviepane/MovieSession.h"

#include <cmath>

#include "platform/FileTimes.h"
#include "show/LogEventList.h"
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
      events_(std::make_shared<LogEventList>()) {
    events_->StartTime = birth_;
}

const std::optional<platform::DateTime>& MovieSession::StartTime() const {
    return events_->StartTime;
}

void MovieSession::ReadEvents(double durationSeconds) {
    if (readFor_ == durationSeconds || !std::isfinite(durationSeconds)) return;
    // A file without a birth is dated by its last write less its length; with neither moment
    // the list has no start, and no event has a place in the movie.
    events_ = Show().GetMovieEvents(file_, birth_, platform::FileModificationTime(file_),
                                    durationSeconds);
    readFor_ = durationSeconds;
}
