// The reader of the hourly log files (ShowData::GetLogEvents). It rebuilds cue and command-line
// events; everything else in the files is skipped. A line or file it cannot use is skipped and
// counted, so one torn line never costs a recording its timeline.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/Json.h"
#include "platform/Text.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/LogRecordScanner.h"
#include "show/MovieTime.h"
#include "show/ShowData.h"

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

// The cue table by cue list and number for one read: a long recording holds many thousand
// firings, and walking the table for each was most of the read. The table does not change
// while a read runs. Answers as CueEvent::FindCue does: the first describing cue in table order.
class CueLookup {
public:
    explicit CueLookup(const ShowData& show) : show_(show) {}

    std::shared_ptr<EOSTargetCue> Find(std::int64_t list, double number) {
        if (!built_) Build();
        if (std::isnan(number)) return nullptr;
        const Key wanted{list, number};
        const auto first = std::lower_bound(
            entries_.begin(), entries_.end(), wanted,
            [](const Entry& entry, const Key& key) { return Less(entry.key, key); });
        if (first == entries_.end() || Less(wanted, first->key)) return nullptr;
        return show_.Cues[first->position];
    }

private:
    struct Key {
        std::int64_t list;
        double number;
    };
    struct Entry {
        Key key;
        std::size_t position;
    };
    static bool Less(const Key& a, const Key& b) {
        return a.list < b.list || (a.list == b.list && a.number < b.number);
    }

    void Build() {
        built_ = true;
        for (std::size_t i = 0; i < show_.Cues.size(); ++i) {
            const auto& cue = show_.Cues[i];
            if (cue->Part != 0 || std::isnan(cue->ID)) continue;
            entries_.push_back({Key{cue->CueList, cue->ID}, i});
        }
        // Stable: of equal keys the earliest in the table comes first.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return Less(a.key, b.key); });
    }

    const ShowData& show_;
    std::vector<Entry> entries_;
    bool built_ = false;
};

// The cues as the records themselves describe them ("CueData"): a recording keeps the labels
// and times its cues had when they fired, whatever show the console holds now. A cue fired
// again and again logs the same data each time, so one cue serves every record of equal text.
class RecordedCues {
public:
    // Null when the data is no object.
    std::shared_ptr<EOSTargetCue> Find(std::string_view data) {
        if (const auto known = cues_.find(data); known != cues_.end()) return known->second;
        auto cue = Make(data);
        cues_.emplace(std::string(data), cue);
        return cue;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    static std::shared_ptr<EOSTargetCue> Make(std::string_view data) {
        // The scanner has checked the text already; a failure here only means no cue.
        const auto record = platform::Json::parse(data, nullptr, false);
        if (!record.is_object()) return nullptr;
        auto cue = std::make_shared<EOSTargetCue>();
        const auto text = [&](const char* key, std::string& into) {
            const auto found = record.find(key);
            if (found != record.end() && found->is_string()) into = found->get<std::string>();
        };
        const auto integer = [&](const char* key, std::int64_t& into) {
            const auto found = record.find(key);
            if (found == record.end()) return;
            if (found->is_number_integer()) {
                if (found->is_number_unsigned() &&
                    found->get<std::uint64_t>() >
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return;
                into = found->get<std::int64_t>();
            } else if (found->is_number_float()) {
                // Converting a number out of range is undefined.
                const double value = found->get<double>();
                if (std::isfinite(value) && std::fabs(value) < 9.2e18)
                    into = static_cast<std::int64_t>(std::trunc(value));
            }
        };
        text("Label", cue->Label);
        text("Note", cue->Note);
        text("Scene", cue->Scene);
        if (const auto found = record.find("SceneEnd");
            found != record.end() && found->is_boolean())
            cue->SceneEnd = found->get<bool>();
        if (const auto found = record.find("Number"); found != record.end() && found->is_number())
            cue->ID = found->get<double>();
        integer("CueList", cue->CueList);
        integer("Part", cue->Part);
        integer("DelayUp", cue->DelayUp);
        integer("TimeUp", cue->TimeUp);
        integer("DelayDown", cue->DelayDown);
        integer("TimeDown", cue->TimeDown);
        integer("DelayFocus", cue->DelayFocus);
        integer("TimeFocus", cue->TimeFocus);
        integer("DelayColor", cue->DelayColor);
        integer("TimeColor", cue->TimeColor);
        integer("DelayBeam", cue->DelayBeam);
        integer("TimeBeam", cue->TimeBeam);
        return cue;
    }

    std::unordered_map<std::string, std::shared_ptr<EOSTargetCue>, Hash, std::equal_to<>> cues_;
};

// The events of one read and their texts, allocated together: a long recording's read makes
// tens of thousands, and allocating and later freeing each on its own was a large part of the
// read. The blocks go when the last event made in them does. Each event's control block holds
// the arena; events are made and dropped on the event loop's thread only, so the count of
// holders is a plain integer: making an event copies its allocator a few times, and atomic
// counts were a visible part of it.
class EventArena : public std::pmr::memory_resource {
public:
    static EventArena* Make() { return new EventArena; }
    void Hold() { ++holders_; }
    void Release() {
        if (--holders_ == 0) delete this;
    }

    void* Allocate(std::size_t bytes, std::size_t alignment) {
        // A long text gets a block of its own, and the current block goes on.
        if (bytes > kBlockBytes / 4) {
            large_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
            return large_.back().get();
        }
        std::size_t start = (used_ + alignment - 1) & ~(alignment - 1);
        if (blocks_.empty() || start + bytes > kBlockBytes) {
            blocks_.push_back(NewBlock());
            start = 0;
        }
        used_ = start + bytes;
        return blocks_.back().get() + start;
    }

private:
    using Block = std::unique_ptr<std::byte[]>;
    static constexpr std::size_t kBlockBytes = 1 << 16;
    // Blocks of finished reads kept for the next one, up to 16 MB: memory handed back to the
    // system is faulted in again page by page, which cost more than the whole read.
    static constexpr std::size_t kSpareBlocks = 256;

    EventArena() = default;
    ~EventArena() override {
        std::vector<Block>& spare = Spare();
        for (Block& block : blocks_) {
            if (spare.size() == kSpareBlocks) break;
            spare.push_back(std::move(block));
        }
    }

    // Never destroyed: events held by a static may outlive every other static, and their
    // arena still hands its blocks back when they go at exit.
    static std::vector<Block>& Spare() {
        static auto* spare = new std::vector<Block>;
        return *spare;
    }
    static Block NewBlock() {
        std::vector<Block>& spare = Spare();
        if (spare.empty()) return std::make_unique_for_overwrite<std::byte[]>(kBlockBytes);
        Block block = std::move(spare.back());
        spare.pop_back();
        return block;
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        return Allocate(bytes, alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}  // freed with the arena
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::vector<Block> blocks_;
    std::vector<Block> large_;
    std::size_t used_ = 0;
    std::size_t holders_ = 0;
};

// For std::allocate_shared: every copy holds the arena.
template <typename T>
class ArenaAllocator {
public:
    using value_type = T;
    explicit ArenaAllocator(EventArena* arena) : arena_(arena) { arena_->Hold(); }
    ArenaAllocator(const ArenaAllocator& other) : arena_(other.arena_) { arena_->Hold(); }
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena_) {
        arena_->Hold();
    }
    ArenaAllocator& operator=(const ArenaAllocator&) = delete;
    ~ArenaAllocator() { arena_->Release(); }

    EventArena* Arena() const { return arena_; }

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(arena_->Allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T*, std::size_t) {}  // freed with the arena

    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return arena_ == other.arena_;
    }

private:
    template <typename U>
    friend class ArenaAllocator;
    EventArena* arena_;
};

class HourFileReader {
public:
    HourFileReader(const ShowData& show, LogEventList& list, double from, double to)
        : cues_(show), list_(list), from_(from), to_(to) {}

