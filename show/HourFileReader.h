#pragma once
// Reads the hourly log files back into events: the lines whose stamp lies in a window become cue
// and command-line events of a list; everything else in the files is skipped. A line or file it
// cannot use is skipped and counted on the list, so one torn line never costs a recording its
// timeline.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "show/CueLookup.h"
#include "show/EventArena.h"
#include "show/LogEvent.h"
#include "show/LogRecordScanner.h"
#include "show/MovieTime.h"

class LogEventList;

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

    // One hour file; a missing one adds nothing.
    void Read(const std::filesystem::path& path);

private:
    void Line(std::string_view line);
    void RecordMarkOf(const LogRecordFields& fields);
    void Add(std::shared_ptr<LogEvent> event, double stamp);
    void Skipped(double stamp);

    CueLookup cues_;
    RecordedCues recordedCues_;
    ArenaAllocator<LogEvent> allocator_{EventArena::Make()};
    LogEventList& list_;
    double from_;
    double to_;
    std::vector<RecordMark>* marks_ = nullptr;
    std::vector<double>* stamps_ = nullptr;
    std::vector<double>* skippedStamps_ = nullptr;
    // Kept from line to line and file to file, so a line costs no allocation of its own.
    LogRecordFields fields_;
    std::string chunk_;
    // An hour file's moments share one or two offsets.
    platform::DateTime::LocalOffsets offsets_;
};

// Reads every hour file from the clock hour of `start` to `end`; the clock may repeat an hour
// (one file for both) or skip one (no file), so each file name is read once.
void ReadHours(HourFileReader& reader, const platform::DateTime& start,
               const platform::DateTime& end);
