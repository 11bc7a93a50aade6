#include "obs/OBSRecordReading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The given-out count of the first answer counts as started again when it holds no more frames
// than the time since the reading began, and this many more.
constexpr double kRestartSlackFrames = 3;

bool Timely(const OBSStatsAnswer& answer) {
    const double roundTrip = answer.arrivedSeconds - answer.sentSeconds;
    return std::isfinite(answer.sentSeconds) && std::isfinite(answer.arrivedSeconds) &&
           roundTrip >= 0 && roundTrip < OBSRecordReading::kMostRoundTripSeconds &&
           answer.drawnFrames >= 0 && answer.givenFrames >= 0;
}

// A version name fit to be a key of the settings file.
bool LearnableVersion(const std::string& version) {
    if (version.empty() || version.size() > OBSStartLags::kMaxVersionBytes) return false;
    return std::all_of(version.begin(), version.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

std::optional<OBSProtocol::RecordState> OBSRecordReading::FirstState() const {
    if (counts_.empty()) return std::nullopt;
    return counts_.front().status.State;
}

std::vector<OBSStatsAnswer> OBSRecordReading::Timely(std::size_t first) const {
    std::vector<OBSStatsAnswer> timely;
    for (std::size_t i = first; i < stats_.size(); ++i)
        if (::Timely(stats_[i])) timely.push_back(stats_[i]);
    return timely;
}

std::optional<OBSTickPhase> OBSRecordReading::Phase() const {
    if (!frameSeconds_) return std::nullopt;
    const double frame = *frameSeconds_;
    const std::vector<OBSStatsAnswer> timely = Timely(0);
    if (timely.size() < kLeastTimelyAnswers) return std::nullopt;
    // No count runs ahead of its tick: each answer's latest phase holds.
    double latest = kInfinity;
    for (const OBSStatsAnswer& answer : timely)
        latest = std::min(latest,
                          answer.arrivedSeconds - static_cast<double>(answer.drawnFrames) * frame);
    // A count that stepped late claims a phase after that: left out.
    double earliest = -kInfinity;
    std::size_t late = 0;
    for (const OBSStatsAnswer& answer : timely) {
        const double after =
            answer.sentSeconds - static_cast<double>(answer.drawnFrames + 1) * frame;
        if (after > latest)
            ++late;
        else
            earliest = std::max(earliest, after);
    }
    if (static_cast<double>(late) > kMostLateShare * static_cast<double>(timely.size()))
        return std::nullopt;
    if (!(latest - earliest <= kMostPhaseSpreadFrames * frame)) return std::nullopt;
    return OBSTickPhase{earliest, latest};
}

std::optional<FrameGrid> OBSRecordReading::GridFrom(std::size_t first) const {
    const std::optional<OBSTickPhase> phase = Phase();
    if (!phase) return std::nullopt;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    std::int64_t most = std::numeric_limits<std::int64_t>::min();
    std::size_t given = 0;
    for (std::size_t i = first; i < stats_.size(); ++i) {
        const OBSStatsAnswer& answer = stats_[i];
        // Before the first frame is given out, the count says nothing of where it lies.
        if (answer.givenFrames < 1 || answer.drawnFrames < answer.givenFrames) continue;
        const std::int64_t trail = answer.drawnFrames - answer.givenFrames;
        least = std::min(least, trail);
        most = std::max(most, trail);
        ++given;
    }
    // A steady trail, or one tick more just after a tick; anything else is no one recording's.
    if (given < kLeastGivenAnswers || most - least > 1) return std::nullopt;
    const double frame = *frameSeconds_;
    FrameGrid grid{
        phase->Seconds() + static_cast<double>(least + kFrameZeroTicksAfterCounts) * frame, frame};
    if (!IsPlausibleGrid(grid)) return std::nullopt;
    return grid;
}

std::optional<FrameGrid> OBSRecordReading::GridFromStart() const {
    if (!frameSeconds_ || stats_.empty()) return std::nullopt;
    // The given-out count starts again after its last fall; or before the reading, when its
    // first answer holds no more than the time since.
    std::optional<std::size_t> restart;
    for (std::size_t i = 1; i < stats_.size(); ++i)
        if (stats_[i].givenFrames < stats_[i - 1].givenFrames) restart = i;
    const OBSStatsAnswer& first = stats_.front();
    if (!restart && static_cast<double>(first.givenFrames) <=
                        (first.arrivedSeconds - from_) / *frameSeconds_ + kRestartSlackFrames)
        restart = 0;
    if (!restart) return std::nullopt;
    std::optional<FrameGrid> grid = GridFrom(*restart);
    if (grid && !(grid->frameZeroSeconds >= from_ - kMostFrameZeroBeforeStartSeconds &&
                  grid->frameZeroSeconds <= from_ + kMostFrameZeroAfterStartSeconds))
        return std::nullopt;
    return grid;
}

std::optional<FrameGrid> OBSRecordReading::GridOfJoined(double lagSeconds) const {
    const std::optional<FrameGrid> grid = GridFrom(0);
    const std::optional<double> countStart = CountStartSeconds();
    if (!grid || !countStart ||
        !(std::abs(*countStart - lagSeconds - grid->frameZeroSeconds) <= kJoinedAgreementSeconds))
        return std::nullopt;
    return grid;
}

std::optional<OBSJoinedStart> OBSRecordReading::StartOfJoined(double lagSeconds) const {
    if (const std::optional<double> countStart = CountStartSeconds()) {
        const std::optional<FrameGrid> grid = GridOfJoined(lagSeconds);
        return OBSJoinedStart{grid ? grid->frameZeroSeconds : *countStart - lagSeconds, grid};
    }
    if (!RecordingCounted()) return std::nullopt;
    // No record count to believe: the frames given out date the first frame, and nothing can
    // bear out a grid of them.
    const std::optional<double> framesStart = FramesStartSeconds();
    if (!framesStart) return std::nullopt;
    const std::optional<FrameGrid> grid = GridFrom(0);
    return OBSJoinedStart{grid ? grid->frameZeroSeconds : *framesStart, std::nullopt};
}

bool OBSRecordReading::RecordingCounted() const {
    return std::any_of(counts_.begin(), counts_.end(), [](const OBSCountAnswer& answer) {
        return answer.status.State != OBSProtocol::RecordState::Stopped;
    });
}

std::optional<double> OBSRecordReading::FramesStartSeconds() const {
    if (!frameSeconds_) return std::nullopt;
    std::optional<double> start;
    for (const OBSStatsAnswer& answer : stats_) {
        if (answer.givenFrames < 1) continue;
        const double at =
            answer.arrivedSeconds - static_cast<double>(answer.givenFrames) * *frameSeconds_;
        if (std::isfinite(at)) start = std::min(start.value_or(at), at);
    }
    return start;
}

std::optional<double> OBSRecordReading::CountStartSeconds() const {
    // The given-out count runs on through a pause, the record count does not: a record count
    // that claims more than the frames given out is wrong, never the other way round.
    const std::optional<double> framesStart = FramesStartSeconds();
    std::optional<double> start;
    for (const OBSCountAnswer& answer : counts_) {
        if (answer.status.State == OBSProtocol::RecordState::Stopped) continue;
        const double at = answer.arrivedSeconds - answer.status.RecordedSeconds.value_or(0);
        if (!std::isfinite(at)) continue;
        if (framesStart && at < *framesStart - kCountBeyondFramesSlackFrames * *frameSeconds_)
            continue;
        start = std::min(start.value_or(at), at);
    }
    return start;
}

std::optional<double> OBSRecordReading::LastCountArrivalSeconds() const {
    if (counts_.empty()) return std::nullopt;
    return counts_.back().arrivedSeconds;
}

std::optional<double> OBSRecordReading::LagBehind(const FrameGrid& grid) const {
    if (!IsPlausibleGrid(grid)) return std::nullopt;
    const double frame = grid.frameSeconds;
    std::vector<const OBSCountAnswer*> running;
    for (const OBSCountAnswer& answer : counts_)
        if (answer.status.State == OBSProtocol::RecordState::Recording &&
            answer.status.RecordedSeconds && std::isfinite(answer.arrivedSeconds))
            running.push_back(&answer);
    if (running.size() < 2) return std::nullopt;
    double least = kInfinity;
    for (std::size_t i = 0; i < running.size(); ++i) {
        const double recorded = *running[i]->status.RecordedSeconds;
        const double frames = recorded / frame;
        if (std::abs(frames - std::round(frames)) > kWholeFrameSlack) return std::nullopt;
        if (i > 0 && recorded < *running[i - 1]->status.RecordedSeconds) return std::nullopt;
        least = std::min(least, running[i]->arrivedSeconds - recorded);
    }
    const OBSCountAnswer& first = *running.front();
    const OBSCountAnswer& last = *running.back();
    const double spanFrames = (last.arrivedSeconds - first.arrivedSeconds) / frame;
    const double movedFrames =
        (*last.status.RecordedSeconds - *first.status.RecordedSeconds) / frame;
    if (spanFrames < kLeastCountSpanFrames ||
        std::abs(movedFrames - spanFrames) > kCountSlackFrames)
        return std::nullopt;
    const double lag = least - grid.frameZeroSeconds;
    if (!(lag >= 0 && lag <= kMaxLagSeconds)) return std::nullopt;
    return lag;
}

double OBSStartLags::InUse(const std::map<std::string, double>& learned,
                           const std::string& version) {
    if (auto found = learned.find(version); found != learned.end()) return found->second;
    if (version.rfind("29.", 0) == 0) return kOBS29Seconds;
    return 0;
}

bool OBSStartLags::Learn(std::map<std::string, double>& learned, const std::string& version,
                         double lagSeconds) {
    if (!LearnableVersion(version)) return false;
    if (!std::isfinite(lagSeconds) || lagSeconds < 0 || lagSeconds > kMaxSeconds) return false;
    const auto found = learned.find(version);
    if (std::abs(lagSeconds - InUse(learned, version)) <= kOutlierSeconds) {
        // Agrees with what is in use: the learned value moves a little towards it, or the
        // first one is taken as it is.
        if (found == learned.end())
            learned[version] = lagSeconds;
        else
            found->second += kWeight * (lagSeconds - found->second);
        return true;
    }
    if (held_ && held_->version == version && std::abs(lagSeconds - held_->seconds) <= kAgreement) {
        held_->sum += lagSeconds;
        if (++held_->agreeing < kAgreeing) return false;
        // The lag has moved: what agreed replaces it.
        learned[version] = held_->sum / (held_->agreeing + 1);
        held_.reset();
        return true;
    }
    // One odd measurement waits for others to agree before it changes anything.
    held_ = Held{version, lagSeconds, lagSeconds, 0};
    return false;
}
