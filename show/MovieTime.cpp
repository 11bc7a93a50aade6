#include "show/MovieTime.h"

#include <cmath>
#include <limits>
#include <map>

namespace {

struct Recording {
    double start = 0;
    std::string path;
    std::optional<FrameGrid> grid;
    std::vector<std::pair<double, double>> pauses;
    std::optional<double> pausedAt;
    // Where OBS began to stop, when the log holds it.
    std::optional<double> stopping;
    std::optional<double> stop;
};

std::vector<Recording> RecordingsOf(const std::vector<RecordMark>& marks) {
    std::vector<Recording> done;
    // Each link's recording that has not stopped yet.
    std::map<std::int64_t, Recording> open;
    auto close = [&](Recording recording, std::optional<double> at) {
        if (recording.pausedAt)
            recording.pauses.emplace_back(*recording.pausedAt,
                                          at ? *at : std::numeric_limits<double>::infinity());
        recording.pausedAt.reset();
        done.push_back(std::move(recording));
    };
    for (const RecordMark& mark : marks) {
        if (!std::isfinite(mark.seconds)) continue;
        auto running = open.find(mark.link);
        if (mark.step == RecordStep::Started) {
            // A start without the last one's stop: that one ended where its marks did.
            if (running != open.end()) {
                close(std::move(running->second), std::nullopt);
                open.erase(running);
            }
            Recording recording;
            recording.start = mark.seconds;
            recording.path = mark.path;
            open.emplace(mark.link, std::move(recording));
            continue;
        }
        if (running == open.end()) continue;
        Recording& recording = running->second;
        if (mark.step == RecordStep::Grid) {
            if (!recording.grid && mark.grid && IsPlausibleGrid(*mark.grid) &&
                std::abs(mark.grid->frameZeroSeconds - recording.start) <=
                    kMostFrameZeroFromStartSeconds)
                recording.grid = mark.grid;
            continue;
        }
        if (recording.path.empty()) recording.path = mark.path;
        if (mark.step == RecordStep::Paused) {
            if (!recording.pausedAt) recording.pausedAt = mark.seconds;
        } else if (mark.step == RecordStep::Resumed) {
            if (recording.pausedAt) {
                recording.pauses.emplace_back(*recording.pausedAt, mark.seconds);
                recording.pausedAt.reset();
            }
        } else if (mark.step == RecordStep::Stopping) {
            if (!recording.stopping) recording.stopping = mark.seconds;
        } else {
            recording.stop = mark.seconds;
            close(std::move(recording), mark.seconds);
            open.erase(running);
        }
    }
    for (auto& [link, recording] : open) close(std::move(recording), std::nullopt);
    return done;
}

MovieClock ClockOf(const Recording& recording) {
    MovieClock clock = recording.grid ? MovieClock(*recording.grid) : MovieClock(recording.start);
    for (const auto& [from, to] : recording.pauses) clock.AddPause(from, to);
    return clock;
}

}  // namespace

const char* RecordStepName(RecordStep step) {
    switch (step) {
        case RecordStep::Started:
            return "Started";
        case RecordStep::Paused:
            return "Paused";
        case RecordStep::Resumed:
            return "Resumed";
        case RecordStep::Stopping:
            return "Stopping";
        case RecordStep::Stopped:
            return "Stopped";
        case RecordStep::Grid:
            return "Grid";
    }
    return "Stopped";
}

std::optional<RecordStep> RecordStepNamed(std::string_view name) {
    for (RecordStep step : {RecordStep::Started, RecordStep::Paused, RecordStep::Resumed,
                            RecordStep::Stopping, RecordStep::Stopped, RecordStep::Grid})
        if (name == RecordStepName(step)) return step;
    return std::nullopt;
}

