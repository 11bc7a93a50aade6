#include "show/MovieTime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

struct Recording {
    double start = 0;
    std::string path;
    std::optional<FrameGrid> grid;
    std::vector<std::pair<double, double>> pauses;
    // Where OBS began to stop, when the log holds it.
    std::optional<double> stopping;
    std::optional<double> stop;
};

// A paused span one run of the program saw; open when the run went while OBS was paused.
struct RunPause {
    double from = 0;
    double to = 0;
    bool open = false;
};

// What one link saw of a take, from a Started to its Stopped or to where its marks end.
struct Run {
    std::int64_t link = 0;
    // It saw OBS start, and names OBS's path on that Started; else it joined the take late,
    // and its Started is dated by OBS's counts.
    bool watched = false;
    double start = 0;
    // When it first saw the take: its start, or for a joined run its first record after that.
    double seenFrom = 0;
    std::string path;
    std::optional<FrameGrid> grid;
    std::vector<RunPause> pauses;
    std::optional<double> pausedAt;
    std::optional<double> stopping;
    std::optional<double> stop;
};

std::vector<Run> RunsOf(const std::vector<RecordMark>& marks) {
    std::vector<Run> done;
    // Each link's run that has not stopped yet.
    std::map<std::int64_t, Run> open;
    auto close = [&](Run run) {
        if (run.pausedAt) {
            const bool stopped = run.stop.has_value();
            run.pauses.push_back({*run.pausedAt,
                                  stopped ? *run.stop : std::numeric_limits<double>::infinity(),
                                  !stopped});
        }
        run.pausedAt.reset();
        done.push_back(std::move(run));
    };
    for (const RecordMark& mark : marks) {
        if (!std::isfinite(mark.seconds)) continue;
        auto running = open.find(mark.link);
        if (mark.step == RecordStep::Started) {
            // A start without the last one's stop: that one ended where its marks did.
            if (running != open.end()) {
                close(std::move(running->second));
                open.erase(running);
            }
            Run run;
            run.link = mark.link;
            run.watched = !mark.path.empty();
            run.start = mark.seconds;
            run.seenFrom = run.watched ? mark.seconds : std::nan("");
            run.path = mark.path;
            open.emplace(mark.link, std::move(run));
            continue;
        }
        if (running == open.end()) continue;
        Run& run = running->second;
        if (std::isnan(run.seenFrom)) run.seenFrom = mark.seconds;
        if (mark.step == RecordStep::Grid) {
            if (!run.grid && mark.grid && IsPlausibleGrid(*mark.grid) &&
                std::abs(mark.grid->frameZeroSeconds - run.start) <= kMostFrameZeroFromStartSeconds)
                run.grid = mark.grid;
            continue;
        }
        if (run.path.empty()) run.path = mark.path;
        if (mark.step == RecordStep::Paused) {
            if (!run.pausedAt) run.pausedAt = mark.seconds;
        } else if (mark.step == RecordStep::Resumed) {
            if (run.pausedAt) {
                run.pauses.push_back({*run.pausedAt, mark.seconds, false});
                run.pausedAt.reset();
            }
        } else if (mark.step == RecordStep::Stopping) {
            if (!run.stopping) run.stopping = mark.seconds;
        } else {
            run.stop = mark.seconds;
            close(std::move(run));
            open.erase(running);
        }
    }
    for (auto& [link, run] : open) close(std::move(run));
    for (Run& run : done)
        if (std::isnan(run.seenFrom)) run.seenFrom = run.start;
    return done;
}

// The pauses of a take from all its runs, in order. Two runs that saw one pause give it once;
// a pause a run that went saw begin ends where the next run saw it end, else runs on.
std::vector<RunPause> MergedPauses(std::vector<RunPause> pauses) {
    std::stable_sort(pauses.begin(), pauses.end(),
                     [](const RunPause& x, const RunPause& y) { return x.from < y.from; });
    std::vector<RunPause> merged;
    for (const RunPause& pause : pauses) {
        if (merged.empty()) {
            merged.push_back(pause);
            continue;
        }
        RunPause& last = merged.back();
        if (last.open) {
            last.to = pause.to;
            last.open = pause.open;
        } else if (pause.from <= last.to) {
            if (!pause.open) last.to = std::max(last.to, pause.to);
        } else {
            merged.push_back(pause);
        }
    }
    return merged;
}