    // Record-state records go to `marks`, and each event's and skipped line's stamp to
    // `stamps` and `skippedStamps`, so that the caller can narrow the window afterwards.
    void KeepRecordMarks(std::vector<RecordMark>* marks, std::vector<double>* stamps,
                         std::vector<double>* skippedStamps) {
        marks_ = marks;
        stamps_ = stamps;
        skippedStamps_ = skippedStamps;
    }

    void Read(const std::filesystem::path& path) {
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

private:
    void Line(std::string_view line) {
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
                    allocator_, std::move(cue), *cueList, *number, *progress,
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
                    allocator_, fields.Command.text, *userID,
                    platform::DateTime::FromSecondsSince1970(*timeStamp, offsets_),
                    allocator_.Arena()),
                stamp);
        } else if (marks_ && EqualsIgnoringCase(kind, "RecordState")) {
            RecordMarkOf(fields);
        }
        // Every other kind (FileCreated, Connection, Macro, TimeCode) is not rebuilt.
    }

    // A record-state record that lacks a value is passed over: it only helps to date a movie.
    void RecordMarkOf(const LogRecordFields& fields) {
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

    void Add(std::shared_ptr<LogEvent> event, double stamp) {
        list_.LogEvents.push_back(std::move(event));
        if (stamps_) stamps_->push_back(stamp);
    }

    void Skipped(double stamp) {
        ++list_.SkippedLines;
        if (skippedStamps_) skippedStamps_->push_back(stamp);
    }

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
               const platform::DateTime& end) {
    platform::DateTime step =
        start.AddSeconds(-(start.Minute() * 60.0 + start.Second() + start.Nanosecond() / 1e9));
    std::set<std::string> read;
    while (step <= end) {
        const std::string name = LogFileName(step);
        if (read.insert(name).second) reader.Read(LogFilePath(step));
        step = step.AddHours(1);
    }
}

