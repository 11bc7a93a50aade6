#pragma once
// What OBS's answers tell of a recording, read with no socket: the recording's frame grid, where a
// recording joined late began, and how far OBS's record count lags the recording's first frame.
// The link asks and stamps (each question as it goes, each answer as it arrives, on our clock);
// this reads.
//
// What the answers are known to say, on OBS 29.0.2 (obs-websocket 5.1):
// - GetStats' renderTotalFrames counts OBS's ticks: it steps by one at each tick of a steady grid
//   of one frame's time, late only when OBS itself is late. So every answer puts the grid's
//   phase between (sent - (count + 1) frames) and (arrived - count frames).
// - GetStats' outputTotalFrames counts the frames given out; it starts again as a recording
//   starts (after the start's event, or a moment before it) and then trails the drawn count by a
//   fixed number of ticks, or one more just after a tick. The recording's first frame is the one
//   drawn at the tick of that fixed number (kFrameZeroTicksAfterCounts more); a change OBS takes
//   between two ticks is first drawn at the later one. Measured on twelve recordings, mp4 and
//   mov, six with a pause (which leaves out the whole frames whose ticks lie between its two
//   events): 326 of 326 colour changes whose window of asking and answering held no tick were
//   on the frame this gives. It runs on through a pause, one a tick (measured through 3 s
//   pauses), so it never holds fewer frames than the record count.
// - GetRecordStatus' outputDuration counts the recorded frames, paused ones left out, a while
//   behind: about 0.83 s after the first frame on a quiet machine, more when OBS is loaded.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "obs/OBSMessage.h"
#include "show/MovieTime.h"

// One answer to GetStats, with the moments the question went and the answer arrived.
struct OBSStatsAnswer {
    double sentSeconds = 0;
    double arrivedSeconds = 0;
    std::int64_t drawnFrames = 0;  // renderTotalFrames
    std::int64_t givenFrames = 0;  // outputTotalFrames
};

// One answer to GetRecordStatus, likewise.
struct OBSCountAnswer {
    double sentSeconds = 0;
    double arrivedSeconds = 0;
    OBSProtocol::RecordStatus status;
};

// Where OBS's ticks lie: the moment of the tick its drawn count calls 0 lies in (earliest,
// latest].
struct OBSTickPhase {
    double earliestSeconds = 0;
    double latestSeconds = 0;
    double Seconds() const { return (earliestSeconds + latestSeconds) / 2; }
};

// Where a recording joined late began on our clock, and its grid where OBS's counts give one.
struct OBSJoinedStart {
    double originSeconds = 0;
    std::optional<FrameGrid> grid;
};

class OBSRecordReading {
public:
    // A reading begun at `fromSeconds`: the arrival of the start the link saw, or the join.
    explicit OBSRecordReading(double fromSeconds) : from_(fromSeconds) {}

    // OBS's frame time, from its video settings; none read yet, nothing is told of a grid.
    void SetFrameSeconds(double frameSeconds) { frameSeconds_ = frameSeconds; }
    std::optional<double> FrameSeconds() const { return frameSeconds_; }
    void Add(const OBSStatsAnswer& answer) { stats_.push_back(answer); }
    void Add(const OBSCountAnswer& answer) { counts_.push_back(answer); }
    std::size_t StatsAnswers() const { return stats_.size(); }
    std::size_t CountAnswers() const { return counts_.size(); }
    // The first count answer's state, while a reading of a joined recording waits to tell it.
    std::optional<OBSProtocol::RecordState> FirstState() const;