void MovieClock::AddPause(double from, double to) {
    // A span that is not one, or that overlaps the last, would make the mapping go backwards.
    if (!(from <= to) || std::isnan(from)) return;
    if (!pauses_.empty() && from < pauses_.back().second) return;
    if (from < origin_) return;
    pauses_.emplace_back(from, to);
}

bool IsPlausibleGrid(const FrameGrid& grid) {
    return std::isfinite(grid.frameZeroSeconds) && grid.frameSeconds >= kLeastGridFrameSeconds &&
           grid.frameSeconds <= kMostGridFrameSeconds;
}

double MovieClock::TickAtOrAfter(double wallSeconds) const {
    // A moment on a tick, in double arithmetic a hair either side of it, is that tick's.
    constexpr double kOnTickFrames = 1e-6;
    return std::ceil((wallSeconds - origin_) / *frameSeconds_ - kOnTickFrames);
}

double MovieClock::MovieSeconds(double wallSeconds) const {
    if (frameSeconds_) {
        if (!std::isfinite(wallSeconds)) return wallSeconds - origin_;
        const double tick = TickAtOrAfter(wallSeconds);
        double frames = tick;
        for (const auto& [from, to] : pauses_) {
            if (wallSeconds <= from) break;
            const double resumed = std::isfinite(to) ? TickAtOrAfter(to) : tick;
            frames -= std::min(tick, resumed) - TickAtOrAfter(from);
        }
        return frames * *frameSeconds_;
    }
    double seconds = wallSeconds - origin_;
    for (const auto& [from, to] : pauses_) {
        if (wallSeconds <= from) break;
        seconds -= std::min(wallSeconds, to) - from;
    }
    return seconds;
}

double MovieClock::EarliestWall(double movieSeconds) const {
    if (frameSeconds_ && std::isfinite(movieSeconds)) {
        // In ticks: a pause's frames follow the frame of its first tick.
        double tick = std::ceil(movieSeconds / *frameSeconds_ - 1e-6);
        for (const auto& [from, to] : pauses_) {
            const double paused = TickAtOrAfter(from);
            if (tick <= paused || !std::isfinite(to)) break;
            tick += TickAtOrAfter(to) - paused;
        }
        return origin_ + (tick - 1) * *frameSeconds_;
    }
    double wall = origin_ + movieSeconds;
    for (const auto& [from, to] : pauses_) {
        if (wall <= from) break;
        wall += to - from;
    }
    return wall;
}

double MovieClock::LatestWall(double movieSeconds) const {
    if (frameSeconds_ && std::isfinite(movieSeconds)) {
        double tick = std::floor(movieSeconds / *frameSeconds_ + 1e-6);
        for (const auto& [from, to] : pauses_) {
            const double paused = TickAtOrAfter(from);
            if (tick < paused) break;
            if (!std::isfinite(to)) return to;
            tick += TickAtOrAfter(to) - paused;
        }
        return origin_ + tick * *frameSeconds_;
    }
    double wall = origin_ + movieSeconds;
    for (const auto& [from, to] : pauses_) {
        if (wall < from) break;
        wall += to - from;
    }
    return wall;
}