// How far before a movie's dated start its recording's records are looked for, and after its
// last write.
constexpr double kRecordsBeforeSeconds = 300;
constexpr double kRecordsAfterSeconds = 60;
// The longest pause looked back over for a copied movie's recording.
constexpr double kMaxPausedSeconds = 4 * 3600;

}  // namespace

std::shared_ptr<LogEventList> ShowData::GetLogEvents(const platform::DateTime& start,
                                                     double seconds) const {
    auto list = std::make_shared<LogEventList>();
    list->StartTime = start;
    list->EndTime = start;
    // A span that is not a real window would walk the hours for ever, or for years.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxLogSpanSeconds) return list;

    list->EndTime = start.AddSeconds(std::floor(seconds) + 1);
    const double from = start.SecondsFrom1970();
    HourFileReader reader(*this, *list, from, from + seconds);

    ReadHours(reader, start, *list->EndTime);
    return list;
}

std::shared_ptr<LogEventList> ShowData::GetMovieEvents(
    const std::filesystem::path& file, const std::optional<platform::DateTime>& birth,
    const std::optional<platform::DateTime>& lastWrite, double duration) const {
    // Today's dating, kept for a movie no recording matches: its birth, else its last write
    // less its duration.
    std::optional<platform::DateTime> dated = birth;
    if (!dated && lastWrite && std::isfinite(duration)) dated = lastWrite->AddSeconds(-duration);
    if (!dated) return std::make_shared<LogEventList>();
    if (!std::isfinite(duration) || duration < 0 || duration > kMaxLogSpanSeconds)
        return GetLogEvents(*dated, duration);

    const double datedFrom = dated->SecondsFrom1970();
    double from = datedFrom;
    double to = datedFrom + duration;
    if (lastWrite) {
        const double written = lastWrite->SecondsFrom1970();
        // Pauses put the last write after the dated end; a copy keeps its last write but not
        // its birth. Neither stretches the read by more than a week.
        if (written > to && written - to <= kMaxLogSpanSeconds) to = written;
        if (written - duration < from && from - (written - duration) <= kMaxLogSpanSeconds)
            from = written - duration;
    }
    from -= kRecordsBeforeSeconds;
    to += kRecordsAfterSeconds;

    MovieFileFacts facts;
    facts.file = file;
    facts.durationSeconds = duration;
    if (birth) facts.birthSeconds = birth->SecondsFrom1970();
    if (lastWrite) facts.lastWriteSeconds = lastWrite->SecondsFrom1970();

    auto read = std::make_shared<LogEventList>();
    std::vector<RecordMark> marks;
    std::vector<double> stamps;
    std::vector<double> skippedStamps;
    auto readSpan = [&](double readFrom, double readTo) {
        read = std::make_shared<LogEventList>();
        marks.clear();
        stamps.clear();
        skippedStamps.clear();
        HourFileReader reader(*this, *read, readFrom, readTo);
        reader.KeepRecordMarks(&marks, &stamps, &skippedStamps);
        ReadHours(reader, platform::DateTime::FromSecondsSince1970(readFrom),
                  platform::DateTime::FromSecondsSince1970(readTo));
    };
    readSpan(from, to);
    std::optional<MovieClock> clock = MatchRecording(marks, facts);
    auto stopNearLastWrite = [&] {
        for (const RecordMark& mark : marks)
            if (mark.step == RecordStep::Stopped &&
                std::abs(mark.seconds - *facts.lastWriteSeconds) <= kMaxStopToLastWriteSeconds)
                return true;
        return false;
    };
    if (!clock && lastWrite && stopNearLastWrite()) {
        // A copy is known by its recording's stop; that recording started its length plus its
        // pauses before, which may lie before what was read.
        const double copyFrom = *facts.lastWriteSeconds - duration - kMaxPausedSeconds;
        if (copyFrom < from) {
            readSpan(copyFrom, to);
            clock = MatchRecording(marks, facts);
        }
    }

    auto list = std::make_shared<LogEventList>();
    double spanFrom = datedFrom;
    double spanTo = datedFrom + duration;
    if (clock) {
        spanFrom = clock->Origin();
        // Records that end paused map the rest of the read to the movie's end.
        spanTo = std::min(clock->LatestWall(duration), to);
        list->StartTime = platform::DateTime::FromSecondsSince1970(spanFrom);
        list->EndTime = platform::DateTime::FromSecondsSince1970(spanTo);
        list->Clock = std::move(clock);
    } else {
        list->StartTime = *dated;
        list->EndTime = dated->AddSeconds(std::floor(duration) + 1);
    }
    for (std::size_t i = 0; i < read->LogEvents.size(); ++i)
        if (spanFrom <= stamps[i] && stamps[i] <= spanTo)
            list->LogEvents.push_back(std::move(read->LogEvents[i]));
    for (double stamp : skippedStamps)
        if (spanFrom <= stamp && stamp <= spanTo) ++list->SkippedLines;
    list->UnreadableFiles = read->UnreadableFiles;
    return list;
}