    // Where OBS's ticks lie, from the drawn counts of the answers that came back soon enough;
    // none when too few did or they do not pin the phase to a quarter of a frame.
    std::optional<OBSTickPhase> Phase() const;
    // The grid of a recording seen from its start: the phase, and its first frame where the
    // given-out count, started again after the reading began, trails the drawn one. None when
    // the counts do not show that, or put the first frame further from the start's arrival than
    // a real OBS does (kMostFrameZeroBeforeStartSeconds, kMostFrameZeroAfterStartSeconds). A
    // given-out count that trailed a whole tick late throughout the reading would put the first
    // frame a tick late: the counts cannot tell that from a later first frame (measured, it steps
    // 0.2 to 0.9 of a frame after the drawn count).
    std::optional<FrameGrid> GridFromStart() const;
    // The grid of a recording joined late, whose given-out count has run since its start: it
    // must tell the same start as the record count less OBS's lag behind the first frame
    // (lagSeconds), within kJoinedAgreementSeconds. None when it does not: OBS gives out frames
    // for something else too, or the recording was paused before the join.
    std::optional<FrameGrid> GridOfJoined(double lagSeconds) const;
    // Where a recording joined late began: its grid's first frame where GridOfJoined gives one,
    // else where the record count began less the lag (the count holds the recorded time, paused
    // spans left out, as the movie's clock does); where no record count is believed, where the
    // frames given out began, with no grid. None without a count of a running or paused
    // recording.
    std::optional<OBSJoinedStart> StartOfJoined(double lagSeconds) const;
    // Where OBS's record count began, the least of (arrival - count) over the answers of a
    // running or paused recording whose count is believed: one that holds more than the frames
    // given out (at OBS's frame time, kCountBeyondFramesSlackFrames more) is not, as a starved
    // OBS once answered years beside a minute of frames. None without one.
    std::optional<double> CountStartSeconds() const;
    // Where the frames given out began, the least of (arrival - given-out frames) over the
    // answers that gave out any; none without them or without OBS's frame time.
    std::optional<double> FramesStartSeconds() const;
    // When the last count answer arrived.
    std::optional<double> LastCountArrivalSeconds() const;
    // How far OBS's record count lags the grid's first frame, the least of (arrival - count -
    // first frame), when the count answers agree with the grid: a running recording's count in
    // whole frames of it, moving on as its ticks do (within kCountSlackFrames over a reading at
    // least kLeastCountSpanFrames long), and lagging no more than kMaxLagSeconds. None when they
    // do not: an OBS whose count does not move with its frames says nothing of its lag.
    std::optional<double> LagBehind(const FrameGrid& grid) const;

    // Answers that took longer tell too little of when OBS counted.
    static constexpr double kMostRoundTripSeconds = 0.005;
    static constexpr std::size_t kLeastTimelyAnswers = 8;
    // Answers that claim a tick later than the others allow (OBS counted late) are left out; a
    // quiet OBS gives none or two in a reading. More than this share of them is an OBS late at
    // many of its ticks: not read.
    static constexpr double kMostLateShare = 0.1;
    static constexpr double kMostPhaseSpreadFrames = 0.25;
    // Measured: the first frame is drawn at the tick where the given-out count trails by the
    // least, and not one tick later or earlier.
    static constexpr std::int64_t kFrameZeroTicksAfterCounts = 0;
    static constexpr std::size_t kLeastGivenAnswers = 4;
    static constexpr double kJoinedAgreementSeconds = 0.2;
    static constexpr double kWholeFrameSlack = 0.06;
    static constexpr double kCountSlackFrames = 2;
    static constexpr double kLeastCountSpanFrames = 5;
    static constexpr double kMaxLagSeconds = 5;
    static constexpr double kCountBeyondFramesSlackFrames = 3;
    // Measured on OBS 29.0.2 (from the frames of its files, at load 9 to 35, beside a build of
    // ours and others'): the first frame lies 0.8 ms before to 27 ms after the start's arrival.
    // A grid further off than this is of counts that lie (a given-out count trailing by frames
    // it never made up).
    static constexpr double kMostFrameZeroBeforeStartSeconds = 0.1;
    static constexpr double kMostFrameZeroAfterStartSeconds = 0.1;

private:
    // A count answer of a running or paused recording came.
    bool RecordingCounted() const;
    // Timely answers from `first` on, in order.
    std::vector<OBSStatsAnswer> Timely(std::size_t first) const;
    // The first frame's grid where the answers from `first` on show the given-out count trailing
    // the drawn one steadily.
    std::optional<FrameGrid> GridFrom(std::size_t first) const;

    double from_;
    std::optional<double> frameSeconds_;
    std::vector<OBSStatsAnswer> stats_;
    std::vector<OBSCountAnswer> counts_;
};

// The lags of OBS's record count behind a recording's first frame, learned per OBS version and
// kept in the settings ("OBSRecordStartLags"): a measurement near the lag in use moves it a
// little; one far from it is held until kAgreeing more agree with it, and then replaces it.
class OBSStartLags {
public:
    // The lag for a version: learned, else measured for its major version, else 0.
    static double InUse(const std::map<std::string, double>& learned, const std::string& version);
    // Takes a measurement; true when `learned` changed.
    bool Learn(std::map<std::string, double>& learned, const std::string& version,
               double lagSeconds);

    // OBS 29 counts a recording from about a second after its first frame.
    static constexpr double kOBS29Seconds = 0.96;
    static constexpr double kMaxSeconds = OBSRecordReading::kMaxLagSeconds;
    static constexpr double kWeight = 0.25;
    static constexpr double kOutlierSeconds = 0.3;
    static constexpr double kAgreement = 0.1;
    static constexpr int kAgreeing = 2;
    // Longer version names, or ones with other than printable ASCII, are not learned.
    static constexpr std::size_t kMaxVersionBytes = 64;

private:
    // A lag measured far from the one in use, waiting for others to agree with it.
    struct Held {
        std::string version;
        double seconds = 0;
        double sum = 0;
        int agreeing = 0;
    };
    std::optional<Held> held_;
};