namespace {

// The recording's length, paused spans left out, and whether it runs to where OBS began to stop
// (else to the stop, later by up to kMaxStopAfterLastFrameSeconds); none while it runs.
struct Length {
    double seconds = 0;
    bool toStopping = false;
};
std::optional<Length> LengthOf(const Recording& recording) {
    if (recording.stopping)
        return Length{ClockOf(recording).MovieSeconds(*recording.stopping), true};
    if (recording.stop) return Length{ClockOf(recording).MovieSeconds(*recording.stop), false};
    return std::nullopt;
}

// Whether the recording can have been a movie of that length.
bool LengthFits(const Recording& recording, double duration) {
    const std::optional<Length> length = LengthOf(recording);
    if (!length) return false;
    const double fit = kLengthFitSeconds +
                       kLengthFitPerPauseSeconds * static_cast<double>(recording.pauses.size());
    if (length->toStopping) return std::abs(duration - length->seconds) <= fit;
    return duration >= length->seconds - kMaxStopAfterLastFrameSeconds - fit &&
           duration <= length->seconds + fit;
}

// The one recording of these whose length fits the duration by its stopping; null when none does,
// or when another could have that length too.
const Recording* OnlyLengthFit(const std::vector<const Recording*>& recordings, double duration) {
    if (!std::isfinite(duration)) return nullptr;
    const Recording* fit = nullptr;
    for (const Recording* recording : recordings) {
        if (!LengthFits(*recording, duration)) continue;
        if (fit) return nullptr;
        fit = recording;
    }
    return fit && fit->stopping ? fit : nullptr;
}

const Recording* AtPath(const std::vector<Recording>& recordings,
                        const std::filesystem::path& file) {
    // The latest match wins: a file written again under the same name belongs to the newest.
    const Recording* chosen = nullptr;
    for (const Recording& recording : recordings)
        if (!recording.path.empty() && std::filesystem::path(recording.path) == file)
            chosen = &recording;
    return chosen;
}

}  // namespace

std::optional<MovieClock> MatchRecordingAtPath(const std::vector<RecordMark>& marks,
                                               const std::filesystem::path& file) {
    const std::vector<Recording> recordings = RecordingsOf(marks);
    const Recording* chosen = AtPath(recordings, file);
    if (!chosen) return std::nullopt;
    return ClockOf(*chosen);
}

std::optional<MovieClock> MatchRecording(const std::vector<RecordMark>& marks,
                                         const MovieFileFacts& movie) {
    const std::vector<Recording> recordings = RecordingsOf(marks);
    const std::filesystem::path& file = movie.file;
    const Recording* chosen = AtPath(recordings, file);
    if (!chosen && !file.filename().empty()) {
        std::vector<const Recording*> named;
        for (const Recording& recording : recordings)
            if (!recording.path.empty() &&
                std::filesystem::path(recording.path).filename() == file.filename())
                named.push_back(&recording);
        // A name used again (OBS set to write one file name) is told apart by the length.
        if (!named.empty()) chosen = OnlyLengthFit(named, movie.durationSeconds);
        if (!chosen && !named.empty()) chosen = named.back();
    }
    const std::optional<double>& birth = movie.birthSeconds;
    if (!chosen && birth && std::isfinite(*birth)) {
        for (const Recording& recording : recordings) {
            const double before = *birth - recording.start;
            if (before < 0 || before > kMaxStartBeforeBirthSeconds) continue;
            // The nearest start before the birth.
            if (!chosen || recording.start > chosen->start) chosen = &recording;
        }
    }
    const std::optional<double>& written = movie.lastWriteSeconds;
    if (!chosen && written && std::isfinite(*written) && std::isfinite(movie.durationSeconds)) {
        double nearest = kMaxStopToLastWriteSeconds;
        for (const Recording& recording : recordings) {
            if (!recording.stop) continue;
            const double apart = std::abs(*written - *recording.stop);
            const double length = ClockOf(recording).MovieSeconds(*recording.stop);
            if (apart > nearest ||
                std::abs(length - movie.durationSeconds) > kMaxLengthDifferenceSeconds)
                continue;
            nearest = apart;
            chosen = &recording;
        }
    }
    if (!chosen) {
        std::vector<const Recording*> all;
        for (const Recording& recording : recordings) all.push_back(&recording);
        chosen = OnlyLengthFit(all, movie.durationSeconds);
    }
    if (!chosen) return std::nullopt;
    return ClockOf(*chosen);
}

std::optional<MovieClock> MatchRecording(const std::vector<RecordMark>& marks,
                                         const std::filesystem::path& file,
                                         std::optional<double> birthSeconds) {
    MovieFileFacts movie;
    movie.file = file;
    movie.birthSeconds = birthSeconds;
    return MatchRecording(marks, movie);
}