// One take of OBS's, as every run of the program that saw it logged it.
struct Take {
    std::vector<const Run*> runs;
    std::vector<RunPause> pauses;
    std::string path;
    std::optional<double> stopping;
    std::optional<double> stop;

    const Run& First() const { return *runs.front(); }
    bool Holds(std::int64_t link) const {
        return std::any_of(runs.begin(), runs.end(),
                           [&](const Run* run) { return run->link == link; });
    }
    void Add(const Run& run) {
        runs.push_back(&run);
        pauses.insert(pauses.end(), run.pauses.begin(), run.pauses.end());
        if (path.empty()) path = run.path;
        if (run.stopping && (!stopping || *run.stopping < *stopping)) stopping = run.stopping;
        if (run.stop && (!stop || *run.stop < *stop)) stop = run.stop;
    }
    // Where OBS's count of the take would put its start at `seconds`: the first run's first
    // frame (its grid's, else its start) and the paused time so far, which the count leaves out.
    double OriginSeenAt(double seconds) const {
        double origin = First().grid ? First().grid->frameZeroSeconds : First().start;
        for (const RunPause& pause : MergedPauses(pauses))
            if (pause.from < seconds) origin += std::min(pause.to, seconds) - pause.from;
        return origin;
    }
    // Whether the run saw this take: OBS records one take at a time, so a run of another file,
    // or one that begins after the take stopped, saw another; a joined run's start must agree
    // with the take's, and a watched one's is the same start seen on another link.
    bool SawToo(const Run& run) const {
        if (Holds(run.link) || (stop && *stop < run.seenFrom)) return false;
        if (!path.empty() && !run.path.empty() && path != run.path) return false;
        if (run.watched)
            return First().watched &&
                   std::abs(run.start - First().start) <= kMostJoinedStartFromTakeSeconds;
        return std::abs(run.start - OriginSeenAt(run.seenFrom)) <= kMostJoinedStartFromTakeSeconds;
    }
    Recording ToRecording() const {
        Recording recording;
        recording.start = First().start;
        recording.grid = First().grid;
        recording.path = path;
        for (const RunPause& pause : MergedPauses(pauses))
            recording.pauses.emplace_back(pause.from, pause.to);
        recording.stopping = stopping;
        recording.stop = stop;
        return recording;
    }
};

// The recordings the marks tell of, one a take whatever runs of the program saw it, in the order
// they began.
std::vector<Recording> RecordingsOf(const std::vector<RecordMark>& marks) {
    std::vector<Run> runs = RunsOf(marks);
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& x, const Run& y) { return x.seenFrom < y.seenFrom; });
    std::vector<Take> takes;
    for (const Run& run : runs) {
        if (takes.empty() || !takes.back().SawToo(run)) takes.emplace_back();
        takes.back().Add(run);
    }
    std::vector<Recording> recordings;
    recordings.reserve(takes.size());
    for (const Take& take : takes) recordings.push_back(take.ToRecording());
    return recordings;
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

double MovieClock::PausedTick(double wallSeconds) const {
    return TickAtOrAfter(wallSeconds) + kPauseLateTicks;
}

double MovieClock::MovieSeconds(double wallSeconds) const {
    if (frameSeconds_) {
        if (!std::isfinite(wallSeconds)) return wallSeconds - origin_;
        const double tick = TickAtOrAfter(wallSeconds);
        double frames = tick;
        for (const auto& [from, to] : pauses_) {
            const double paused = PausedTick(from);
            if (tick <= paused) break;
            const double resumed = std::isfinite(to) ? PausedTick(to) : tick;
            frames -= std::min(tick, resumed) - paused;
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
            const double paused = PausedTick(from);
            if (tick <= paused || !std::isfinite(to)) break;
            tick += PausedTick(to) - paused;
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
            const double paused = PausedTick(from);
            if (tick < paused) break;
            if (!std::isfinite(to)) return to;
            tick += PausedTick(to) - paused;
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
