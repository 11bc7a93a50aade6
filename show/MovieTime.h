#pragma once
// Movie time against wall time. A recording's movie starts at the recording's start and skips
// every paused span, so a moment on our clock maps to the movie second the picture of that
// moment is at. The OBS link's record-state records say where the recordings started, paused,
// resumed and stopped; a movie file is matched to one of them. Pure arithmetic, no Qt.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// What the OBS link saw of a recording. Stopping is where OBS began to stop, at its last frame;
// Stopped comes once the file is finished, most of a second later. Grid is no step of OBS's: the
// recording's frame grid, read from OBS's counts a moment after the start or the join.
enum class RecordStep { Started, Paused, Resumed, Stopping, Stopped, Grid };

// "Started", "Paused", "Resumed", "Stopping", "Stopped", "Grid": the names in the log record.
const char* RecordStepName(RecordStep step);
std::optional<RecordStep> RecordStepNamed(std::string_view name);

// OBS draws a recording's frames on a steady grid of ticks, one a frame, and a paused span leaves
// out whole frames of it. The movie's first frame is the one drawn at frameZeroSeconds (on our
// clock, seconds since 1970), and a change OBS takes between two ticks is first drawn at the
// later one.
struct FrameGrid {
    double frameZeroSeconds = 0;
    double frameSeconds = 0;
    bool operator==(const FrameGrid&) const = default;
};
// What a log may claim: a frame from a thousandth of a second to one second, and a first frame
// within this much of the recording's start.
inline constexpr double kLeastGridFrameSeconds = 0.001;
inline constexpr double kMostGridFrameSeconds = 1;
inline constexpr double kMostFrameZeroFromStartSeconds = 2;
// OBS 29 still records the frame of the first tick at or after the moment it tells of a pause,
// and leaves out the frame of the first tick at or after its resume: each takes effect a tick
// later than its event (measured against the recording's own frames).
inline constexpr double kPauseLateTicks = 1;
bool IsPlausibleGrid(const FrameGrid& grid);

// One record-state record as read from the log.
struct RecordMark {
    double seconds = 0;  // on our clock, seconds since 1970
    RecordStep step = RecordStep::Started;
    std::int64_t link = 0;  // the connection it was seen on
    std::string path;       // the movie file OBS named; empty when it named none
    // A Grid mark's grid; none for the steps.
    std::optional<FrameGrid> grid = std::nullopt;
};

class MovieClock {
public:
    // A movie whose first frame is at `originSeconds` (seconds since 1970), never paused.
    explicit MovieClock(double originSeconds) : origin_(originSeconds) {}
    // A movie on OBS's frame grid: its origin is the grid's first frame.
    explicit MovieClock(const FrameGrid& grid)
        : origin_(grid.frameZeroSeconds), frameSeconds_(grid.frameSeconds) {}

    // A paused span from `from` to `to`, later than every span added before; a pause without a
    // resume runs to infinity.
    void AddPause(double from, double to);

    double Origin() const { return origin_; }
    const std::vector<std::pair<double, double>>& Pauses() const { return pauses_; }
    // The grid's frame, when the clock is on one.
    std::optional<double> GridFrameSeconds() const { return frameSeconds_; }

    // The movie second of a moment: its distance from the origin less the paused time before
    // it. A moment inside a pause maps to the movie second of the resume; one before the
    // origin is negative. On a grid, the start of the first frame recorded at or after the
    // moment: a pause leaves out the frames of the ticks from kPauseLateTicks after the first
    // one at or after its stamp to as many after the first one at or after its resume's, so a
    // moment inside it shows the first frame after the resume.
    double MovieSeconds(double wallSeconds) const;
    // The first and the last moment that map to the movie second; they differ at a pause. On a
    // grid, within a frame of those.
    double EarliestWall(double movieSeconds) const;
    double LatestWall(double movieSeconds) const;

private:
    // The index of the grid's first tick at or after the moment, counted from the origin's.
    double TickAtOrAfter(double wallSeconds) const;
    // The first tick a pause or a resume stamped at the moment takes effect on.
    double PausedTick(double wallSeconds) const;

    double origin_;
    std::optional<double> frameSeconds_;
    std::vector<std::pair<double, double>> pauses_;
};

// What is known of a movie file when it is matched to a recording: its path, its birth time
// and last write (seconds since 1970; none when the file system keeps none) and its duration
// (NaN until the player knows it).
struct MovieFileFacts {
    std::filesystem::path file;
    std::optional<double> birthSeconds;
    std::optional<double> lastWriteSeconds;
    double durationSeconds = std::numeric_limits<double>::quiet_NaN();
};

// The clock of the recording whose movie the file is. A recording is one take of OBS's, from the
// marks of every run of the program that saw it: a run is the marks of one link from a start to
// the next stop, or to where its marks end when the program went. OBS records one take at a
// time: a run that watched a start begins a take, and a run that joined late is of the take
// before it when that take had not stopped, no other path is named, and the joined start agrees
// with the take's start plus the time it was paused before the join (OBS's count leaves that
// out), within kMostJoinedStartFromTakeSeconds; else it is a take of its own. Its start and grid
// are its first run's, its clock skips every pause any run saw (one that a run which went saw
// begin ends where the next run saw it end), its path is the first one named in it, and its
// length, pauses left out, runs to where OBS began to stop when the log holds that, else to the
// stop. The file is
// matched by its exact path, else by its file name (of several recordings by that name, the one
// whose length alone fits, else the latest), else to the recording that started 0 to 3 s before
// its birth, else to the one whose stop lies within 2 s of its last write and whose length is its
// duration within 2 s (a copy renamed elsewhere keeps neither path nor birth, but may keep its
// last write), else to the one recording whose length fits its duration within
// kLengthFitSeconds and kLengthFitPerPauseSeconds (a plain copy keeps nothing else): one whose
// stopping the log holds, and no other recording that could have that length. None when no
// recording matches. The marks are in time order.
std::optional<MovieClock> MatchRecording(const std::vector<RecordMark>& marks,
                                         const MovieFileFacts& movie);
std::optional<MovieClock> MatchRecording(const std::vector<RecordMark>& marks,
                                         const std::filesystem::path& file,
                                         std::optional<double> birthSeconds);
// The clock of the latest recording whose path is exactly `file`, whatever the file's times.
std::optional<MovieClock> MatchRecordingAtPath(const std::vector<RecordMark>& marks,
                                               const std::filesystem::path& file);

// How far a joined run's start, dated by OBS's counts, may lie from the take's start plus its
// paused time before the join; a watched start seen on two links lies far nearer.
inline constexpr double kMostJoinedStartFromTakeSeconds = 1;
// How long before its birth a file's recording may have started.
inline constexpr double kMaxStartBeforeBirthSeconds = 3;
// How far a copy's last write and length may lie from its recording's stop and length.
inline constexpr double kMaxStopToLastWriteSeconds = 2;
inline constexpr double kMaxLengthDifferenceSeconds = 2;
// How far a movie's length may lie from its recording's, start to stopping, for a match by
// length alone: OBS 29's files end 0.01 to 0.09 s past the stopping (0.12 s with a pause), and a
// frame or two of 30 a second more either way; and for each pause, whose two stamps each come a
// moment after OBS paused or resumed, a little more.
inline constexpr double kLengthFitSeconds = 0.2;
inline constexpr double kLengthFitPerPauseSeconds = 0.05;
// OBS reports the stop once the file is finished: a recording logged without its stopping may
// be up to this much longer than its movie, and so could have any length that much shorter.
inline constexpr double kMaxStopAfterLastFrameSeconds = 2;
