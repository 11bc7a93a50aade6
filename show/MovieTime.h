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
// Stopped comes once the file is finished, most of a second later.
enum class RecordStep { Started, Paused, Resumed, Stopping, Stopped };

// "Started", "Paused", "Resumed", "Stopping", "Stopped": the names in the log record.
const char* RecordStepName(RecordStep step);
std::optional<RecordStep> RecordStepNamed(std::string_view name);

// One record-state record as read from the log.
struct RecordMark {
    double seconds = 0;  // on our clock, seconds since 1970
    RecordStep step = RecordStep::Started;
    std::int64_t link = 0;  // the connection it was seen on
    std::string path;       // the movie file OBS named; empty when it named none
};

class MovieClock {
public:
    // A movie whose first frame is at `originSeconds` (seconds since 1970), never paused.
    explicit MovieClock(double originSeconds) : origin_(originSeconds) {}

    // A paused span from `from` to `to`, later than every span added before; a pause without a
    // resume runs to infinity.
    void AddPause(double from, double to);

    double Origin() const { return origin_; }
    const std::vector<std::pair<double, double>>& Pauses() const { return pauses_; }

    // The movie second of a moment: its distance from the origin less the paused time before
    // it. A moment inside a pause maps to the movie second of the resume; one before the
    // origin is negative.
    double MovieSeconds(double wallSeconds) const;
    // The first and the last moment that map to the movie second; they differ at a pause.
    double EarliestWall(double movieSeconds) const;
    double LatestWall(double movieSeconds) const;

private:
    double origin_;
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

// The clock of the recording whose movie the file is. A recording is the marks of one link from
// a start to the next stop; its path is the first one named in it. The file is matched by its
// exact path, else by its file name, else to the recording that started 0 to 3 s before its
// birth, else to the one whose stop lies within 2 s of its last write and whose length, pauses
// left out, is its duration within 2 s (a copy renamed elsewhere keeps neither path nor birth,
// but keeps its last write). None when no recording matches. The marks are in time order.
std::optional<MovieClock> MatchRecording(const std::vector<RecordMark>& marks,
                                         const MovieFileFacts& movie);
std::optional<MovieClock> MatchRecording(const std::vector<RecordMark>& marks,
                                         const std::filesystem::path& file,
                                         std::optional<double> birthSeconds);
// The clock of the latest recording whose path is exactly `file`, whatever the file's times.
std::optional<MovieClock> MatchRecordingAtPath(const std::vector<RecordMark>& marks,
                                               const std::filesystem::path& file);

// How long before its birth a file's recording may have started.
inline constexpr double kMaxStartBeforeBirthSeconds = 3;
// How far a copy's last write and length may lie from its recording's stop and length.
inline constexpr double kMaxStopToLastWriteSeconds = 2;
inline constexpr double kMaxLengthDifferenceSeconds = 2;
