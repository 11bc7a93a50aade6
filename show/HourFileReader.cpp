#include "show/HourFileReader.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <set>

#include "platform/Paths.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/ShowData.h"

namespace {

// Longer lines are not ours: the longest record is a cue with its data and a long note.
constexpr std::size_t kMaxLineBytes = 1 << 20;
constexpr std::size_t kReadChunkBytes = 1 << 18;

}  // namespace

HourFileReader::HourFileReader(CueLookup cues, LogEventList& list, double from, double to)
    : cues_(std::move(cues)), list_(list), from_(from), to_(to) {}

void HourFileReader::Read(const std::filesystem::path& path) {
    if (Stopped()) return;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (!std::filesystem::is_regular_file(status)) {
        ++list_.UnreadableFiles;
        return;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owner(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
    std::FILE* file = owner.get();
    if (!file) {
        ++list_.UnreadableFiles;
        return;
    }
    std::string pending;
    bool overlong = false;  // inside a line past kMaxLineBytes, dropped to its end
    chunk_.resize(kReadChunkBytes);
    std::string& chunk = chunk_;
    for (;;) {
        if (Stopped()) return;
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        if (got == 0) break;
        std::string_view data(chunk.data(), got);
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            const std::string_view segment = data.substr(0, newline);
            if (!overlong) {
                if (pending.size() + segment.size() > kMaxLineBytes) {
                    overlong = true;
                    pending.clear();
                } else if (newline != std::string_view::npos && pending.empty()) {
                    Line(segment);  // the usual case: the whole line is in the chunk
                } else {
                    pending.append(segment);
                    if (newline != std::string_view::npos) {
                        Line(pending);
                        pending.clear();
                    }
                }
            }
            if (newline == std::string_view::npos) break;
            if (overlong) {
                overlong = false;
                ++list_.SkippedLines;
            }
            data.remove_prefix(newline + 1);
        }
    }
    if (std::ferror(file)) ++list_.UnreadableFiles;
    owner.reset();
    if (overlong) {
        ++list_.SkippedLines;
    } else if (!pending.empty()) {
        Line(pending);  // a last line without its line feed
    }
}

EventArena* HourFileReader::TakeArena() {
    if (eventsInArena_ == 0) return nullptr;
    EventArena* arena = allocator_->Arena();
    // The events made in it hold it still.
    allocator_.emplace(EventArena::Make());
    eventsInArena_ = 0;
    return arena;
}

void HourFileReader::Line(std::string_view line) {
    const HourLineParts parts = HourLineCodec::Split(line);
    const double stamp = parts.stamp;
    // Only the stamp decides: a line outside the window costs no parse.
    if (!(from_ <= stamp && stamp <= to_)) return;
    if (!parts.hasRecord) {
        Skipped(stamp);
        return;
    }
    if (onlyMarks_) {
        if (marks_)
            if (auto mark = codec_.DecodeRecordMark(parts.record))
                marks_->push_back(std::move(*mark));
        return;
    }

    const HourRecord* record = codec_.Decode(parts.record);
    if (!record) {
        Skipped(stamp);
        return;
    }
    switch (record->kind) {
        case HourRecordKind::Cue: {
            if (!record->complete) break;
            // The record's own data of the cue first; the show's table only for a record that
            // has none, as one written while the cue was not yet known.
            std::shared_ptr<EOSTargetCue> cue;
            if (!record->cueData.empty()) cue = recordedCues_.Find(record->cueData);
            if (!cue) cue = cues_.Find(record->list, record->number);
            // The logged time is given at once: an event made with none reads the clock.
            Add(std::allocate_shared<CueEvent>(
                    *allocator_, std::move(cue), record->list, record->number, record->progress,
                    platform::DateTime::FromSecondsSince1970(record->seconds, offsets_)),
                stamp);
            return;
        }
        case HourRecordKind::CommandLine:
            if (!record->complete) break;
            // The texts go into the arena too: the event's control block holds it.
            Add(std::allocate_shared<CommandLineEvent>(
                    *allocator_, record->command, record->user,
                    platform::DateTime::FromSecondsSince1970(record->seconds, offsets_),
                    allocator_->Arena()),
                stamp);
            return;
        case HourRecordKind::RecordState:
            // One that lacks a value is passed over: it only helps to date a movie.
            if (marks_ && record->complete) marks_->push_back(record->mark);
            return;
        default:
            // Every other kind (FileCreated, Connection, Macro, TimeCode) is not rebuilt.
            return;
    }
    Skipped(stamp);
}

void HourFileReader::Add(std::shared_ptr<LogEvent> event, double stamp) {
    list_.LogEvents.push_back(std::move(event));
    if (stamps_) stamps_->push_back(stamp);
    if (++eventsInArena_ == handOnEvery_ && handOn_) handOn_();
}

void HourFileReader::Skipped(double stamp) {
    ++list_.SkippedLines;
    if (skippedStamps_) skippedStamps_->push_back(stamp);
}

void ReadHours(HourFileReader& reader, const std::filesystem::path& folder,
               const platform::DateTime& start, const platform::DateTime& end) {
    platform::DateTime step =
        start.AddSeconds(-(start.Minute() * 60.0 + start.Second() + start.Nanosecond() / 1e9));
    std::set<std::string> read;
    while (step <= end && !reader.Stopped()) {
        std::string name = LogFileName(step);
        if (read.insert(name).second) reader.Read(folder / name);
        step = step.AddHours(1);
    }
}

std::shared_ptr<LogEventList> GetLogEvents(const ShowData& show, const platform::DateTime& start,
                                           double seconds) {
    auto list = std::make_shared<LogEventList>();
    list->StartTime = start;
    list->EndTime = start;
    // A span that is not a real window would walk the hours for ever, or for years.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxLogSpanSeconds) return list;

    list->EndTime = start.AddSeconds(std::floor(seconds) + 1);
    const double from = start.SecondsFrom1970();
    HourFileReader reader(CueLookup(show), *list, from, from + seconds);

    ReadHours(reader, platform::PreferencesFolder(), start, *list->EndTime);
    return list;
}
