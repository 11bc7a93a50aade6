#pragma once
// Reads the hourly log files back into events: the lines whose stamp lies in a window become cue
// and command-line events of a list; everything else in the files is skipped. A line or file it
// cannot use is skipped and counted on the list, so one torn line never costs a recording its
// timeline.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "show/CueLookup.h"
#include "show/EventArena.h"
#include "show/HourLineCodec.h"
#include "show/LogEvent.h"
#include "show/MovieTime.h"

class LogEventList;
class ShowData;

class HourFileReader {
public:
    // Lines stamped from `from` to `to` (seconds since 1970, both included) go to `list`.
    HourFileReader(CueLookup cues, LogEventList& list, double from, double to);

    // Record-state records go to `marks`, and each event's and skipped line's stamp to
    // `stamps` and `skippedStamps`, so that the caller can narrow the window afterwards.
    void KeepRecordMarks(std::vector<RecordMark>* marks, std::vector<double>* stamps,
                         std::vector<double>* skippedStamps) {
        marks_ = marks;
        stamps_ = stamps;
        skippedStamps_ = skippedStamps;
    }

    // Only record-state records are read, into the marks: every other line is passed over
    // without a parse, so the records that date a movie are found before its events are read.
    void ReadOnlyRecordMarks() { onlyMarks_ = true; }

    // The read ends at the next line once `stop` is set (by another thread).
    void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    // The arena of the events added since the last call, each of which holds it, and a fresh one
    // for the events to come; null when none were added. The caller takes those events out of
    // the list at once and may hand them, with the arena, to another thread.
    EventArena* TakeArena();
    // Calls `handOn` each time `count` events were added since the last TakeArena; it is to
    // take them.
    void AfterEvents(std::size_t count, std::function<void()> handOn) {
        handOnEvery_ = count;
        handOn_ = std::move(handOn);
    }

    // One hour file; a missing one adds nothing.
    void Read(const std::filesystem::path& path);

private:
    void Line(std::string_view line);
    void Add(std::shared_ptr<LogEvent> event, double stamp);
    void Skipped(double stamp);

    CueLookup cues_;
    RecordedCues recordedCues_;
    std::optional<ArenaAllocator<LogEvent>> allocator_{std::in_place, EventArena::Make()};
    std::size_t eventsInArena_ = 0;
    LogEventList& list_;
    double from_;
    double to_;
    std::vector<RecordMark>* marks_ = nullptr;
    std::vector<double>* stamps_ = nullptr;
    std::vector<double>* skippedStamps_ = nullptr;
    bool onlyMarks_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    std::size_t handOnEvery_ = 0;
    std::function<void()> handOn_;
    // Kept from line to line and file to file, so a line costs no allocation of its own.
    HourLineCodec codec_;
    std::string chunk_;
    // An hour file's moments share one or two offsets.
    platform::DateTime::LocalOffsets offsets_;
};

// Reads every hour file of `folder` from the clock hour of `start` to `end`; the clock may
// repeat an hour (one file for both) or skip one (no file), so each file name is read once.
void ReadHours(HourFileReader& reader, const std::filesystem::path& folder,
               const platform::DateTime& start, const platform::DateTime& end);

// A span longer than this is no real window: a week.
inline constexpr double kMaxLogSpanSeconds = 7 * 24 * 3600.0;

// The cue and command-line events logged from start to start + seconds, read back from the
// hourly log files in the Preferences folder, their cues looked up in `show`. Lines and files
// that cannot be read are skipped and counted on the list; a span that is not finite, negative
// or longer than kMaxLogSpanSeconds gives an empty list.
std::shared_ptr<LogEventList> GetLogEvents(const ShowData& show, const platform::DateTime& start,
                                           double seconds);
