#include "show/HourFileReader.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <system_error>

#include "platform/Text.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"

namespace {

using platform::EqualsIgnoringCase;
using platform::TrimBlanks;

// Longer lines are not ours: the longest record is a cue with its data and a long note.
constexpr std::size_t kMaxLineBytes = 1 << 20;
constexpr std::size_t kReadChunkBytes = 1 << 18;

// Powers of ten that a double holds exactly (see PlainStamp).
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds the run of digits at p to mantissa, eight at a time where it can; answers the run's end.
const char* TakeDigits(const char* p, const char* end, std::uint64_t& mantissa) {
    std::uint64_t eight = 0;
    while (end - p >= 8 && ReadEightDigits(p, eight)) {
        mantissa = mantissa * 100000000 + eight;
        p += 8;
    }
    while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    return p;
}

// The writer's own stamp at p, digits with at most eight decimals, read without the general
// conversion: at most 2^53 scaled once by an exact power of ten is the correctly rounded value.
// Answers where the stamp ends, or null when the text there is not such a stamp.
const char* PlainStampAt(const char* p, const char* end, double& value) {
    std::uint64_t mantissa = 0;
    const char* digits = p;
    p = TakeDigits(p, end, mantissa);
    const std::ptrdiff_t whole = p - digits;
    std::ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        decimals = p - fraction;
        if (decimals == 0) return nullptr;
    }
    // Past fifteen digits the mantissa may have lost its exactness (or wrapped).
    if (whole + decimals == 0 || whole + decimals > 15 || decimals > 8) return nullptr;
    value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
    return p;
}

std::optional<double> PlainStamp(std::string_view head) {
    double value = 0;
    const char* end = head.data() + head.size();
    if (PlainStampAt(head.data(), end, value) != end) return std::nullopt;
    return value;
}

// The number the stamp in front of the first colon begins with; 0 when there is none. Zero bytes
// that a power cut left in front of a line are passed over with the blanks.
double StampOf(std::string_view head) {
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\0'))
        head.remove_prefix(1);
    if (const auto plain = PlainStamp(head)) return *plain;
    double value = 0;
    auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), value);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

using Value = LogRecordValue;

std::optional<double> AsDouble(const Value& value) {
    if (value.kind != Value::Kind::Number || !std::isfinite(value.number)) return std::nullopt;
    return value.number;
}

std::optional<std::int64_t> AsInteger(const Value& value) {
    if (value.kind != Value::Kind::Number) return std::nullopt;
    if (value.isInteger) return value.integer;
    // A whole number written with a fraction part; converting one out of range is undefined.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(value.number) || std::fabs(value.number) >= kLimit) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value.number));
}

std::optional<float> AsSingle(const Value& value) {
    std::optional<double> number = AsDouble(value);
    if (!number || std::fabs(*number) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*number);
}

// Whether the text holds "RecordState" in any letter case: a cheap look that spares the parse of
// every other record while only the record states are wanted.
bool MentionsRecordState(std::string_view text) {
    constexpr std::string_view kWord = "recordstate";
    for (std::size_t at = 0; at + kWord.size() <= text.size(); ++at) {
        // The word is all letters: setting bit 5 lowers exactly the capitals among them.
        if ((text[at] | 0x20) != kWord[0]) continue;
        std::size_t i = 1;
        while (i < kWord.size() && (text[at + i] | 0x20) == kWord[i]) ++i;
        if (i == kWord.size()) return true;
    }
    return false;
}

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
    // The writer's lines begin with a plain stamp and its colon: no search for the colon.
    double stamp = 0;
    const char* end = line.data() + line.size();
    const char* stampEnd = PlainStampAt(line.data(), end, stamp);
    std::size_t colon = 0;
    if (stampEnd && stampEnd != end && *stampEnd == ':') {
        colon = static_cast<std::size_t>(stampEnd - line.data());
    } else {
        colon = line.find(':');
        stamp = StampOf(line.substr(0, colon));
    }
    // Only the stamp decides: a line outside the window costs no parse.
    if (!(from_ <= stamp && stamp <= to_)) return;
    if (colon == std::string_view::npos) {
        Skipped(stamp);
        return;
    }
    const std::string_view text = TrimBlanks(line.substr(colon + 1));
    if (onlyMarks_) {
        if (marks_ && MentionsRecordState(text) && ScanLogRecord(text, fields_) &&
            fields_.isObject && fields_.EventType.kind == Value::Kind::Text &&
            EqualsIgnoringCase(fields_.EventType.text, "RecordState"))
            RecordMarkOf(fields_);
        return;
    }

    LogRecordFields& fields = fields_;
    if (!ScanLogRecord(text, fields) || !fields.isObject ||
        fields.EventType.kind != Value::Kind::Text) {
        Skipped(stamp);
        return;
    }
    const std::string_view kind = fields.EventType.text;
    // The writer's own spelling first: a comparison of whole words, no case folding.
    const bool commandLine = kind == "CommandLine";
    if (!commandLine && EqualsIgnoringCase(kind, "Cue")) {
        const auto cueList = AsInteger(fields.List);
        const auto number = AsDouble(fields.Number);
        const auto progress = AsSingle(fields.Progress);
        const auto timeStamp = AsDouble(fields.TimeStamp);
        if (!cueList || !number || !progress || !timeStamp) {
            Skipped(stamp);
            return;
        }
        // The record's own data of the cue first; the show's table only for a record that
        // has none, as one written while the cue was not yet known.
        std::shared_ptr<EOSTargetCue> cue;
        if (fields.CueData.kind == Value::Kind::Other && !fields.CueData.text.empty())
            cue = recordedCues_.Find(fields.CueData.text);
        if (!cue) cue = cues_.Find(*cueList, *number);
        // The logged time is given at once: an event made with none reads the clock.
        Add(std::allocate_shared<CueEvent>(
                *allocator_, std::move(cue), *cueList, *number, *progress,
                platform::DateTime::FromSecondsSince1970(*timeStamp, offsets_)),
            stamp);
    } else if (commandLine || EqualsIgnoringCase(kind, "CommandLine")) {
        const auto userID = AsInteger(fields.UserID);
        const auto timeStamp = AsDouble(fields.TimeStamp);
        if (fields.Command.kind != Value::Kind::Text || !userID || !timeStamp) {
            Skipped(stamp);
            return;
        }
        // The texts go into the arena too: the event's control block holds it.
        Add(std::allocate_shared<CommandLineEvent>(
                *allocator_, fields.Command.text, *userID,
                platform::DateTime::FromSecondsSince1970(*timeStamp, offsets_),
                allocator_->Arena()),
            stamp);
    } else if (marks_ && EqualsIgnoringCase(kind, "RecordState")) {
        RecordMarkOf(fields);
    }
    // Every other kind (FileCreated, Connection, Macro, TimeCode) is not rebuilt.
}

// A record-state record that lacks a value is passed over: it only helps to date a movie.
void HourFileReader::RecordMarkOf(const LogRecordFields& fields) {
    const auto timeStamp = AsDouble(fields.TimeStamp);
    const auto link = AsInteger(fields.Link);
    if (!timeStamp || !link || fields.State.kind != Value::Kind::Text) return;
    const auto step = RecordStepNamed(fields.State.text);
    if (!step) return;
    RecordMark mark;
    mark.seconds = *timeStamp;
    mark.step = *step;
    mark.link = *link;
    if (fields.Path.kind == Value::Kind::Text) mark.path = std::string(fields.Path.text);
    marks_->push_back(std::move(mark));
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
